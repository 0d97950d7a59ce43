// The editor's Text tool: the caption panel (templates, fonts, colours, apply), the caption
// stickers on the caption layer, free captions typed on the text entry screen, and the burn-in
// of all of them into the movie.
//
// The caption layer `mergetextview` covers exactly the movie's upright picture as the preview
// shows it (fitted in `showtextview`), and its snapshot is drawn at the movie's picture size,
// so the burn-in puts every caption where it was placed and keeps its shape.
#include "editor/edit_video_controller.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"
#include "app/app_delegate.h"
#include "editor/render/sound_renders.h"
#include "media/asset.h"
#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/log.h"
#include "platform/player/player_view_controller.h"
#include "media/playback/player.h"
#include "platform/property_list.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/view_tags.h"

namespace vf::editor {

namespace {

constexpr double kCaptionSide = 140;
constexpr int kTextHeaderHeight = 44;
constexpr int kTextModeRowHeight = 36;
constexpr int kTemplatesTag = 100, kFontsTag = 101, kColoursTag = 102, kApplyTag = 103;
const QString kCaptionFont = QStringLiteral("IowanOldStyle-BoldItalic");
// The colour emoji font (Debian's fonts-noto-color-emoji): caption text falls back to it.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
// Typed captions are drawn at this size.
constexpr double kFreeCaptionPixels = 20;

// Grid cells of the templates and fonts: 234/255 grey with a bluish 13/14.
QColor cellBackground() { return QColor::fromRgbF(234.0f / 255.0f, 234.0f / 255.0f, 13.0f / 14.0f, 1.0f); }

// The grid's data source and delegate: hands every question to the editor.
class TextGridSource : public QObject,
                       public platform::CollectionViewDataSource,
                       public platform::CollectionViewDelegate {
public:
    explicit TextGridSource(EditVideoController* editor) : QObject(editor), editor_(editor) {}
    int numberOfItemsInSection(platform::CollectionView* view, int section) override {
        (void)view;
        (void)section;
        return editor_->textGridNumberOfItems();
    }
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* view, int item) override {
        (void)view;
        return editor_->textGridCellForItem(item);
    }
    void didSelectItemAtIndexPath(platform::CollectionView* view, int item) override {
        (void)view;
        editor_->textGridDidSelectItem(item);
    }

private:
    EditVideoController* editor_;
};

platform::Button* makeTextButton(QWidget* parent, const QString& title) {
    auto* b = new platform::Button(parent);
    b->setTitle(title);
    b->setTitleColor(QColor(0, 122, 255));
    QFont f = b->font();
    f.setPixelSize(17);
    b->setFont(f);
    return b;
}

// The platform's text font at `pixels` (one point is one pixel here).
QFont systemFont(double pixels) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, qRound(pixels)));
    return f;
}

// The font called `name` at `pixels`: a bundled font by its file name or an installed family.
// A name that is no font gives the default font at that size.
QFont fontWithName(const QString& name, double pixels) {
    const platform::Bundle& bundle = platform::Bundle::main();
    if (!bundle.hasFont(name) && QFontDatabase::families().contains(name)) {
        QFont f(name);
        f.setPixelSize(std::max(1, qRound(pixels)));
        return f;
    }
    return bundle.fontNamed(name, pixels);
}

// 34 fully saturated hues from 0 in steps of 0.03 (single precision) while below 1.
QList<QColor> captionColours() {
    QList<QColor> out;
    for (float h = 0.0f; h < 1.0f; h += 0.03f) out << QColor::fromHsvF(h, 1.0f, 1.0f, 1.0f);
    return out;
}

// The greeting texts under "Value" in the bundle's "Birthday" property list.
QStringList birthdayTemplates() {
    QStringList out;
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("Birthday"), QStringLiteral("plist"));
    if (const auto root = platform::readPropertyList(path)) {
        for (const QVariant& v : root->toMap().value(QStringLiteral("Value")).toList()) out << v.toString();
    }
    return out;
}

