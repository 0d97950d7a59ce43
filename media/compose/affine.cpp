/*
 * Builds, recognises and blends the affine matrices that place frames. pixelExactMap passes the
 * six entries through two rounding helpers and accepts only matrices that move whole pixels, which
 * lets a caller copy pixels instead of resampling them.
 */
#include "media/compose/affine.h"

#include <cmath>

namespace vf::compose {

namespace {

// Tighter than the shift tolerance because errors in these entries are multiplied by coordinates:
// 1e-9 across 1920 pixels is already about 2e-6 of a pixel.
constexpr double kEntryTolerance = 1e-9;
constexpr double kShiftTolerance = 1e-6;

std::optional<int> nearUnit(double v) {
    const double r = std::round(v);
    if (std::abs(v - r) > kEntryTolerance || std::abs(r) > 1.0) return std::nullopt;
    return int(r);
}

std::optional<int> nearWhole(double v) {
    const double r = std::round(v);
    if (std::abs(v - r) > kShiftTolerance) return std::nullopt;
    return int(r);
}

}  // namespace

QTransform affine(double a, double b, double c, double d, double tx, double ty) {
    return QTransform(a, b, c, d, tx, ty);
}

QTransform rotation(double radians) {
    double c = std::cos(radians);
    double s = std::sin(radians);
    // Snap the quarter turns so that composing them stays exact.
    if (std::abs(c) < 1e-12) c = 0.0;
    // sin(pi) comes out near 1.2e-16; left in, it would grow with each further multiplication.
    if (std::abs(s) < 1e-12) s = 0.0;
    return QTransform(c, s, -s, c, 0.0, 0.0);
}

std::optional<PixelExactMap> pixelExactMap(const QTransform& t) {
    const auto a = nearUnit(t.m11()), b = nearUnit(t.m12()), c = nearUnit(t.m21()), d = nearUnit(t.m22());
    const auto tx = nearWhole(t.dx()), ty = nearWhole(t.dy());
    if (!a || !b || !c || !d || !tx || !ty) return std::nullopt;
    // A signed permutation: exactly one non-zero entry in each row and each column.
    const bool straight = *a != 0 && *d != 0 && *b == 0 && *c == 0;
    const bool turned = *a == 0 && *d == 0 && *b != 0 && *c != 0;
    // Entries that are each -1, 0 or 1 are not enough: the shear (1, 0, 1, 1) gets this far and is
    // neither form.
    if (!straight && !turned) return std::nullopt;
    return PixelExactMap{*a, *b, *c, *d, *tx, *ty};
}

// Entries are blended, not angles: halfway from no turn to a half turn, 1 + (-1 - 1) * 0.5 = 0
// collapses the picture to a point. f is not clamped.
QTransform interpolate(const QTransform& from, const QTransform& to, double f) {
    auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return QTransform(mix(from.m11(), to.m11()), mix(from.m12(), to.m12()), mix(from.m21(), to.m21()),
                      mix(from.m22(), to.m22()), mix(from.dx(), to.dx()), mix(from.dy(), to.dy()));
}

// A determinant of exactly zero, a collapsed picture, does not count as mirrored.
bool isReflection(const QTransform& t) {
    return t.m11() * t.m22() - t.m12() * t.m21() < 0.0;
}

}  // namespace vf::compose
