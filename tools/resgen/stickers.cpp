// The sticker catalogue: five families of transparent 256-pixel pictures.
//   r_1 ... r_50   love, party and fun things: colour emoji cut out with a white sticker border
//   l1 ... l45     word labels: lettering, pills and ribbons
//   ey_1 ... ey_45 eyes and face props: drawn glasses, googly eyes, moustaches, emoji props
//   e_1 ... e_45   emoji faces
//   b_1 ... b_45   bubbles and badges: speech bubbles, star bursts, rosettes, arrows, shapes
#include "tools/resgen/external.h"
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <functional>
#include <vector>

namespace vf::resgen {
namespace {

// Paints five sets of stickers in memory and writes them as numbered PNG files. Each drawing
// function returns its own transparent square picture of this side length, and coordinates such as
// 128 for the centre are written out for 256. makeStickers passes each drawing through dieCut or
// shadowed, which derive the border and shadow from its alpha, and collects the results in one
// list per family. A picture's place in its list becomes its file number, so inserting or
// reordering entries renumbers the files after them. Writing starts only once all five lists have
// their expected lengths.
constexpr int kSide = 256;

// Blurring spreads the art's alpha beyond its edge, and the steep ramp below turns most of that
// faint halo solid again, which widens the outline. The rows are read as QRgb, so the blurred
// picture must have 32 bits per pixel.
QImage alphaMask(const QImage& art, int grow) {
    // Grows the picture's silhouette by about `grow` pixels with a soft edge.
    QImage mask = blurred(art, grow);
    for (int y = 0; y < mask.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            // Alpha up to 6 becomes 0, 16 becomes 100 and 32 or more becomes 255, so only a narrow
            // band stays half transparent and forms the soft edge.
            const int a = std::clamp((qAlpha(line[x]) - 6) * 10, 0, 255);
            line[x] = qRgba(a, a, a, a);
        }
    }
    return mask;
}

// SourceIn keeps the mask's alpha, multiplies it by the colour's alpha and discards the mask's own
// colour. A solid mask pixel tinted with alpha 80 therefore ends at alpha 80. The caller's mask is
// not changed, because painting detaches the copy.
QImage tinted(const QImage& mask, const QColor& color) {
    QImage out = mask;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

// A die-cut sticker: the art on a white border with a soft shadow.
QImage dieCut(const QImage& art, int border = 9) {
    // The mask reaches beyond the art, so the art needs an empty margin; whatever grows past the
    // canvas edge is cut off straight. Callers leave 34 pixels for the default border and 36 for a
    // border of 7.
    const QImage mask = alphaMask(art, border);
    QImage out = canvas(kSide, kSide);
    QPainter p(&out);
    // Painted from back to front: the shadow 4 pixels lower, the white shape, then the art.
    // Another order would cover the art or the border.
    p.drawImage(QPoint(0, 4), blurred(tinted(mask, QColor(40, 20, 50, 80)), 8));
    p.drawImage(QPoint(0, 0), tinted(mask, Qt::white));
    p.drawImage(QPoint(0, 0), art);
    return out;
}

// Only a soft shadow under the art.
QImage shadowed(const QImage& art) {
    QImage out = canvas(kSide, kSide);
    QPainter p(&out);
    // The silhouette is grown by just 2 before it is tinted and blurred, and no white layer
    // follows, so half-transparent art such as tinted lenses lets the shadow show through.
    p.drawImage(QPoint(0, 5), blurred(tinted(alphaMask(art, 2), QColor(40, 20, 50, 70)), 9));
    p.drawImage(QPoint(0, 0), art);
    return out;
}

// The inset is taken from both sides: 34 leaves a box of 256 - 68 = 188 pixels for the emoji, and
// the rest is room for the border or shadow.
QImage emojiArt(const QString& emoji, double inset) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    drawEmoji(p, emoji, QRectF(inset, inset, kSide - 2 * inset, kSide - 2 * inset));
    return art;
}

// Cuts at spaces only, so an emoji made of several code points stays whole. Where a list runs over
// several string literals, each one but the last must end in a space, or the emoji on both sides
// of the join would become one entry.
QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// ---- l: word labels ----------------------------------------------------------------------

QImage wordLabel(const QString& word, int style, int index) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    // Stepping by 3 per label makes the second colour of one label the main colour of the next:
    // index 0 takes 1 and 4, index 1 takes 4 and 7.
    const QColor main = colors::cheerful(index * 3 + 1);
    const QColor second = colors::cheerful(index * 3 + 4);
    const QRectF box(18, 40, kSide - 36, kSide - 80);
    switch (style) {
    case 0: {  // Bold lettering with a white outline, slight tilt.
        // Moving the origin to the centre and back makes the tilt turn about the middle of the
        // picture; otherwise the word would swing around the top left corner. This style gets
        // indexes 0, 5, 10 and so on, so the tilt alternates between 6 degrees clockwise and 8
        // anticlockwise.
        p.translate(kSide / 2.0, kSide / 2.0);
        p.rotate(index % 2 ? -8 : 6);
        p.translate(-kSide / 2.0, -kSide / 2.0);
        QLinearGradient g(0, box.top(), 0, box.bottom());
        g.setColorAt(0.2, main.darker(105));
        g.setColorAt(0.9, main.darker(150));
        drawFittedText(p, word, roundFont(96, QFont::Bold), box, g, Qt::white, 9);
        break;
    }
    case 1: {  // A pill label.
        QFont font = sansFont(72, QFont::ExtraBold);
        const QRectF pill(10, 76, kSide - 20, 104);
        QPainterPath path;
        // The radius of 52 is half the height of 104, which makes both ends full half circles.
        // Change the two together.
        path.addRoundedRect(pill, 52, 52);
        QLinearGradient g(pill.topLeft(), pill.bottomRight());
        g.setColorAt(0, main);
        g.setColorAt(1, second);
        p.fillPath(path, g);
        p.setPen(QPen(Qt::white, 5));
        p.drawPath(path);
        drawFittedText(p, word.toUpper(), font, pill.adjusted(28, 8, -28, -8), Qt::white);
        break;
    }
    case 2: {  // A ribbon banner.
        const QRectF band(30, 96, kSide - 60, 66);
        QPainterPath tails;
        // One pass per side, with the sign mirroring the shape. On the left x is 44 and the outer
        // edge is 4, with the notch cut in to 20; on the right they are 212, 252 and 236. The
        // notch sits at 146, midway between 114 and 178.
        for (int side = -1; side <= 1; side += 2) {
            const double x = side < 0 ? band.left() + 14 : band.right() - 14;
            const double out = side < 0 ? 4 : kSide - 4;
            tails.moveTo(x, band.top() + 18);
            tails.lineTo(out, band.top() + 18);
            tails.lineTo(out + side * -16, band.center().y() + 17);
            tails.lineTo(out, band.bottom() + 16);
            tails.lineTo(x, band.bottom() + 16);
            tails.closeSubpath();
        }
        p.fillPath(tails, main.darker(135));
        // The front band is painted after the tails and hides their inner 14 pixels, so they seem
        // to come from behind it. Its top and bottom curves both rise 8 pixels in the middle
        // (their control points lie 16 higher), which keeps the band equally thick.
        QPainterPath front;
        front.moveTo(band.left(), band.top());
        front.quadTo(band.center().x(), band.top() - 16, band.right(), band.top());
        front.lineTo(band.right(), band.bottom());
        front.quadTo(band.center().x(), band.bottom() - 16, band.left(), band.bottom());
        front.closeSubpath();
        p.fillPath(front, main);
        drawFittedText(p, word, serifFont(52), band.adjusted(14, 4, -14, -8), Qt::white);
        break;
    }
    case 3: {  // Lettering over a star burst.
        p.fillPath(starPath(QPointF(128, 128), 112, 88, 18, -90), second);
        // The smaller, lighter burst leaves a rim of the larger one visible. Taken as degrees, -90
        // and -80 differ by half of the 360 / 18 = 20 between points, which sets the inner tips
        // between the outer ones.
        p.fillPath(starPath(QPointF(128, 128), 96, 80, 18, -80), second.lighter(118));
        drawFittedText(p, word, sansFont(76, QFont::ExtraBold), QRectF(30, 64, 196, 128), Qt::white, main.darker(120), 5);
        break;
    }
    default: {  // Two-tone script on a cloud.
        p.fillPath(cloudPath(QRectF(10, 52, kSide - 20, 150)), QColor(255, 255, 255, 245));
        // The gradient runs from 90 to 180 to match the text box, which begins at 92; below 180
        // the end colour simply continues.
        QLinearGradient g(0, 90, 0, 180);
        g.setColorAt(0, main.darker(125));
        g.setColorAt(1, second.darker(140));
        drawFittedText(p, word, serifFont(66), QRectF(34, 92, kSide - 68, 104), g);
        break;
    }
    }
    return art;
}