// `font` with the colour emoji font behind its own families: an emoji in a caption is drawn in
// colour, in the preview and in the burn-in alike, rather than as an empty box or in the ink of
// whichever installed font happens to have an outline for it.
QFont withEmojiFallback(QFont font) {
    // The family the font resolves to goes first: a name that is no installed family must
    // still give the default font, not the emoji font behind it.
    font.setFamilies({QFontInfo(font).family(), kEmojiFamily});
    return font;
}

// A caption label: plain text (typed text is never read as markup), centred, wrapped, clear.
QLabel* makeCaptionLabel(QWidget* container, const QString& text, const QColor& colour, const QFont& font) {
    auto* label = new QLabel(container);
    label->setGeometry(container->rect());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    label->setFont(withEmojiFallback(font));
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// A placed caption's words inside its frame picture: the label draws within the frame's inner
// part (a round or badge-shaped frame leaves its corners to the picture; margins, so they hold
// when the sticker view stretches the label to its content) and its font shrinks until every
// word, and the words wrapped, fit there.
void fitCaptionInsideFrame(QLabel* label, QRect frame) {
    const int inset = int(std::lround(std::min(frame.width(), frame.height()) * 0.18));
    const QRect inner = frame.adjusted(inset, inset, -inset, -inset);
    label->setContentsMargins(inset, inset, inset, inset);
    QFont font = label->font();
    const auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > inner.width()) return false;
        return metrics.boundingRect(QRect(0, 0, inner.width(), 100000), Qt::TextWordWrap | Qt::AlignCenter, label->text())
                   .height() <= inner.height();
    };
    while (font.pixelSize() > 8 && !fits(font)) font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

QWidget* makeClearContainer(const QSizeF& size) {
    auto* container = new QWidget;
    container->setGeometry(QRect(QPoint(0, 0), size.toSize()));
    container->setAutoFillBackground(false);
    return container;
}

