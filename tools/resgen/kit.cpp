/*
 * Draws the building blocks the generators share: repeatable random numbers, blended colours,
 * vector outlines, and the painting that turns them into pixels. The shape functions only build a
 * QPainterPath, leaving fill, stroke and shadow to the caller. Soft effects run from glow to
 * dropShadow, which paints on a private canvas, blurs it with repeated box passes and draws the
 * result through the caller's painter. Emoji also go through a private canvas, so they can be
 * trimmed and scaled before they reach the target.
 */
#include "tools/resgen/kit.h"

#include "tools/resgen/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QtMath>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace vf::resgen {

// The state moves on by a fixed odd step, so the sequence depends only on the seed and the number
// of calls. Adding or removing one call shifts every later value drawn from the same Rng.
uint32_t Rng::next() {
    // splitmix64: tiny, fast and well distributed.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// Dividing by 2^32 keeps 1.0 out of reach: the largest result is 4294967295 / 4294967296.
double Rng::uniform() { return next() / 4294967296.0; }

namespace colors {
QColor cheerful(int index) {
    static const QColor set[] = {accent(), coral(), orange(), sun(), mint(), sky(), violet(), pink()};
    const int n = static_cast<int>(std::size(set));
    // The second modulo makes negative indexes wrap too: with 8 colours, 8 gives entry 0, and -1
    // gives (-1 + 8) % 8 = 7, the last one.
    return set[((index % n) + n) % n];
}
}  // namespace colors

// Blends alpha along with the colour channels. Values of t outside 0 to 1 give one of the two end
// colours.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QImage canvas(int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // canvas.
    image.fill(fill);
    return image;
}

void prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// Walks 2 * points corners, alternating the outer and inner radius. With 5 points the corners are
// 36 degrees apart; y grows downwards, so a rotation of -90 puts the first tip at the top.
QPainterPath starPath(QPointF centre, double outer, double inner, int points, double rotationDeg) {
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = qDegreesToRadians(rotationDeg + i * 180.0 / points);
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0) path.moveTo(p); else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Starts at the bottom tip, climbs the left side, crosses the left lobe to the notch at 22% of the
// height, then mirrors both curves. A change to one side needs its counterpart, x fraction f
// becoming 1 - f.
QPainterPath heartPath(const QRectF& box) {
    const double w = box.width(), h = box.height();
    const double x = box.left(), y = box.top();
    QPainterPath path;
    path.moveTo(x + w * 0.5, y + h * 0.98);
    path.cubicTo(x + w * 0.12, y + h * 0.70, x - w * 0.02, y + h * 0.42, x + w * 0.06, y + h * 0.22);
    path.cubicTo(x + w * 0.14, y + h * 0.02, x + w * 0.42, y - h * 0.02, x + w * 0.5, y + h * 0.22);
    path.cubicTo(x + w * 0.58, y - h * 0.02, x + w * 0.86, y + h * 0.02, x + w * 0.94, y + h * 0.22);
    path.cubicTo(x + w * 1.02, y + h * 0.42, x + w * 0.88, y + h * 0.70, x + w * 0.5, y + h * 0.98);
    path.closeSubpath();
    return path;
}

QPainterPath cloudPath(const QRectF& box) {
    const double w = box.width(), h = box.height();
    QPainterPath path;
    // With the default odd-even rule, the areas where the puffs overlap would become holes.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(box.left() + w * 0.08, box.top() + h * 0.45, w * 0.84, h * 0.5), h * 0.25, h * 0.25);
    path.addEllipse(QRectF(box.left() + w * 0.10, box.top() + h * 0.30, w * 0.34, h * 0.52));
    path.addEllipse(QRectF(box.left() + w * 0.30, box.top() + h * 0.05, w * 0.42, h * 0.66));
    path.addEllipse(QRectF(box.left() + w * 0.56, box.top() + h * 0.25, w * 0.34, h * 0.55));
    // Merges the four shapes into one outline, so a stroke does not show their inner edges.
    return path.simplified();
}

QPainterPath scallopPath(QPointF centre, double radius, int bumps, double depth) {
    QPainterPath path;
    const int steps = bumps * 24;
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        // The radius swings between radius - depth and radius, peaking once per bump. With 12
        // bumps there is a peak at 0 degrees and a notch at 15, where the cosine reaches zero.
        const double r = radius - depth + depth * std::abs(std::cos(a * bumps / 2.0));
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0) path.moveTo(p); else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Joins a rounded box and a triangle whose base runs through the box centre, so the union hides
// the base and only the part beyond the edge shows. The tip must differ from the centre, because
// the direction is divided by its length.
QPainterPath bubblePath(const QRectF& body, QPointF tailTip, double tailWidth, double corner) {
    QPainterPath rect;
    rect.addRoundedRect(body, corner, corner);
    const QPointF c = body.center();
    const QPointF dir = tailTip - c;
    const double len = std::hypot(dir.x(), dir.y());
    const QPointF n(-dir.y() / len, dir.x() / len);
    QPainterPath tail;
    tail.moveTo(c + n * tailWidth * 0.5);
    tail.lineTo(tailTip);
    tail.lineTo(c - n * tailWidth * 0.5);
    tail.closeSubpath();
    return rect.united(tail);
}