// ---- ey: eyes and props ------------------------------------------------------------------

QImage glasses(int style, const QColor& frame, const QColor& lens) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    const QPointF left(76, 132), right(180, 132);
    QPainterPath shapes;
    // Both lenses go into one path so that they share a gradient and an outline. The centres are
    // 104 apart, so a lens may reach at most 52 towards the middle: the path's default odd-even
    // rule would leave an overlap unfilled.
    for (const QPointF c : {left, right}) {
        switch (style) {
        case 0: shapes.addEllipse(c, 44, 44); break;
        case 1: shapes.addPath(heartPath(QRectF(c.x() - 50, c.y() - 44, 100, 92))); break;
        case 2: shapes.addPath(starPath(c, 54, 26, 5)); break;
        case 3: shapes.addRoundedRect(QRectF(c.x() - 48, c.y() - 34, 96, 68), 14, 14); break;
        default: {  // cat-eye
            QPainterPath cat;
            // The sign mirrors the lens so that the raised corner points outwards on both sides: x
            // is 76 - 54 = 22 on the left and 180 + 54 = 234 on the right.
            const double s = c.x() < 128 ? -1 : 1;
            cat.moveTo(c.x() - 48 * s, c.y() - 10);
            cat.quadTo(c.x() + 40 * s, c.y() - 46, c.x() + 54 * s, c.y() - 36);
            cat.quadTo(c.x() + 50 * s, c.y() + 40, c.x(), c.y() + 34);
            cat.quadTo(c.x() - 50 * s, c.y() + 30, c.x() - 48 * s, c.y() - 10);
            shapes.addPath(cat);
        }
        }
    }
    QLinearGradient g(0, 90, 0, 180);
    g.setColorAt(0, lens.lighter(130));
    g.setColorAt(1, lens);
    p.fillPath(shapes, g);
    // A glint on each lens.
    p.setPen(QPen(QColor(255, 255, 255, 170), 7, Qt::SolidLine, Qt::RoundCap));
    // Both glints use the same offsets instead of mirrored ones, as if one light fell on the two
    // lenses.
    p.drawLine(QPointF(left.x() - 22, left.y() - 12), QPointF(left.x() - 8, left.y() - 24));
    p.drawLine(QPointF(right.x() - 22, right.y() - 12), QPointF(right.x() - 8, right.y() - 24));
    p.setPen(QPen(frame, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath also fills with the current brush, so an empty brush is needed to keep the lens
    // gradient visible inside the frame.
    p.setBrush(Qt::NoBrush);
    p.drawPath(shapes);
    QPainterPath bridge;
    bridge.moveTo(left.x() + 36, left.y() - 8);
    bridge.quadTo(128, left.y() - 28, right.x() - 36, right.y() - 8);
    p.drawPath(bridge);
    p.drawLine(QPointF(left.x() - 44, left.y() - 14), QPointF(8, left.y() - 24));
    p.drawLine(QPointF(right.x() + 44, right.y() - 14), QPointF(248, right.y() - 24));
    return art;
}

// Variant 1 adds lashes, 2 makes the second eye smaller, 3 sets the eyes at heights 114 and 142, 4
// draws one large eye, and 0 is the plain pair. In a pair, eyes of radius 58 centred at 70 and 186
// just touch at x 128.
QImage googlyEyes(int variant) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    // The seed depends on the variant alone, so the direction of the gaze is not tied to the time
    // or to the other stickers.
    Rng rng(static_cast<uint64_t>(300 + variant));
    const bool single = variant == 4;
    const int n = single ? 1 : 2;
    for (int i = 0; i < n; ++i) {
        const double r = single ? 96 : (variant == 2 && i == 1 ? 46 : 58);
        const QPointF c = single ? QPointF(128, 128) : QPointF(i == 0 ? 70 : 186, 128 + (variant == 3 ? (i ? 14 : -14) : 0));
        QRadialGradient white(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, QColor(214, 214, 226));
        p.setPen(QPen(QColor(40, 36, 50), 5));
        p.setBrush(white);
        p.drawEllipse(c, r, r);
        const double a = rng.range(0, 6.28);
        // The pupil's centre lies 0.42 r out and its radius is 0.46 r, so it reaches 0.88 r and
        // stays inside the white in any direction. Raising either factor can push it over the
        // outline.
        const QPointF pupil = c + QPointF(std::cos(a), std::sin(a)) * r * 0.42;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(26, 22, 34));
        p.drawEllipse(pupil, r * 0.46, r * 0.46);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(pupil - QPointF(r * 0.16, r * 0.16), r * 0.12, r * 0.12);
        if (variant == 1) {
            // Lashes.
            p.setPen(QPen(QColor(26, 22, 34), 6, Qt::SolidLine, Qt::RoundCap));
            for (int l = -2; l <= 2; ++l) {
                // The five lashes stand 24 degrees apart from -138 to -42; y grows downwards, so
                // -90 is straight up.
                const double la = qDegreesToRadians(-90.0 + l * 24);
                p.drawLine(c + QPointF(std::cos(la), std::sin(la)) * r, c + QPointF(std::cos(la), std::sin(la)) * (r + 18));
            }
        }
    }
    return art;
}

