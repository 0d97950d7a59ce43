#pragma once
// A 2-D affine transform (a, b, c, d, tx, ty) mapping a point (x, y) to
// (a·x + c·y + tx, b·x + d·y + ty): the convention of movie track matrices, and of
// QTransform (m11 = a, m12 = b, m21 = c, m22 = d, dx = tx, dy = ty).
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace vf::media {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise in y-up coordinates, i.e. clockwise on a y-down picture for angle > 0.
    static AffineTransform makeRotation(double radians);

    // `first` applied, then `second`.
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& second);
    // A rotation / scale / translation applied BEFORE this transform (the usual "prepend"
    // builders: rotated(θ) maps a point by the rotation first, then by *this).
    AffineTransform rotated(double radians) const { return concat(makeRotation(radians), *this); }
    AffineTransform scaled(double sx, double sy) const { return concat(makeScale(sx, sy), *this); }
    AffineTransform translated(double x, double y) const { return concat(makeTranslation(x, y), *this); }
    AffineTransform inverted() const;  // identity when not invertible

    QPointF map(const QPointF& p) const { return {a * p.x() + c * p.y() + tx, b * p.x() + d * p.y() + ty}; }
    QRectF mapRect(const QRectF& r) const { return toQTransform().mapRect(r); }
    QTransform toQTransform() const { return QTransform(a, b, c, d, tx, ty); }
    static AffineTransform fromQTransform(const QTransform& t) {
        return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    }

    bool isIdentity() const { return *this == AffineTransform{}; }
    // Only quarter turns and mirrors (entries 0 or ±1), so pixels map to pixels.
    bool isAxisAligned() const;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// The transform a movie track carries to show its stored frames upright: the rotation or
// reflection part of `matrix` (entries snapped to 0/±1 when they are within rounding of
// them), with the translation that places the turned frame of `storedSize` at (0, 0).
// A quarter-turned 1920x1080 track gives (0, 1, -1, 0, 1080, 0) whatever translation the
// file wrote. Only quarter turns and mirrors are kept: a matrix that scales, shears or turns
// by another angle (a file can claim a scale of 32767, which would ask for pictures of
// millions of pixels a side) gives the identity.
AffineTransform normalizedTrackTransform(const AffineTransform& matrix, QSize storedSize);

// True when `matrix`, its entries snapped as above, is a quarter turn or mirror (the identity
// included): the matrices normalizedTrackTransform keeps.
bool isTurnOrMirror(const AffineTransform& matrix);

// The display matrix of FFmpeg (3x3, 16.16 fixed point, last column 2.30) to and from the
// transform. The two use the same point convention, so the mapping is entry by entry.
AffineTransform transformFromDisplayMatrix(const int32_t matrix[9]);
void displayMatrixFromTransform(const AffineTransform& t, int32_t matrix[9]);

}  // namespace vf::media