// The waist sets how far the sides pinch in: at 0.5 the control points lie on the straight line
// between tips and give a diamond, while smaller values curve inwards.
QPainterPath sparklePath(QPointF centre, double radius, double waist) {
    // Four-pointed twinkle with curved sides.
    QPainterPath path;
    const double w = radius * waist;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + w, centre.y() - w, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + w, centre.y() + w, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - w, centre.y() + w, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - w, centre.y() - w, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

namespace {

// One horizontal then vertical box pass over premultiplied ARGB32.
void boxPass(const QImage& src, QImage& dst, int radius, bool horizontal) {
    const int w = src.width(), h = src.height();
    const int outer = horizontal ? h : w;
    const int inner = horizontal ? w : h;
    const int window = 2 * radius + 1;
    for (int o = 0; o < outer; ++o) {
        auto px = [&](const QImage& img, int i) -> const uint8_t* {
            const int x = horizontal ? i : o, y = horizontal ? o : i;
            return img.constScanLine(y) + x * 4;
        };
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            // Positions beyond the ends repeat the edge pixel, so the window always holds 2 *
            // radius + 1 samples and borders do not darken.
            const uint8_t* p = px(src, std::clamp(i, 0, inner - 1));
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
        for (int i = 0; i < inner; ++i) {
            const int x = horizontal ? i : o, y = horizontal ? o : i;
            uint8_t* d = dst.scanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(sum[c] / window);
            const uint8_t* add = px(src, std::min(i + radius + 1, inner - 1));
            const uint8_t* sub = px(src, std::max(i - radius, 0));
            // Slides the window one pixel on. With radius 1 and values 0, 0, 90, 0 the sums are 0,
            // 90, 90, 90, giving 0, 30, 30, 30.
            for (int c = 0; c < 4; ++c) sum[c] += add[c] - sub[c];
        }
    }
}

}  // namespace

QImage blurred(const QImage& image, int radius) {
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0) return a;
    QImage b(a.size(), a.format());
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass goes from a to b and back, so the result ends in a and b is fully written
        // before it is read. Writing through scanLine detaches a from the caller's image if they
        // share pixels.
        boxPass(a, b, r, true);
        boxPass(b, a, r, false);
    }
    return a;
}

void dropShadow(QPainter& painter, const QPainterPath& path, const QColor& color, QPointF offset, int blur) {
    // The margin leaves room for the blur to spread. A blur of 10 uses box radius 5, so three
    // passes reach 15 pixels, inside the margin of 20.
    const QRectF bounds = path.boundingRect().adjusted(-blur * 2, -blur * 2, blur * 2, blur * 2).translated(offset);
    const QRect area = bounds.toAlignedRect();
    QImage layer = canvas(area.width(), area.height());
    {
        QPainter p(&layer);
        prepare(p);
        // Moves the path into layer coordinates; drawing the layer at area.topLeft() undoes that
        // shift and leaves just the offset.
        p.translate(-area.topLeft() + offset);
        p.fillPath(path, color);
    }
    painter.drawImage(area.topLeft(), blurred(layer, blur));
}

void glow(QPainter& painter, const QPainterPath& path, const QColor& color, int blur) {
    dropShadow(painter, path, color, QPointF(0, 0), blur);
}

void drawEmoji(QPainter& painter, const QString& emoji, const QRectF& box) {
    // Colour emoji come as fixed-size bitmaps: draw at the font's strike size, then scale the
    // picture into the box so every emoji fills it the same way.
    QFont font(typefaces().emoji);
    font.setPixelSize(109);
    const QFontMetricsF metrics(font);
    QRectF ink = metrics.boundingRect(emoji);
    // The extra 24 pixels allow for ink outside the measured box; the trim below removes what is
    // unused.
    const int side = static_cast<int>(std::ceil(std::max(ink.width(), ink.height()))) + 24;
    QImage glyph = canvas(side, side);
    {
        QPainter p(&glyph);
        prepare(p);
        p.setFont(font);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, emoji);
    }
    // Trim to the visible pixels.
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x); right = std::max(right, x);
                top = std::min(top, y); bottom = std::max(bottom, y);
            }
        }
    }
    // Nothing visible was drawn, so there is no rectangle to copy or scale.
    if (right < 0) return;
    const QImage tight = glyph.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    // The smaller ratio keeps the proportions and fits both sides; small glyphs are enlarged too.
    const double scale = std::min(box.width() / tight.width(), box.height() / tight.height());
    const QSizeF size(tight.width() * scale, tight.height() * scale);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
    painter.drawImage(target, tight);
}

void drawFittedText(QPainter& painter, const QString& text, QFont font, const QRectF& box, const QBrush& fill,
                    const QColor& outline, double outlineWidth, int flags) {
    // Explicit line breaks only; shrink the font until every line fits the box.
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto fits = [&](const QFont& f) {
        const QFontMetricsF m(f);
        double widest = 0;
        for (const QString& line : lines) widest = std::max(widest, m.horizontalAdvance(line));
        return widest + outlineWidth * 2 <= box.width() && m.height() * lines.size() <= box.height();
    };
    while (!fits(font) && font.pixelSize() > 6) font.setPixelSize(std::max(6, static_cast<int>(font.pixelSize() * 0.94)));
    const QFontMetricsF m(font);
    const double lineHeight = m.height();
    const double total = lineHeight * lines.size();
    // addText places text by its baseline, hence the added ascent.
    double y = box.top() + (box.height() - total) / 2 + m.ascent();
    if (flags & Qt::AlignTop) y = box.top() + m.ascent();
    QPainterPath path;
    for (const QString& line : lines) {
        const double w = m.horizontalAdvance(line);
        double x = box.left() + (box.width() - w) / 2;
        if (flags & Qt::AlignLeft) x = box.left();
        path.addText(QPointF(x, y), font, line);
        y += lineHeight;
    }
    if (outline.alpha() > 0 && outlineWidth > 0) {
        // The stroke is centred on the glyph edge, so half of the doubled width lies outside; the
        // fill painted afterwards covers the inner half.
        QPen pen(outline, outlineWidth * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    painter.fillPath(path, fill);
}

bool savePng(const QImage& image, const QString& path) {
    // A folder that cannot be created shows up as a failed save below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace vf::resgen