// Each variant draws only the right half, starting and ending on x = 128. Closing the path then
// runs along that middle line, where the mirrored half joins it.
QImage moustache(int variant, const QColor& color) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    QPainterPath half;
    // Right half, mirrored for the left.
    switch (variant) {
    case 0:  // handlebar
        half.moveTo(128, 120);
        half.cubicTo(160, 96, 200, 110, 214, 140);
        half.cubicTo(226, 164, 250, 150, 246, 126);
        half.cubicTo(256, 170, 210, 186, 180, 160);
        half.cubicTo(160, 146, 146, 150, 128, 160);
        break;
    case 1:  // chevron
        half.moveTo(128, 110);
        half.cubicTo(170, 100, 220, 120, 226, 168);
        half.cubicTo(200, 160, 160, 156, 128, 162);
        break;
    case 2:  // curly
        half.moveTo(128, 118);
        half.cubicTo(170, 90, 230, 120, 212, 160);
        half.cubicTo(204, 176, 184, 168, 192, 152);
        half.cubicTo(176, 164, 150, 150, 128, 158);
        break;
    case 3:  // pencil
        half.moveTo(128, 124);
        half.cubicTo(150, 118, 190, 122, 206, 138);
        half.cubicTo(190, 148, 150, 146, 128, 146);
        break;
    default:  // walrus
        half.moveTo(128, 104);
        half.cubicTo(176, 96, 214, 128, 212, 186);
        half.lineTo(196, 172);
        half.lineTo(184, 188);
        half.lineTo(170, 170);
        half.lineTo(154, 184);
        half.lineTo(142, 166);
        half.lineTo(128, 178);
        break;
    }
    half.closeSubpath();
    QTransform mirror;
    // Qt applies the later call to a point first, so x is negated and then moved by 256: 214
    // becomes 42 and 128 stays in place. United, the halves form one outline without a gap in the
    // middle.
    mirror.translate(256, 0);
    mirror.scale(-1, 1);
    const QPainterPath whole = half.united(mirror.map(half));
    QLinearGradient g(0, 100, 0, 190);
    g.setColorAt(0, color.lighter(140));
    g.setColorAt(1, color);
    p.fillPath(whole, g);
    return art;
}

