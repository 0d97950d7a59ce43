#pragma once
// Affine transforms of frames. A transform maps a point (x, y) of a stored frame, in a
// top-left, y-down frame of reference, to (a*x + c*y + tx, b*x + d*y + ty): QTransform's
// (m11, m12, m21, m22, dx, dy) are (a, b, c, d, tx, ty). Composition order: `first * then`.
#include <QTransform>

#include <optional>

namespace vf::compose {

// Builds the transform (a, b, c, d, tx, ty).
QTransform affine(double a, double b, double c, double d, double tx, double ty);

// The rotation by `radians` (positive turns +x toward +y), exact for multiples of a quarter turn.
QTransform rotation(double radians);

// A transform that moves whole pixels without resampling: its 2x2 part is a signed permutation
// (a quarter turn, half turn, mirror, or none) and its translation is a whole number of pixels.
struct PixelExactMap {
    int a, b, c, d;  // each -1, 0 or 1
    int tx, ty;
};

// Recognises a pixel-exact transform, tolerating the rounding noise of trigonometry
// (cos(pi/2) is 6e-17, not 0).
std::optional<PixelExactMap> pixelExactMap(const QTransform& t);

// Element-wise linear interpolation from `from` (f = 0) to `to` (f = 1).
QTransform interpolate(const QTransform& from, const QTransform& to, double f);

// True when the transform mirrors the picture (negative determinant).
bool isReflection(const QTransform& t);

}  // namespace vf::compose
