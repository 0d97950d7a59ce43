/*
 * Turns a unit identifier into a drawn house ad. houseAdsForUnit reads and filters the inventory
 * on each call, and nextHouseAd picks one entry from the result using a per-unit counter shared by
 * the whole process. The drawing functions then paint the chosen ad into an image. The rectangles
 * of the buttons come from separate functions, which the views also use for hit testing, so what
 * is painted and what reacts to a tap must change together.
 */
#include "ads/house_ads.h"

#include "platform/bundle.h"
#include "platform/property_list.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace vf::ads {

namespace {

const QColor kAccent = QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f);
// The order here is the order of the card's tool row. The names are compared with HouseAd::picture
// to find the featured tool, so they must match the inventory's spelling.
const QStringList kToolPictures = {QStringLiteral("ratio1"),  QStringLiteral("magic1"),   QStringLiteral("music1"),
                                   QStringLiteral("filter1"), QStringLiteral("sticker1"), QStringLiteral("trim1")};

QString formatName(AdFormat format) {
    return format == AdFormat::Interstitial ? QStringLiteral("interstitial") : QStringLiteral("banner");
}

QFont font(double pixels, bool bold) {
    QFont f = platform::Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), pixels);
    // Qt rejects pixel sizes of zero or less, hence the floor of 1; fractions are cut off.
    f.setPixelSize(qMax(1, int(pixels)));
    if (bold) f.setWeight(QFont::DemiBold);
    return f;
}

// A picture of the bundle drawn into `target`, smoothly scaled; nothing when it is missing.
void drawPicture(QPainter& p, const QString& name, const QRectF& target) {
    const QImage image = platform::Bundle::main().imageNamed(name);
    if (image.isNull()) return;
    p.drawImage(target, image);
}

// Which ad of each unit comes next.
QMutex turnMutex;
// Maps a unit identifier to the index of its next ad. Hold turnMutex while using the returned
// reference.
QHash<QString, int>& turns() {
    static QHash<QString, int> t;
    return t;
}

}  // namespace

std::variant<QList<HouseAd>, AdError> houseAdsForUnit(const QString& unitID, AdFormat format) {
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("HouseAds"), QStringLiteral("plist"));
    QString why;
    // A missing file leaves `why` empty, so the message below ends in a plain full stop; a file
    // that fails to parse can add its reason after a colon.
    const std::optional<QVariant> root = path.isEmpty() ? std::nullopt : platform::readPropertyList(path, &why);
    if (!root) {
        return AdError{AdError::Code::InventoryUnreadable,
                       QStringLiteral("The house ads could not be read%1").arg(why.isEmpty() ? QStringLiteral(".")
                                                                                            : QStringLiteral(": ") + why)};
    }
    const QVariantMap units = root->toMap();
    // The empty identifier is refused before the lookup, so it gets no ad even if the inventory
    // had an entry under an empty key.
    if (unitID.isEmpty() || !units.contains(unitID)) {
        return AdError{AdError::Code::NoFill, QStringLiteral("No ad to show for ad unit \"%1\".").arg(unitID)};
    }
    const QVariantMap unit = units.value(unitID).toMap();
    if (unit.value(QStringLiteral("format")).toString() != formatName(format)) {
        return AdError{AdError::Code::WrongFormat, QStringLiteral("Ad unit \"%1\" does not serve %2 ads.")
                                                       .arg(unitID, formatName(format))};
    }
    QList<HouseAd> ads;
    for (const QVariant& entry : unit.value(QStringLiteral("ads")).toList()) {
        const QVariantMap m = entry.toMap();
        HouseAd ad{m.value(QStringLiteral("picture")).toString(), m.value(QStringLiteral("title")).toString(),
                   m.value(QStringLiteral("text")).toString()};
        // An ad whose picture the bundle lacks is not shown half drawn.
        if (ad.title.isEmpty() || platform::Bundle::main().imageNamed(ad.picture).isNull()) continue;
        ads.append(ad);
    }
    // This also covers a unit whose entries were all skipped. A returned list therefore has at
    // least one ad, which nextHouseAd needs for its modulo.
    if (ads.isEmpty()) return AdError{AdError::Code::NoFill, QStringLiteral("No ad to show for ad unit \"%1\".").arg(unitID)};
    return ads;
}