// ---- b: bubbles and badges ---------------------------------------------------------------

QImage speechBubble(int shape, const QString& text, const QColor& color) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    QPainterPath body;
    QRectF textBox;
    if (shape == 0) {
        body = bubblePath(QRectF(16, 36, 224, 150), QPointF(60, 238), 44, 44);
        textBox = QRectF(34, 56, 188, 110);
    } else if (shape == 1) {
        QPainterPath oval;
        oval.addEllipse(QRectF(14, 30, 228, 160));
        QPainterPath tail;
        tail.moveTo(170, 170);
        tail.quadTo(190, 220, 232, 236);
        tail.quadTo(176, 226, 136, 184);
        tail.closeSubpath();
        // Both ends of the tail lie inside the oval. Uniting the two removes the edges between
        // them, which the outline pen would otherwise draw across the bubble.
        body = oval.united(tail);
        textBox = QRectF(44, 62, 168, 96);
    } else {
        body = cloudPath(QRectF(8, 30, 240, 160));
        body.addEllipse(QPointF(58, 206), 16, 16);
        body.addEllipse(QPointF(36, 234), 9, 9);
        textBox = QRectF(48, 84, 160, 90);
    }
    p.fillPath(body, Qt::white);
    p.setPen(QPen(color, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(body);
    drawFittedText(p, text, roundFont(76, QFont::Bold), textBox, color.darker(110));
    return art;
}

QImage burstBadge(const QString& text, const QColor& color, int points) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    const QPainterPath burst = starPath(QPointF(128, 128), 118, 96, points, -90);
    QRadialGradient g(QPointF(104, 96), 150);
    g.setColorAt(0, color.lighter(130));
    g.setColorAt(1, color.darker(115));
    p.fillPath(burst, g);
    p.setPen(QPen(QColor(255, 255, 255, 220), 4, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(128, 128), 80, 80);
    // The box is centred on the badge, and its corners lie about 80.6 from the centre, right at
    // the dashed ring of radius 80. A larger box would let wide text run over the ring.
    drawFittedText(p, text, sansFont(64, QFont::ExtraBold), QRectF(58, 88, 140, 80), Qt::white, color.darker(150), 3);
    return art;
}

QImage rosette(const QString& text, const QColor& color) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    // Each ribbon starts beyond the middle on the opposite side, so the two cross near the top.
    // They are painted first because the scalloped disc has to cover that crossing.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath tail;
        tail.moveTo(128 + side * 10, 140);
        tail.lineTo(128 + side * 70, 246);
        tail.lineTo(128 + side * 44, 230);
        tail.lineTo(128 + side * 30, 252);
        tail.lineTo(128 - side * 30, 150);
        tail.closeSubpath();
        p.fillPath(tail, color.darker(130));
    }
    p.fillPath(scallopPath(QPointF(128, 108), 96, 16, 10), color);
    p.fillPath(scallopPath(QPointF(128, 108), 76, 16, 6), color.lighter(125));
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(128, 108), 62, 62);
    // The corners of this box are about 61 from the centre, just within the white ring of radius
    // 62.
    drawFittedText(p, text, serifFont(52), QRectF(76, 76, 104, 64), Qt::white, color.darker(150), 2);
    return art;
}

