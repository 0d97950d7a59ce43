// One picture of every picture in the bundle, for review: docs/resources-contact-sheet.png.
#include "tools/resgen/external.h"
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QDir>
#include <QImageReader>
#include <vector>

namespace vf::resgen {
namespace {

struct Item {
    QString label;
    QImage image;
};

struct Section {
    QString title;
    int cell;           // longest side of each picture, in sheet pixels
    bool dark = false;  // show on a dark ground (white glyphs, overlays)
    std::vector<Item> items;
};

constexpr int kWidth = 2200;
constexpr int kMargin = 40;
constexpr int kGap = 14;
constexpr int kLabel = 22;

// Makes the two-tone ground that shows where a picture is transparent. Only every second 10-pixel
// square is painted, odd rows starting 10 pixels in; the canvas colour supplies the others.
QImage checker(int w, int h, bool dark) {
    QImage image = canvas(w, h, dark ? QColor(58, 54, 68) : QColor(250, 250, 252));
    QPainter p(&image);
    const QColor alt = dark ? QColor(70, 66, 80) : QColor(236, 236, 242);
    for (int y = 0; y < h; y += 10)
        for (int x = (y / 10 % 2) * 10; x < w; x += 20) p.fillRect(x, y, 10, 10, alt);
    return image;
}

// Frames are read one after another, so frame 2 takes three reads and the last result is kept. If
// that read fails, a red square takes the picture's place, which makes a missing or broken file
// visible without stopping the sheet.
Item load(const QString& label, const QString& path, int frame = 0) {
    QImageReader reader(path);
    QImage image;
    for (int i = 0; i <= frame; ++i) image = reader.read();
    if (image.isNull()) {
        image = canvas(64, 64, QColor(255, 0, 0));
    }
    return {label, image};
}

// Must predict exactly what the drawing loop in makeContactSheet() uses, or the sheet comes out
// too short or too long. One gap is added to the usable width because the last cell in a row needs
// none. For 150-pixel cells that is 2134 / 164 = 13 per row, so 30 pictures take 3 rows and 56 + 3
// * 186 = 614 pixels.
int layoutHeight(const Section& s) {
    const int per = std::max(1, (kWidth - 2 * kMargin + kGap) / (s.cell + kGap));
    const int rows = (static_cast<int>(s.items.size()) + per - 1) / per;
    return 56 + rows * (s.cell + kLabel + kGap);
}

}  // namespace

// Gathers all the pictures into sections first, then adds up their heights, and only then creates
// the sheet and draws it. It reads finished files, so it has to run after the generators that
// write them; otherwise red squares or old pictures appear.
bool makeContactSheet(const Output& out) {
    std::vector<Section> sections;
    auto img = [&](const QString& name) { return out.image(name); };

    Section tools{QStringLiteral("Tool bar icons (normal, selected)"), 105, false, {}};
    for (const char* n : {"ratio", "magic", "music", "filter", "sticker", "trim"}) {
        const QString name = QString::fromLatin1(n);
        tools.items.push_back(load(name, img(name)));
        tools.items.push_back(load(name + QStringLiteral("1"), img(name + QStringLiteral("1"))));
    }
    for (const char* n : {"ic_more", "ic_more1"}) tools.items.push_back(load(QString::fromLatin1(n), img(QString::fromLatin1(n))));
    sections.push_back(tools);

    Section player{QStringLiteral("Player buttons and app icon"), 150, true, {}};
    player.items.push_back(load(QStringLiteral("Play"), img(QStringLiteral("Play"))));
    player.items.push_back(load(QStringLiteral("Pause"), img(QStringLiteral("Pause"))));
    player.items.push_back(load(QStringLiteral("videofilters.png"), out.resources + QStringLiteral("/videofilters.png")));
    sections.push_back(player);

    Section scenes{QStringLiteral("Home backgrounds and the effect sample picture"), 520, false, {}};
    scenes.items.push_back(load(QStringLiteral("homeBg"), img(QStringLiteral("homeBg"))));
    scenes.items.push_back(load(QStringLiteral("homeBgX"), img(QStringLiteral("homeBgX"))));
    scenes.items.push_back(load(QStringLiteral("model"), img(QStringLiteral("model"))));
    scenes.items.push_back(load(QStringLiteral("sample.mov (still)"), QDir(out.work).filePath(QStringLiteral("movie-still.png"))));
    scenes.items.push_back(load(QStringLiteral("sample-portrait.mov (still)"), QDir(out.work).filePath(QStringLiteral("movie-portrait-still.png"))));
    sections.push_back(scenes);

    Section thumbs{QStringLiteral("GIF thumbnails th_1.gif ... th_10.gif"), 150, false, {}};
    for (int i = 1; i <= 10; ++i) thumbs.items.push_back(load(QStringLiteral("th_%1.gif").arg(i), img(QStringLiteral("th_%1.gif").arg(i))));
    sections.push_back(thumbs);

    Section gifs{QStringLiteral("Animated overlays gif_1.gif ... gif_10.gif (two frames each)"), 190, true, {}};
    for (int i = 1; i <= 10; ++i) {
        const QString path = out.file(QStringLiteral("gif_%1.gif").arg(i));
        QImageReader reader(path);
        // imageCount() can return 0 when the file cannot be read or the count is unknown; the
        // minimum of 1 keeps the numbers below valid.
        const int count = std::max(1, reader.imageCount());
        gifs.items.push_back(load(QStringLiteral("gif_%1 #1").arg(i), path, 0));
        // The second picture comes from the middle of the animation: with 12 frames it is index 6,
        // labelled #7. With a single frame both pictures are the same.
        gifs.items.push_back(load(QStringLiteral("gif_%1 #%2").arg(i).arg(count / 2 + 1), path, count / 2));
    }
    sections.push_back(gifs);

    Section captions{QStringLiteral("Caption frames s_1 ... s_30"), 150, false, {}};
    for (int i = 1; i <= 30; ++i) captions.items.push_back(load(QStringLiteral("s_%1").arg(i), img(QStringLiteral("s_%1").arg(i))));
    sections.push_back(captions);

    const struct {
        const char* title;
        const char* prefix;
        int count;
    } families[] = {
        {"Stickers r_1 ... r_50", "r_", 50}, {"Stickers l1 ... l45", "l", 45}, {"Stickers ey_1 ... ey_45", "ey_", 45},
        {"Stickers e_1 ... e_45", "e_", 45}, {"Stickers b_1 ... b_45", "b_", 45},
    };
    for (const auto& f : families) {
        Section s{QString::fromLatin1(f.title), 96, false, {}};
        for (int i = 1; i <= f.count; ++i) {
            const QString name = QString::fromLatin1(f.prefix) + QString::number(i);
            s.items.push_back(load(name, img(name)));
        }
        sections.push_back(s);
    }

    // The 120 covers the 110 pixels above the first section, where y starts below, plus 10 spare
    // at the bottom.
    int height = 120;
    for (const Section& s : sections) height += layoutHeight(s);
    QImage sheet = canvas(kWidth, height, QColor(246, 244, 250));
    QPainter p(&sheet);
    prepare(p);
    drawFittedText(p, QStringLiteral("Video Filters — resource bundle"), sansFont(44, QFont::ExtraBold),
                   QRectF(kMargin, 24, kWidth - 2 * kMargin, 70), colors::accent(), Qt::transparent, 0, Qt::AlignLeft);
    int y = 110;
    for (const Section& s : sections) {
        drawFittedText(p, s.title, sansFont(28, QFont::Bold), QRectF(kMargin, y, kWidth - 2 * kMargin, 40), colors::ink(),
                       Qt::transparent, 0, Qt::AlignLeft);
        // These 52 pixels for the title and the extra 4 after the last row make up the 56 in
        // layoutHeight(); change them together.
        y += 52;
        int x = kMargin;
        for (const Item& item : s.items) {
            // Wraps before drawing, so a row that is exactly full adds no empty row after it. With
            // 150-pixel cells the 13th ends at 2158, inside the limit of 2160, and the 14th wraps.
            if (x + s.cell > kWidth - kMargin) {
                x = kMargin;
                y += s.cell + kLabel + kGap;
            }
            // Only the size is worked out here; drawImage() does the scaling. Small pictures are
            // enlarged too. A 200 by 100 picture in a 150 cell becomes 150 by 75 and is placed 37
            // pixels down, with the checker showing above and below.
            const QSize fitted = item.image.size().scaled(s.cell, s.cell, Qt::KeepAspectRatio);
            const QRect cell(x, y, s.cell, s.cell);
            p.drawImage(cell.topLeft(), checker(s.cell, s.cell, s.dark));
            const QRect target(x + (s.cell - fitted.width()) / 2, y + (s.cell - fitted.height()) / 2, fitted.width(), fitted.height());
            p.drawImage(target, item.image);
            drawFittedText(p, item.label, sansFont(15), QRectF(x, y + s.cell + 2, s.cell, kLabel - 2), QColor(90, 88, 104));
            x += s.cell + kGap;
        }
        // The wrap test moves y only between rows, so the last row's height is added here.
        y += s.cell + kLabel + kGap + 4;
    }
    // Painting has to be finished before the sheet is converted and saved.
    p.end();
    const QString path = QDir(out.docs).filePath(QStringLiteral("resources-contact-sheet.png"));
    // RGB32 drops the alpha channel, which the opaque sheet does not need. The file is optimised
    // only if saving worked.
    return savePng(sheet.convertToFormat(QImage::Format_RGB32), path) && optimisePng(path);
}

}  // namespace vf::resgen