// The tool bar picture of the Text tool: a "T" as the other tools draw their glyphs, and on a
// round accent disc when selected.
QImage textToolIcon(bool selected) {
    const platform::Bundle& bundle = platform::Bundle::main();
    const QImage bundled = bundle.imageNamed(selected ? QStringLiteral("text1") : QStringLiteral("text"));
    if (!bundled.isNull()) return bundled;
    const int side = 105;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor ink(45, 45, 58);
    if (selected) {
        QLinearGradient g(0, 0, side, side);
        g.setColorAt(0, QColor(214, 40, 150));
        g.setColorAt(1, QColor(120, 50, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(2, 2, side - 4, side - 4));
        ink = Qt::white;
    }
    QFont f = bundle.fontNamed(QStringLiteral("Poppins-Regular"), selected ? 56 : 84);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("T"));
    return image;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Panel and views

void EditVideoController::buildTextPanel() {
    auto* source = new TextGridSource(this);
    textGridSource_ = source;
    stickertextcollection->setDataSource(source);
    stickertextcollection->setDelegate(source);
    stickertextcollection->registerCell(QString::fromLatin1(videoresources::kImageCellReuseIdentifier),
                                        [] { return new videoresources::ImageCollectionViewCell; });

    textDownButton = makeTextButton(Stickertextview, QStringLiteral("Close"));
    textDownButton->setGeometry(8, 0, 80, kTextHeaderHeight);
    connect(textDownButton, &QAbstractButton::clicked, this, [this] { downbutton(textDownButton); });

    const QStringList titles = {QStringLiteral("Templates"), QStringLiteral("Fonts"), QStringLiteral("Colours"),
                                QStringLiteral("Apply")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = makeTextButton(Stickertextview, titles[i]);
        platform::setViewTag(b, kTemplatesTag + i);
        connect(b, &QAbstractButton::clicked, this, [this, b] { commontextaction(b); });
        textPanelButtons << b;
    }
    // The apply button sits in the header's right corner, as the other panels' apply does.
    textPanelButtons.last()->setObjectName(QStringLiteral("apply"));
    freeTextButton = makeTextButton(Stickertextview, QStringLiteral("Aa"));
    freeTextButton->setObjectName(QStringLiteral("freeText"));
    connect(freeTextButton, &QAbstractButton::clicked, this, [this] { presentTextEntry(); });

    showtextimageview = new platform::ImageView(showtextview);
    showtextimageview->setContentMode(platform::ContentMode::ScaleToFill);
    showtextimageview->lower();
    mergetextview->setAutoFillBackground(false);
    mergetextview->raise();
}

void EditVideoController::addTextToolButton(int x) {
    const platform::Bundle& bundle = platform::Bundle::main();
    auto* button = new platform::Button(editscrollview->contentView());
    button->setGeometry(x + 8, 4, 35, 35);
    button->setImage(textToolIcon(false), platform::ControlState::Normal);
    button->setImage(textToolIcon(true), platform::ControlState::Selected);
    platform::setViewTag(button, kTextToolTag);
    button->setAccessibleName(QStringLiteral("Text"));
    connect(button, &QAbstractButton::clicked, this, [this, button] { applyeditbuttonaction(button); });

    auto* label = new QLabel(editscrollview->contentView());
    label->setGeometry(x, 50, 50, 16);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(bundle.fontNamed(QStringLiteral("Poppins-Regular"), 13));
    label->setText(QStringLiteral("Text"));
}

void EditVideoController::layoutTextViews() {
    const int w = width();
    const int rowWidth = w / 4;
    for (int i = 0; i < 3 && i < textPanelButtons.size(); ++i)
        textPanelButtons[i]->setGeometry(i * rowWidth, kTextHeaderHeight, rowWidth, kTextModeRowHeight);
    freeTextButton->setGeometry(3 * rowWidth, kTextHeaderHeight, w - 3 * rowWidth, kTextModeRowHeight);
    const int panelHeight = panelFrame(Stickertextview, stickerTextViewBottomConstraint).height();
    const int gridTop = kTextHeaderHeight + kTextModeRowHeight;
    stickertextcollection->setGeometry(0, gridTop, w, std::max(0, panelHeight - gridTop));

    // The still and the caption layer stand for the movie's upright picture, fitted in the preview.
    QRect picture = showtextview->rect();
    if (!captionPictureSize.isEmpty() && !picture.isEmpty()) {
        const QSize fitted = captionPictureSize.scaled(picture.size(), Qt::KeepAspectRatio);
        picture = QRect(QPoint((picture.width() - fitted.width()) / 2, (picture.height() - fitted.height()) / 2), fitted);
    }
    showtextimageview->setGeometry(picture);
    mergetextview->setGeometry(picture);
}

void EditVideoController::openTextPanel() {
    closeOtherPanel(Stickertextview);
    playerview->setVisible(false);
    showratioview->setVisible(false);
    showgifview->setVisible(false);
    showfilterview->setVisible(false);
    showtextview->setVisible(true);
    if (playerViewController && playerViewController->player()) playerViewController->player()->pause();
    captionPictureSize = uprightPictureSize();
    grabFirstFrame([this](const QImage& frame) { showtextimageview->setImage(frame); });
    layoutTextViews();
    // The panel's Done burns the captions in.
    mainbuttontag = 6;
    commontextaction(textPanelButtons.first());
    stickerTextViewBottomConstraint.constant = 0;
    layoutPanels(kPanelAnimationMs);
}

// ---------------------------------------------------------------------------------------------
// Panel buttons

void EditVideoController::commontextaction(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    const int tag = view ? platform::viewTag(view) : 0;
    switch (tag) {
    case kTemplatesTag:
        isapplytext = true;
        isapplyfont = isapplycolor = false;
        templatetextarray = birthdayTemplates();
        break;
    case kFontsTag:
        isapplyfont = true;
        isapplytext = isapplycolor = false;
        fontarray = QFontDatabase::families();
        break;
    case kColoursTag:
        isapplycolor = true;
        isapplytext = isapplyfont = false;
        colors = captionColours();
        break;
    case kApplyTag:
        stickerTextViewBottomConstraint.constant = kTextPanelClosedConstant;
        layoutPanels(kPanelAnimationMs);
        if (!startCaptionBurnIn()) {
            // Nothing placed: say so, and show the movie again.
            showtextview->setVisible(false);
            playerview->setVisible(true);
            presentNothingToApplyAlert();
        }
        return;
    default:
        return;
    }
    for (platform::Button* b : textPanelButtons) {
        const int t = platform::viewTag(b);
        b->setTitleColor(t == tag || t == kApplyTag ? QColor(0, 122, 255) : QColor(120, 120, 120));
    }
    stickertextcollection->reloadData();
    stickertextcollection->verticalScrollBar()->setValue(0);
}

void EditVideoController::downbutton(QObject* sender) {
    (void)sender;
    // Closing without applying drops the captions placed since: nothing stays on the movie
    // that a later Done would burn in unasked.
    removePlacedCaptions();
    showtextview->setVisible(false);
    playerview->setVisible(true);
    // The panel stays closed through later layouts; after a second it eases below the screen.
    stickerTextViewBottomConstraint.constant = kTextPanelClosedConstant;
    mainbuttontag = kNothingPendingTag;  // as every panel's cancel leaves it
    QTimer::singleShot(1000, this, [this] {
        auto* anim = new QPropertyAnimation(Stickertextview, "geometry", Stickertextview);
        anim->setDuration(1000);
        anim->setEasingCurve(QEasingCurve::InQuad);
        anim->setEndValue(QRect(0, height() + 850, width(), 300));
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void EditVideoController::putAwayTextPanel() {
    // Another tool opens: the captions on the caption layer stay for the next opening of the
    // panel (hidden with it); the typed ones on the player go, as Close drops them, so no
    // caption shows on the player that a later Done would not burn in.
    for (auto* c : playerview->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly)) {
        c->hide();
        c->deleteLater();
    }
    showtextview->setVisible(false);
    playerview->setVisible(true);
    stickerTextViewBottomConstraint.constant = kTextPanelClosedConstant;
    layoutPanels(kPanelAnimationMs);
}

// ---------------------------------------------------------------------------------------------
// The grid

int EditVideoController::textGridNumberOfItems() const {
    // One frame picture per template: a longer list shows only as many as there are frames.
    if (isapplytext) return int(std::min(templatetextarray.size(), stickertextarray.size()));
    if (isapplycolor) return int(colors.size());
    return int(fontarray.size());
}

platform::CollectionViewCell* EditVideoController::textGridCellForItem(int item) {
    auto* cell = qobject_cast<videoresources::ImageCollectionViewCell*>(
        stickertextcollection->dequeueReusableCellWithReuseIdentifier(
            QString::fromLatin1(videoresources::kImageCellReuseIdentifier), item));
    if (!cell) return nullptr;
    for (QLabel* old : cell->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) delete old;
    cell->setAutoFillBackground(true);
    QPalette pal = cell->palette();
    if (isapplycolor) {
        pal.setColor(QPalette::Window, colors.value(item));
        cell->setPalette(pal);
        cell->imageView()->setImage(QImage());
        cell->setAccessibleName(QStringLiteral("Colour %1").arg(colors.value(item).name()));
        return cell;
    }
    pal.setColor(QPalette::Window, cellBackground());
    cell->setPalette(pal);
    const QSizeF size = stickertextcollection->layoutFrameForItem(item).size();
    auto* container = cell;
    QLabel* label = nullptr;
    if (isapplytext) {
        cell->imageView()->setImage(platform::Bundle::main().imageNamed(stickertextarray.value(item)));
        label = makeCaptionLabel(container, templatetextarray.value(item), Qt::red,
                                 platform::Bundle::main().fontNamed(kCaptionFont, 18));
        cell->setAccessibleName(QStringLiteral("Caption: %1").arg(templatetextarray.value(item)));
        tViewhobbies = label;
    } else {
        cell->imageView()->setImage(QImage());
        label = makeCaptionLabel(container, QStringLiteral("ABC"), Qt::red, fontWithName(fontarray.value(item), 32));
        cell->setAccessibleName(QStringLiteral("Font: %1").arg(fontarray.value(item)));
    }
    label->setGeometry(QRect(QPoint(0, 0), size.toSize()));
    label->show();
    return cell;
}

void EditVideoController::textGridDidSelectItem(int item) {
    if (item < 0 || item >= textGridNumberOfItems()) return;
    const platform::Bundle& bundle = platform::Bundle::main();
    // A font or colour chosen while a typed caption is being edited redraws that caption, with
    // its own text, where it stands.
    if (!isapplytext && userResizableView1 && userResizableView1->parentWidget() == playerview) {
        const QLabel* typed = userResizableView1->contentView()
                                  ? userResizableView1->contentView()->findChild<QLabel*>()
                                  : nullptr;
        if (!typed) return;
        const QFont freeFont = isapplycolor ? bundle.fontNamed(kCaptionFont, kFreeCaptionPixels)
                                            : fontWithName(fontarray.value(item), kFreeCaptionPixels);
        placeFreeCaption(typed->text(), isapplycolor ? colors.value(item) : QColor(Qt::red), freeFont,
                         userResizableView1->centerPoint());
        return;
    }
    QFont font;
    QColor colour = Qt::red;
    if (isapplytext) {
        imagestr = stickertextarray.value(item);
        templatestr = templatetextarray.value(item);
        font = systemFont(17);
    } else if (isapplycolor) {
        colour = colors.value(item);
        font = bundle.fontNamed(kCaptionFont, 21);
    } else {
        font = fontWithName(fontarray.value(item), 21);
    }

    if (userResizableView1) {
        userResizableView1->hide();
        userResizableView1->deleteLater();
    }
    userResizableView1 = nullptr;

    QWidget* container = makeClearContainer(QSizeF(kCaptionSide, kCaptionSide));
    auto* frame = new platform::ImageView(container);
    frame->setContentMode(platform::ContentMode::ScaleAspectFit);
    frame->setImage(bundle.imageNamed(imagestr));
    frame->setGeometry(container->rect());
    stickerimageview = frame;
    tViewhobbies = makeCaptionLabel(container, templatestr, colour, font);

    auto* caption = new platform::StickerView(QRectF(0, 0, kCaptionSide, kCaptionSide), mergetextview);
    caption->setContentView(container);
    fitCaptionInsideFrame(tViewhobbies, container->rect());
    caption->setPreventsPositionOutsideSuperview(false);
    caption->setTranslucencySticker(false);
    caption->showEditingHandles();
    placeCaption(caption);

    showtextview->setVisible(true);
    playerview->setVisible(false);
    mergetextview->raise();
}

void EditVideoController::placeCaption(platform::StickerView* caption) {
    if (caption->parentWidget() == mergetextview) caption->setCenterPoint(QRectF(mergetextview->rect()).center());
    caption->show();
    caption->raise();
    userResizableView1 = caption;
    platform::setViewTag(caption, currentstickerTag);
    if (stickerimageview && stickerimageview->parentWidget() == caption->contentView())
        platform::setViewTag(stickerimageview, currentstickerTag);
    if (appdelegate) appdelegate->stickertagarray << currentstickerTag;
    ++currentstickerTag;
    QPointer<platform::StickerView> guard(caption);
    caption->onDoubleTap = [this, guard] {
        if (guard) getImageTag(guard);
    };
    caption->onSingleTap = [this, guard] {
        if (guard) getImageTag1(guard);
    };
}

// ---------------------------------------------------------------------------------------------
// Taps on a caption

void EditVideoController::getImageTag(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    auto* caption = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, view ? platform::viewTag(view) : 0));
    if (!caption) return;
    userResizableView1 = caption;
    caption->hideEditingHandles();
}

void EditVideoController::getImageTag1(QObject* sender) {
    auto* view = qobject_cast<QWidget*>(sender);
    auto* caption = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, view ? platform::viewTag(view) : 0));
    if (!caption) return;
    userResizableView1 = caption;
    caption->showEditingHandles();
    caption->hideCustomHandle();
}

