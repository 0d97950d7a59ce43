#pragma once
// Drawing helpers shared by every generator: a deterministic random source, the app's colours,
// transparent canvases, a few decorative shapes, soft shadows and emoji.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdint>

namespace vf::resgen {

// Same numbers on every machine and compiler (std distributions are not portable).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next();
    double uniform();                        // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint64_t state_;
};

namespace colors {
// The app's accent colour (home title, trim and share labels).
inline QColor accent() { return QColor(178, 2, 142); }
inline QColor ink() { return QColor(44, 44, 52); }
inline QColor violet() { return QColor(108, 43, 217); }
inline QColor coral() { return QColor(255, 94, 98); }
inline QColor orange() { return QColor(255, 159, 67); }
inline QColor sun() { return QColor(254, 202, 87); }
inline QColor mint() { return QColor(29, 209, 161); }
inline QColor sky() { return QColor(84, 160, 255); }
inline QColor pink() { return QColor(255, 120, 190); }
inline QColor cream() { return QColor(255, 248, 236); }
// A bright, friendly set to cycle through.
QColor cheerful(int index);
}  // namespace colors

QColor mix(const QColor& a, const QColor& b, double t);
QColor withAlpha(QColor c, int alpha);

// A transparent ARGB32_Premultiplied canvas.
QImage canvas(int width, int height, QColor fill = Qt::transparent);
// Antialiased painting with smooth scaling.
void prepare(QPainter& painter);

QPainterPath starPath(QPointF centre, double outer, double inner, int points, double rotationDeg = -90);
QPainterPath heartPath(const QRectF& box);
QPainterPath cloudPath(const QRectF& box);
QPainterPath scallopPath(QPointF centre, double radius, int bumps, double depth);
QPainterPath bubblePath(const QRectF& body, QPointF tailTip, double tailWidth, double corner);
QPainterPath sparklePath(QPointF centre, double radius, double waist = 0.18);

// Gaussian-like blur (three box passes) of a premultiplied image.
QImage blurred(const QImage& image, int radius);
// Draws the path's soft shadow then nothing else; call before filling the path.
void dropShadow(QPainter& painter, const QPainterPath& path, const QColor& color, QPointF offset, int blur);
// Fills the path with a soft outer glow.
void glow(QPainter& painter, const QPainterPath& path, const QColor& color, int blur);

// Draws one emoji in colour, fitted into the box.
void drawEmoji(QPainter& painter, const QString& emoji, const QRectF& box);
// Draws text fitted (shrunk if needed) to the box width with an optional outline.
void drawFittedText(QPainter& painter, const QString& text, QFont font, const QRectF& box, const QBrush& fill,
                    const QColor& outline = Qt::transparent, double outlineWidth = 0, int flags = Qt::AlignCenter);

// Writes a PNG, creating folders as needed. Returns false and prints why on failure.
bool savePng(const QImage& image, const QString& path);

}  // namespace vf::resgen