std::variant<HouseAd, AdError> nextHouseAd(const QString& unitID, AdFormat format) {
    auto found = houseAdsForUnit(unitID, format);
    if (const AdError* error = std::get_if<AdError>(&found)) return *error;
    const QList<HouseAd>& ads = std::get<QList<HouseAd>>(found);
    // Taken after the inventory has been read, so the lock covers just the counter and not the
    // file access.
    QMutexLocker lock(&turnMutex);
    int& turn = turns()[unitID];
    // A new unit starts at 0, so three ads come as 0, 1, 2, 0. The modulo on reading also covers a
    // list that has become shorter: a stored 2 with two ads left gives index 0.
    const HouseAd ad = ads[turn % ads.size()];
    turn = (turn + 1) % ads.size();
    return ad;
}

QImage drawInterstitialCard(const HouseAd& ad, QSize size) {
    // QImage leaves its pixels uninitialised; the opaque gradient filled over the whole rectangle
    // below is what gives each of them a defined value.
    QImage card(size, QImage::Format_ARGB32_Premultiplied);
    const qreal w = size.width(), h = size.height();
    QPainter p(&card);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(253, 226, 244));
    sky.setColorAt(0.55, QColor(255, 250, 253));
    sky.setColorAt(1, QColor(243, 232, 255));
    p.fillRect(card.rect(), sky);

    // The "Ad" mark, top left, where the close button's counterpart would be.
    const QRectF mark(16, 52, 34, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(mark, 5, 5);
    p.setPen(QColor(90, 90, 90));
    p.setFont(font(12, true));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("Ad"));

    p.setPen(kAccent);
    p.setFont(font(30, true));
    p.drawText(QRectF(0, h * 0.12, w, 44), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Video Filters"));

    const InterstitialLayout layout = interstitialLayout(ad, size);
    // The featured tool in a white disc.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The white disc reaches 10 points beyond layout.disc on each side, and the picture is drawn
    // in layout.disc itself.
    p.drawEllipse(layout.disc.adjusted(-10, -10, 10, 10));
    drawPicture(p, ad.picture, layout.disc);

    p.setPen(QColor(40, 20, 40));
    p.setFont(font(24, true));
    p.drawText(layout.title, Qt::AlignHCenter | Qt::AlignVCenter, ad.title);
    p.setPen(QColor(95, 85, 95));
    p.setFont(font(16, false));
    p.drawText(layout.text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ad.text);

    // Every tool in a row, the featured one ringed.
    const qreal icon = layout.toolRow.height();
    // The space left by the icons is split over the gaps between them. At 375 wide the row is 327
    // and the icons 44, so each gap is (327 - 264) / 5 = 12.6.
    const qreal gap = (layout.toolRow.width() - icon * kToolPictures.size()) / (kToolPictures.size() - 1);
    for (int i = 0; i < kToolPictures.size(); ++i) {
        const QRectF r(layout.toolRow.left() + i * (icon + gap), layout.toolRow.top(), icon, icon);
        if (kToolPictures[i] == ad.picture) {
            p.setPen(QPen(kAccent, 3));
            p.setBrush(Qt::NoBrush);
            // The ring lies 5 points outside the icon and its pen adds 1.5 more, which fits in the
            // gap of at least 12 that interstitialLayout leaves.
            p.drawEllipse(r.adjusted(-5, -5, 5, 5));
        }
        drawPicture(p, kToolPictures[i], r);
    }

    const QRectF pill = interstitialActionRect(size);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(pill, 26, 26);
    p.setPen(Qt::white);
    p.setFont(font(18, true));
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("Try it now"));
    return card;
}