// ---------------------------------------------------------------------------------------------
// Free captions

QSizeF EditVideoController::calculateHeightForString(const QString& text) const {
    const QFontMetricsF metrics(systemFont(17));
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 320, 1.0e7), Qt::TextWordWrap, text);
    return QSizeF(box.width(), box.height() + 5);
}

void EditVideoController::presentTextEntry() {
    platform::Storyboard* board = storyboard();
    platform::ViewController* entry =
        board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("TextEditController")) : nullptr;
    if (!entry) {
        platform::log("No text entry screen");
        return;
    }
    entry->setProperty("textstr", pendingText);
    entry->setProperty("parent", QVariant::fromValue(static_cast<QObject*>(this)));
    entry->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(entry, true);
    if (entry->presentingViewController() != this) delete entry;
}

void EditVideoController::gettext(const QString& text) {
    // Nothing typed: the captions stay as they are.
    if (text.trimmed().isEmpty()) return;
    pendingText = text;
    // The picture the caption is placed on is the current movie's, whatever rendered it last.
    captionPictureSize = uprightPictureSize();
    layoutTextViews();
    const QSizeF measured = calculateHeightForString(text);
    gripFrame2 = QRectF(playerview->rect().x(), playerview->height() * 0.5 - measured.height(), measured.width(),
                        measured.height() * 1.5);
    // In the middle of the picture the player shows, at the measured height.
    placeFreeCaption(text, Qt::red, platform::Bundle::main().fontNamed(kCaptionFont, kFreeCaptionPixels),
                     QPointF(pictureRectInPlayer().center().x(), gripFrame2.center().y()));
    // The caption sits on the player: show the player.
    showtextview->setVisible(false);
    playerview->setVisible(true);
}