QImage arrow(int variant, const QColor& color) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    QPainterPath line;
    QPointF tip, from;
    // Tip and from give the direction of the head and must differ, since their distance is a
    // divisor below. The line ends short of the tip so that its round cap stays hidden under the
    // head.
    switch (variant % 3) {
    case 0:
        line.moveTo(30, 210);
        line.cubicTo(60, 100, 150, 70, 204, 70);
        tip = QPointF(226, 68);
        from = QPointF(196, 70);
        break;
    case 1:
        line.moveTo(40, 60);
        line.cubicTo(220, 40, 40, 200, 190, 200);
        tip = QPointF(220, 200);
        from = QPointF(190, 200);
        break;
    default:
        line.moveTo(128, 24);
        line.lineTo(128, 196);
        tip = QPointF(128, 232);
        from = QPointF(128, 200);
        break;
    }
    const QPen pen(color, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath stroke = QPainterPathStroker(pen).createStroke(line);
    // A unit vector along the arrow and its perpendicular n build the head for any direction. For
    // the straight arrow dir is (0, 1) and n is (-1, 0), which puts the point at (128, 240) and
    // the back corners at (88, 180) and (168, 180).
    const QPointF dir = (tip - from) / QLineF(from, tip).length();
    const QPointF n(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip + dir * 8);
    head.lineTo(from - dir * 20 + n * 40);
    head.lineTo(from - dir * 20 - n * 40);
    head.closeSubpath();
    QPainterPath all = stroke.united(head);
    // A 14 pixel stroke lies half outside the shape, which gives a white edge 7 pixels wide. It
    // has to be filled before the coloured arrow, which then covers the inner half.
    p.fillPath(QPainterPathStroker(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)).createStroke(all).united(all),
               Qt::white);
    QLinearGradient g(0, 0, 256, 256);
    g.setColorAt(0, color.lighter(120));
    g.setColorAt(1, color.darker(110));
    p.fillPath(all, g);
    return art;
}

