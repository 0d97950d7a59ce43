// Tool bar icons (35-point buttons, drawn at 3x), the player's Play and Pause buttons, the home
// screen's more-apps button and the app icon.
#include "tools/resgen/external.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <functional>

namespace vf::resgen {
namespace {

constexpr int kToolSide = 105;  // 35 points at 3x

// Each glyph is drawn in a 100 x 100 box with a round-capped pen already set.
using Glyph = std::function<void(QPainter&)>;

// Two L-shaped corners that cross each other, as on a crop tool. They form one path, so both are
// stroked in a single pass.
void ratioGlyph(QPainter& p) {
    QPainterPath path;
    path.moveTo(30, 8);
    path.lineTo(30, 70);
    path.lineTo(92, 70);
    path.moveTo(8, 30);
    path.lineTo(70, 30);
    path.lineTo(70, 92);
    p.drawPath(path);
}

void magicGlyph(QPainter& p) {
    // The pen carries the colour chosen by toolIcon. The sparkles are filled with that colour and
    // no outline, which would make them fatter, and then the pen and the empty brush are put back.
    const QPen pen = p.pen();
    p.drawLine(QPointF(14, 86), QPointF(58, 42));
    QPen tip = pen;
    tip.setWidthF(pen.widthF() * 1.5);
    p.setPen(tip);
    p.drawLine(QPointF(60, 40), QPointF(68, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(sparklePath(QPointF(78, 20), 15, 0.16));
    p.drawPath(sparklePath(QPointF(44, 14), 8, 0.2));
    p.drawPath(sparklePath(QPointF(88, 54), 8, 0.2));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void musicGlyph(QPainter& p) {
    const QPen pen = p.pen();
    p.drawLine(QPointF(38, 26), QPointF(38, 72));
    p.drawLine(QPointF(82, 16), QPointF(82, 62));
    QPainterPath beam;
    beam.moveTo(38, 22);
    beam.lineTo(82, 12);
    beam.lineTo(82, 26);
    beam.lineTo(38, 36);
    beam.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(beam);
    // The note heads sit to the left of and just below the stem ends, so each stem runs into the
    // right side of its tilted head.
    for (const QPointF c : {QPointF(27, 76), QPointF(71, 66)}) {
        p.save();
        p.translate(c);
        p.rotate(-22);
        p.drawEllipse(QRectF(-14, -10, 28, 20));
        p.restore();
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void filterGlyph(QPainter& p) {
    p.drawEllipse(QPointF(50, 34), 25, 25);
    p.drawEllipse(QPointF(34, 62), 25, 25);
    p.drawEllipse(QPointF(66, 62), 25, 25);
}

void stickerGlyph(QPainter& p) {
    QPainterPath body;
    body.moveTo(28, 10);
    body.lineTo(72, 10);
    body.quadTo(90, 10, 90, 28);
    body.lineTo(90, 58);
    body.lineTo(58, 90);
    body.lineTo(28, 90);
    body.quadTo(10, 90, 10, 72);
    body.lineTo(10, 28);
    body.quadTo(10, 10, 28, 10);
    p.drawPath(body);
    // The fold starts and ends on the two points of the body's cut corner, (90, 58) and (58, 90),
    // so the outlines meet exactly.
    QPainterPath fold;
    fold.moveTo(90, 58);
    fold.lineTo(70, 58);
    fold.quadTo(58, 58, 58, 70);
    fold.lineTo(58, 90);
    p.drawPath(fold);
    const QPen pen = p.pen();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(34, 38), 6, 6);
    p.drawEllipse(QPointF(60, 38), 6, 6);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath smile;
    smile.moveTo(27, 56);
    smile.quadTo(38, 70, 50, 66);
    p.drawPath(smile);
}

void trimGlyph(QPainter& p) {
    p.drawEllipse(QPointF(28, 76), 13, 13);
    p.drawEllipse(QPointF(72, 76), 13, 13);
    p.drawLine(QPointF(37, 66), QPointF(76, 10));
    p.drawLine(QPointF(63, 66), QPointF(24, 10));
}

// Draws one glyph in one of its two states. Glyphs take their colour and width from the pen set
// here, so the same function serves the plain and the selected look.
QImage toolIcon(const Glyph& glyph, bool selected) {
    QImage image = canvas(kToolSide, kToolSide);
    QPainter p(&image);
    prepare(p);
    double glyphScale = 0.86;
    QColor stroke = colors::ink();
    if (selected) {
        // Selected: the glyph in white on an accent disc.
        QLinearGradient g(0, 0, kToolSide, kToolSide);
        g.setColorAt(0, mix(colors::accent(), colors::pink(), 0.35));
        g.setColorAt(1, colors::violet());
        QPainterPath disc;
        disc.addEllipse(QRectF(2, 2, kToolSide - 4, kToolSide - 4));
        p.fillPath(disc, g);
        stroke = Qt::white;
        glyphScale = 0.56;
    }
    // Centres the 100-unit glyph box in the icon. Plain, it is 90.3 pixels wide with a margin of
    // 7.35; selected, 58.8 pixels with a margin of 23.1, which leaves room for the disc around it.
    const double side = kToolSide * glyphScale;
    p.translate((kToolSide - side) / 2, (kToolSide - side) / 2);
    p.scale(side / 100.0, side / 100.0);
    // The pen is scaled together with the glyph. The larger width when selected makes up for part
    // of the smaller scale: 8.5 becomes about 5 pixels, against about 6.3 for the plain icon.
    p.setPen(QPen(stroke, selected ? 8.5 : 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    return image;
}

QImage playerButton(bool pause) {
    const int side = 150;  // 50 points at 3x
    QImage image = canvas(side, side);
    QPainter p(&image);
    prepare(p);
    QPainterPath disc;
    disc.addEllipse(QRectF(8, 8, side - 16, side - 16));
    dropShadow(p, disc, QColor(0, 0, 0, 90), QPointF(0, 3), 8);
    p.fillPath(disc, QColor(20, 16, 28, 140));
    p.setPen(QPen(QColor(255, 255, 255, 235), 5));
    // The ring is inset 2.5 pixels more than the disc, half its pen width, so its outer edge lines
    // up with the disc's edge.
    p.drawEllipse(QRectF(10.5, 10.5, side - 21, side - 21));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pause) {
        // The bars span 52 to 67 and 83 to 98, evenly placed about the centre at 75.
        p.drawRoundedRect(QRectF(52, 46, 15, 58), 5, 5);
        p.drawRoundedRect(QRectF(83, 46, 15, 58), 5, 5);
    } else {
        QPainterPath tri;
        tri.moveTo(60, 44);
        tri.lineTo(106, 75);
        tri.lineTo(60, 106);
        tri.closeSubpath();
        // The thick round-jointed pen in the fill colour rounds the triangle's corners and makes
        // it 4 pixels larger on every side.
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tri);
    }
    return image;
}

QImage moreAppsIcon(bool highlighted) {
    const int side = 90;  // 30 points at 3x
    QImage image = canvas(side, side);
    QPainter p(&image);
    prepare(p);
    const QColor tiles[] = {colors::accent(), colors::orange(), colors::sky(), colors::mint()};
    // The margin works out as (90 - 68 - 8) / 2 = 7, so the second column and row start at 7 + 42
    // = 49.
    const double tile = 34, gap = 8, origin = (side - 2 * tile - gap) / 2;
    for (int i = 0; i < 4; ++i) {
        // The remainder of i gives the column and the whole-number division gives the row, so tile
        // 3 is at the bottom right.
        const QRectF r(origin + (i % 2) * (tile + gap), origin + (i / 2) * (tile + gap), tile, tile);
        QColor c = tiles[i];
        if (highlighted) c = c.darker(135);
        if (i == 3) {
            // The fourth tile is the "more" plus.
            p.setPen(QPen(c, 5));
            p.setBrush(Qt::NoBrush);
            // The outline is pulled in by half the pen width, so this tile looks as large as the
            // filled ones.
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 9, 9);
            p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(r.center().x(), r.top() + 10), QPointF(r.center().x(), r.bottom() - 10));
            p.drawLine(QPointF(r.left() + 10, r.center().y()), QPointF(r.right() - 10, r.center().y()));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(r, 10, 10);
        }
    }
    return image;
}

}  // namespace

// Everything is laid out in a 512-unit square and scaled to the requested side, so one drawing
// serves both sizes made below.
QImage appIcon(int side) {
    QImage image = canvas(side, side);
    QPainter p(&image);
    prepare(p);
    p.scale(side / 512.0, side / 512.0);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(16, 16, 480, 480), 110, 110);
    dropShadow(p, tile, QColor(0, 0, 0, 70), QPointF(0, 6), 10);
    QLinearGradient bg(16, 16, 496, 496);
    bg.setColorAt(0.0, QColor(255, 122, 89));
    bg.setColorAt(0.45, colors::accent());
    bg.setColorAt(1.0, QColor(76, 36, 190));
    p.fillPath(tile, bg);
    // Soft light from the top left.
    QRadialGradient shine(140, 110, 320);
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(tile, shine);
    // Three overlapping colour lenses: the filters.
    p.setPen(Qt::NoPen);
    // The lenses are partly transparent and closer together than their diameter of 88, so their
    // colours mix where they overlap.
    const QColor lens[] = {QColor(255, 214, 102, 150), QColor(84, 220, 255, 140), QColor(255, 120, 200, 150)};
    const QPointF at[] = {QPointF(372, 132), QPointF(404, 184), QPointF(340, 184)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lens[i]);
        p.drawEllipse(at[i], 44, 44);
    }
    // The play triangle.
    QPainterPath tri;
    tri.moveTo(164, 170);
    tri.lineTo(334, 270);
    tri.lineTo(164, 370);
    tri.closeSubpath();
    // The stroker returns only the band along the edge, 40 units wide. Joined with the triangle
    // itself, it gives one solid shape, 20 units larger on every side with round corners, so the
    // shadow and the fill both work on a single outline.
    QPainterPath rounded = QPainterPathStroker(QPen(Qt::white, 40, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin))
                               .createStroke(tri)
                               .united(tri);
    dropShadow(p, rounded, QColor(60, 0, 60, 90), QPointF(0, 8), 14);
    p.fillPath(rounded, Qt::white);
    p.setBrush(Qt::white);
    p.drawPath(sparklePath(QPointF(390, 390), 34, 0.16));
    p.drawPath(sparklePath(QPointF(430, 330), 16, 0.2));
    return image;
}

// Saves all the images first and collects their paths, then shrinks each file in place. The first
// failure stops the work and leaves the files written so far. An image added here must also go
// into the list, or it won't be shrunk.
bool makeIcons(const Output& out) {
    const std::pair<const char*, Glyph> tools[] = {
        {"ratio", ratioGlyph}, {"magic", magicGlyph}, {"music", musicGlyph},
        {"filter", filterGlyph}, {"sticker", stickerGlyph}, {"trim", trimGlyph},
    };
    QStringList written;
    for (const auto& [name, glyph] : tools) {
        const QString base = QString::fromLatin1(name);
        // Two paths are added per tool, the plain name and the name with a 1 for the selected
        // state, such as ratio and ratio1. The plain one is therefore second from the end in the
        // next line.
        written << out.image(base) << out.image(base + QStringLiteral("1"));
        if (!savePng(toolIcon(glyph, false), written[written.size() - 2])) return false;
        if (!savePng(toolIcon(glyph, true), written.last())) return false;
    }
    written << out.image(QStringLiteral("Play")) << out.image(QStringLiteral("Pause"));
    if (!savePng(playerButton(false), out.image(QStringLiteral("Play")))) return false;
    if (!savePng(playerButton(true), out.image(QStringLiteral("Pause")))) return false;
    written << out.image(QStringLiteral("ic_more")) << out.image(QStringLiteral("ic_more1"));
    if (!savePng(moreAppsIcon(false), out.image(QStringLiteral("ic_more")))) return false;
    if (!savePng(moreAppsIcon(true), out.image(QStringLiteral("ic_more1")))) return false;
    // The desktop icon sits beside the desktop entry, outside the bundle's images.
    const QString icon = out.resources + QStringLiteral("/videofilters.png");
    written << icon;
    if (!savePng(appIcon(256), icon)) return false;
    const QString iconLarge = out.resources + QStringLiteral("/videofilters-512.png");
    written << iconLarge;
    if (!savePng(appIcon(512), iconLarge)) return false;
    for (const QString& path : written)
        if (!optimisePng(path)) return false;
    return true;
}

}  // namespace vf::resgen