void EditVideoController::placeFreeCaption(const QString& text, const QColor& colour, const QFont& font,
                                           QPointF centre) {
    if (userResizableView1) {
        userResizableView1->hide();
        userResizableView1->deleteLater();
    }
    userResizableView1 = nullptr;
    tViewhobbies = nullptr;
    stickerimageview = nullptr;

    // The frame holds the text as the label draws it (its emoji included), inside the sticker's
    // margins and clear of the corner controls at its sides, and stays on the picture the player
    // shows: what is burnt in is what was placed.
    // On a narrow picture the text keeps its lines and the controls' room gives way.
    const QRectF picture = pictureRectInPlayer();
    const QFontMetricsF metrics(withEmojiFallback(font));
    const double padY = 2 * platform::StickerView::kContentInset + 4;
    const double lineWidth = metrics.boundingRect(QRectF(0, 0, 320, 1.0e7), Qt::TextWordWrap, text).width();
    const double padX = std::clamp(picture.width() - lineWidth, padY, 2 * platform::StickerView::kControlSize + 4);
    const double wrapWidth = std::clamp(picture.width() - padX, 40.0, 320.0);
    const QRectF need = metrics.boundingRect(QRectF(0, 0, wrapWidth, 1.0e7), Qt::TextWordWrap, text);
    QSizeF size(std::max(gripFrame2.width(), need.width() + padX), std::max(gripFrame2.height(), need.height() + padY));
    size.setWidth(std::min(size.width(), std::max(picture.width(), need.width() + padX)));
    // Moved onto the picture where it would stand over an edge, and above the text panel where
    // the panel covers the picture and leaves room (a small screen).
    QRectF room = picture;
    const double panelTop = panelFrame(Stickertextview, stickerTextViewBottomConstraint).top() - playerview->y();
    if (panelTop < room.bottom() && panelTop - room.top() >= size.height()) room.setBottom(panelTop);
    auto onPicture = [](double c, double half, double low, double high) {
        return high - low >= 2 * half ? std::clamp(c, low + half, high - half) : (low + high) / 2;
    };
    centre = QPointF(onPicture(centre.x(), size.width() / 2, room.left(), room.right()),
                     onPicture(centre.y(), size.height() / 2, room.top(), room.bottom()));
    QRectF frame(QPointF(0, 0), size);
    frame.moveCenter(centre);

    QWidget* container = makeClearContainer(frame.size());
    tViewhobbies = makeCaptionLabel(container, text, colour, font);
    auto* caption = new platform::StickerView(frame, playerview);
    caption->setContentView(container);
    caption->setPreventsPositionOutsideSuperview(false);
    caption->setTranslucencySticker(false);
    placeCaption(caption);
    if (appdelegate) {
        for (qint32 tag : appdelegate->stickertagarray)
            if (auto* s = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, tag))) s->hideEditingHandles();
    }
}