QImage glossyShape(int variant, const QColor& color) {
    QImage art = canvas(kSide, kSide);
    QPainter p(&art);
    prepare(p);
    QPainterPath shape;
    switch (variant % 3) {
    case 0: shape = heartPath(QRectF(24, 30, 208, 196)); break;
    case 1: shape = starPath(QPointF(128, 136), 118, 52, 5); break;
    default: shape = sparklePath(QPointF(128, 128), 116, 0.2); break;
    }
    QRadialGradient g(QPointF(96, 84), 190);
    g.setColorAt(0, color.lighter(150));
    g.setColorAt(0.5, color);
    g.setColorAt(1, color.darker(130));
    p.fillPath(shape, g);
    p.save();
    // The clip keeps the highlight from spilling past the edge of the shape, and save and restore
    // limit it to this one fill.
    p.setClipPath(shape);
    QPainterPath shine;
    shine.addEllipse(QRectF(52, 40, 90, 54));
    p.fillPath(shine, QColor(255, 255, 255, 90));
    p.restore();
    return art;
}

// List index 0 is written as number 1. Each file is saved first and then optimised at the same
// path; the first failure ends the family and leaves the files already written in place.
bool writeFamily(const Output& out, const QString& prefix, const std::vector<QImage>& pictures) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QString path = out.image(prefix + QString::number(i + 1));
        if (!savePng(pictures[i], path) || !optimisePng(path)) return false;
    }
    return true;
}

}  // namespace