// Works from both ends: the button fixes the lowest place for the tool row, the wrapped text fixes
// how much height is needed above it, and the disc shrinks to reconcile the two. Text is measured
// with the same font and flags that drawInterstitialCard uses, so a change to either must be made
// in both.
InterstitialLayout interstitialLayout(const HouseAd& ad, QSize size) {
    const qreal w = size.width(), h = size.height();
    InterstitialLayout layout;
    layout.action = interstitialActionRect(size);
    // Six icons with 10 points set aside for each: at 320 wide, 272 / 6 - 10 = 35.3, which leaves
    // gaps of 12. From about 372 wide the limit of 44 applies.
    const qreal icon = qMin<qreal>(44, (w - 48) / kToolPictures.size() - 10);
    const qreal textGap = h < 600 ? 20 : 40;
    const QFontMetricsF words(font(16, false));
    const qreal textHeight =
        words.boundingRect(QRectF(0, 0, w - 64, 1000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ad.text).height();
    // The row (and its featured ring) stays clear of the button below it.
    const qreal lowestRow = layout.action.top() - 12 - icon;
    // The row's top for a given disc: 46 is the offset from the title's top to the text, and 12 is
    // the space under the text.
    const auto rowAfterText = [&](qreal disc) { return h * 0.22 + disc + textGap + 46 + textHeight + 12; };
    // For 320 by 480 the disc starts at 115.2 and the row may start no lower than 351.1. Text 60
    // high would put it at 358.8, so four steps of 2 bring the disc to 107.2 and the row to 350.8.
    // Shrinking ends once the disc is 32 or less.
    qreal disc = qMin(w * 0.5, h * 0.24);
    while (disc > 32 && rowAfterText(disc) > lowestRow) disc -= 2;
    layout.disc = QRectF((w - disc) / 2, h * 0.22, disc, disc);
    const qreal textTop = layout.disc.bottom() + textGap;
    layout.title = QRectF(24, textTop, w - 48, 40);
    layout.text = QRectF(32, textTop + 46, w - 64, textHeight);
    // The row prefers 72% of the height and moves down for long text; the outer minimum comes last
    // so that the space above the button wins.
    layout.toolRow = QRectF(24, qMin(qMax(h * 0.72, rowAfterText(disc)), lowestRow), w - 48, icon);
    return layout;
}

// For 375 by 667 this is 240 by 52 at (67.5, 553.6). The ad screen scales the same rectangle to
// test taps.
QRectF interstitialActionRect(QSize size) {
    return QRectF(size.width() * 0.18, size.height() * 0.83, size.width() * 0.64, 52);
}

QRectF bannerActionRect(int width) {
    constexpr qreal kButtonWidth = 64;  // as drawBanner lays it out
    // At 320 wide the button starts at 248 and ends 8 short of the edge; 11 above and below its
    // height of 28 centre it in 50. The floor of 1 matches the image width in drawBanner.
    return QRectF(qMax(1, width) - kButtonWidth - 8, 11, kButtonWidth, 28);
}

QString advertisedTool(const HouseAd& ad) {
    QString tool = ad.picture;
    // Removes a single trailing "1"; a name without one is returned unchanged.
    if (tool.endsWith(QLatin1Char('1'))) tool.chop(1);
    return tool;
}

QImage drawBanner(const HouseAd& ad, int width) {
    // A width of 0 would give a null image, which BannerView takes to mean that no ad has arrived.
    QImage banner(QSize(qMax(1, width), kBannerHeight), QImage::Format_ARGB32_Premultiplied);
    const qreal w = banner.width(), h = kBannerHeight;
    QPainter p(&banner);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(253, 232, 246));
    band.setColorAt(1, QColor(240, 232, 255));
    p.fillRect(banner.rect(), band);
    p.fillRect(QRectF(0, h - 1, w, 1), QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 90));

    drawPicture(p, ad.picture, QRectF(8, 7, 36, 36));
    const qreal buttonWidth = 64;
    // At 320 wide the text gets 164 and ends at 216, the mark spans 220 to 244 and the button
    // starts at 248. Narrow banners get 0 rather than a negative width.
    const qreal textWidth = qMax<qreal>(0, w - 52 - buttonWidth - 40);
    p.setPen(QColor(40, 20, 40));
    p.setFont(font(14, true));
    p.drawText(QRectF(52, 6, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(ad.title, Qt::ElideRight, int(textWidth)));
    p.setPen(QColor(95, 85, 95));
    p.setFont(font(11, false));
    p.drawText(QRectF(52, 26, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(ad.text, Qt::ElideRight, int(textWidth)));

    const QRectF mark(w - buttonWidth - 36, 6, 24, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(mark, 3, 3);
    p.setPen(QColor(90, 90, 90));
    p.setFont(font(9, true));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("Ad"));

    const QRectF pill = bannerActionRect(banner.width());
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(pill, 14, 14);
    p.setPen(Qt::white);
    p.setFont(font(13, true));
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("Try it"));
    return banner;
}

}  // namespace vf::ads