QRectF EditVideoController::pictureRectInPlayer() const {
    const QRectF player(playerview->rect());
    if (captionPictureSize.isEmpty() || player.isEmpty()) return player;
    const QSizeF fitted = QSizeF(captionPictureSize).scaled(player.size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((player.width() - fitted.width()) / 2, (player.height() - fitted.height()) / 2), fitted);
}

QList<platform::StickerView*> EditVideoController::placedCaptions() const {
    QList<platform::StickerView*> captions =
        mergetextview->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly);
    captions += playerview->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly);
    captions.removeIf([](platform::StickerView* c) { return c->isHidden(); });
    return captions;
}

void EditVideoController::removePlacedCaptions() {
    for (platform::StickerView* c : placedCaptions()) {
        c->hide();
        c->deleteLater();
    }
    userResizableView1 = nullptr;
    tViewhobbies = nullptr;
    captionPlacementPicture = QRectF();
}

void EditVideoController::presentNothingToApplyAlert() {
    auto* alert = platform::AlertController::alertControllerWithTitle(
        QStringLiteral("Nothing to apply"), QStringLiteral("Choose a template or type a caption with Aa first."));
    alert->addAction(platform::AlertAction{QStringLiteral("OK"), platform::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
    if (alert->presentingViewController() != this) delete alert;
}

// ---------------------------------------------------------------------------------------------
// Burn-in

QImage EditVideoController::captionOverlaySnapshot() {
    QSize picture = captionPictureSize;
    if (picture.isEmpty()) picture = uprightPictureSize();
    if (picture.isEmpty()) return platform::takeSnapshotOfView(mergetextview);
    QImage image(picture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // The caption layer covers the picture: drawn at the picture's size, nothing is stretched.
    if (!mergetextview->size().isEmpty()) {
        p.save();
        p.scale(picture.width() / double(mergetextview->width()), picture.height() / double(mergetextview->height()));
        mergetextview->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.restore();
    }
    // Free captions on the player, from where the player showed the picture as they were placed.
    const QRectF shown = captionPlacementPicture.isEmpty() ? pictureRectInPlayer() : captionPlacementPicture;
    if (!shown.isEmpty()) {
        p.scale(picture.width() / shown.width(), picture.height() / shown.height());
        p.translate(-shown.topLeft());
        for (auto* caption : playerview->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly)) {
            if (caption->isHidden()) continue;
            caption->render(&p, caption->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    p.end();
    return image;
}

bool EditVideoController::startCaptionBurnIn() {
    if (isProgressIndicatorShown()) return true;  // a render is running
    const QList<platform::StickerView*> captions = placedCaptions();
    if (captions.isEmpty()) {
        // No caption to burn in: the movie stays as it is.
        platform::log("No caption to burn in");
        return false;
    }
    // A movie that can't be opened: say so, and keep the captions for another try.
    if (const auto source = media::Asset::assetWithURL(myurl); !source || !source->isReadable()) {
        presentLoadVideoAssetAlert();
        return true;
    }
    showtextview->setVisible(true);
    if (appdelegate) {
        for (qint32 tag : appdelegate->stickertagarray)
            if (auto* s = qobject_cast<platform::StickerView*>(platform::viewWithTag(this, tag))) s->hideEditingHandles();
    }
    for (platform::StickerView* c : captions) c->hideEditingHandles();
    saveimage = captionOverlaySnapshot();
    hideProgressIndicator();
    showProgressIndicator(QStringLiteral("Please Wait..."));
    QPointer<EditVideoController> self(this);
    trackRender(burnInOverlay(myurl, saveimage, finalVideoPath(), finalAudioPath(), [self](const media::RenderOutcome& outcome) {
        if (!self) return;
        self->finishRender(outcome.succeeded(), QUrl::fromLocalFile(QString::fromStdString(outcome.outputPath)),
                           QStringLiteral("Could not add the caption"), outcome.message(), true, [self] {
                               if (!self) return;
                               // The captions are in the movie now.
                               self->removePlacedCaptions();
                               self->showtextview->setVisible(false);
                               self->playerview->setVisible(true);
                           });
    }));
    return true;
}

}  // namespace vf::editor