bool makeStickers(const Output& out) {
    // r_: love, party and fun, cut out with a white border.
    const QStringList fun = split(
        "❤️ 💖 💕 💘 💝 🌹 🌸 🌺 🌻 🌷 🎉 🎊 🎈 🎂 🎁 🍰 🧁 🍾 🥂 🎀 ⭐ 🌟 ✨ 🌈 ☀️ 🌙 🦋 🐶 🐱 🦄 "
        "🍕 🍩 🍦 🍓 🍉 🥑 ☕ 🎵 🎸 📸 🎬 🏖️ 🌴 ⚽ 🏆 👑 💎 🔥 💯 🚀");
    std::vector<QImage> r;
    for (const QString& e : fun) r.push_back(dieCut(emojiArt(e, 34)));

    // l: word labels in five styles.
    const QStringList words = QString::fromUtf8(
        "WOW|LOL|OMG|YAY!|COOL|LOVE|BFF|Happy|Party|Hello|Thank you|Best day\never|Good vibes|Hi!|XOXO|Congrats!|"
        "Cheers|Awesome|Amazing|So cute|Epic|Oops!|Boom!|Summer|Weekend|Travel|Foodie|Selfie|Goals|Mood|Chill|"
        "Let's go!|Miss you|Love you|Happy\nBirthday|Good\nmorning|Good\nnight|Smile|Dream big|Be happy|Yummy|Sweet|"
        "Hooray|Oh yeah|Holiday").split(QLatin1Char('|'));
    std::vector<QImage> l;
    // The style follows from the position, so moving a word changes its look as well as its
    // number. A line break inside a word is passed on to the text drawing.
    for (int i = 0; i < words.size(); ++i) l.push_back(shadowed(wordLabel(words[i], i % 5, i)));

    // ey: glasses, googly eyes, moustaches and emoji props.
    std::vector<QImage> ey;
    const QColor frames[] = {QColor(30, 26, 40), colors::accent(), colors::sun().darker(130), colors::sky().darker(120),
                             colors::coral()};
    const QColor lenses[] = {QColor(40, 40, 60, 220), QColor(255, 120, 190, 200), QColor(255, 200, 60, 190),
                             QColor(90, 180, 255, 190), QColor(30, 30, 40, 230)};
    // Ten glasses come from five shapes drawn twice. The i / 5 term shifts both colour choices by
    // one in the second round: shape 0 uses frame 0 and lens 0 at i = 0, but frame 1 and lens 1 at
    // i = 5.
    for (int i = 0; i < 10; ++i) ey.push_back(shadowed(glasses(i % 5, frames[(i + i / 5) % 5], lenses[(i * 2 + i / 5) % 5])));
    for (int i = 0; i < 5; ++i) ey.push_back(shadowed(googlyEyes(i)));
    const QColor hair[] = {QColor(60, 36, 24), QColor(24, 20, 24), QColor(150, 90, 40), QColor(80, 50, 30), QColor(200, 120, 60)};
    for (int i = 0; i < 5; ++i) ey.push_back(shadowed(moustache(i, hair[i])));
    for (const QString& e : split("👓 🕶️ 🥽 👑 🎩 🧢 👒 🎓 ⛑️ 💋 👄 👀 👁️ 🎀 💄 👃 👂 🦷 👅 🤡 🥸 🧔 💍 🎭 🪄"))
        ey.push_back(dieCut(emojiArt(e, 36), 7));

    // e: emoji faces.
    std::vector<QImage> e;
    for (const QString& face : split("😀 😃 😄 😁 😆 😅 🤣 😂 🙂 😉 😊 😇 🥰 😍 🤩 😘 😋 😛 😜 🤪 😝 🤗 🤭 🤫 🤔 "
                                     "😐 😏 😒 🙄 😬 😌 😔 😴 😷 🤒 🤯 🤠 🥳 😎 🤓 🧐 😕 😮 😲 😱"))
        e.push_back(shadowed(emojiArt(face, 22)));

    // b: bubbles, bursts, rosettes, arrows and shapes.
    std::vector<QImage> b;
    const char* bubbleTexts[] = {"Hi!", "Wow!", "Yes!", "OMG", "LOL", "Hello", "Yay!", "Oh no", "Cool", "?!", "Hmm…", "Love it",
                                 "Me!", "Ha ha", "Zzz"};
    // Read as UTF-8 because one text contains an ellipsis character; the badge and rosette texts
    // below are plain ASCII.
    for (int i = 0; i < 15; ++i) b.push_back(shadowed(speechBubble(i % 3, QString::fromUtf8(bubbleTexts[i]), colors::cheerful(i))));
    const char* burstTexts[] = {"NEW", "WOW", "HOT", "TOP", "VIP", "100%", "YES", "BEST", "FUN", "GO!", "WIN", "1st"};
    for (int i = 0; i < 12; ++i)
        b.push_back(shadowed(burstBadge(QString::fromLatin1(burstTexts[i]), colors::cheerful(i * 5 + 2), 14 + (i % 3) * 4)));
    const char* rosetteTexts[] = {"No.1", "Best", "Star", "Hero", "Champ", "Gold"};
    for (int i = 0; i < 6; ++i) b.push_back(shadowed(rosette(QString::fromLatin1(rosetteTexts[i]), colors::cheerful(i * 3))));
    for (int i = 0; i < 6; ++i) b.push_back(shadowed(arrow(i, colors::cheerful(i * 2 + 1))));
    for (int i = 0; i < 6; ++i) b.push_back(shadowed(glossyShape(i, colors::cheerful(i * 3 + 5))));

    // The sums must come out exactly, for example 10 glasses + 5 eyes + 5 moustaches + 25 props =
    // 45. Checking before the first write means that a miscounted list leaves the output
    // untouched.
    if (r.size() != 50 || l.size() != 45 || ey.size() != 45 || e.size() != 45 || b.size() != 45) {
        std::fprintf(stderr, "resgen: sticker counts %zu %zu %zu %zu %zu\n", r.size(), l.size(), ey.size(), e.size(), b.size());
        return false;
    }
    // The families are written in this order, and the first one that fails stops those after it.
    return writeFamily(out, QStringLiteral("r_"), r) && writeFamily(out, QStringLiteral("l"), l) &&
           writeFamily(out, QStringLiteral("ey_"), ey) && writeFamily(out, QStringLiteral("e_"), e) &&
           writeFamily(out, QStringLiteral("b_"), b);
}

}  // namespace vf::resgen
