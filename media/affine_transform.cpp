/*
 * Builds, combines and inverts 2D affine transforms, and converts them to and from the 3x3
 * fixed-point display matrices of video tracks. Points act as row vectors: x' = a*x + c*y + tx and
 * y' = b*x + d*y + ty. Track matrices are snapped to exact 0 and ±1 before the axis-alignment
 * test, because that test compares exactly.
 */
#include "media/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace vf::media {
namespace {

// Fixed-point matrices and sin/cos leave entries a hair away from 0 and ±1.
double snapUnit(double v) {
    for (double target : {0.0, 1.0, -1.0}) {
        if (std::abs(v - target) < 1e-4) return target;
    }
    return v;
}

}  // namespace

AffineTransform AffineTransform::makeRotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

// Applies t1 first, then t2; swapping the arguments generally changes the result.
AffineTransform AffineTransform::concat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    // A matrix that cannot be inverted yields the identity, so callers get no sign of failure.
    if (det == 0 || !std::isfinite(det)) return identity();
    const AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    // The old translation goes through the inverted matrix and is negated: scale 2 with tx 10
    // becomes scale 0.5 with tx -5.
    return {r.a, r.b, r.c, r.d, -(tx * r.a + ty * r.c), -(tx * r.b + ty * r.d)};
}

bool AffineTransform::isAxisAligned() const {
    const auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
    // Either a and d are non-zero with b and c zero, or the reverse, which leaves the four quarter
    // turns and their mirrored forms.
    return unit(a) && unit(b) && unit(c) && unit(d) && ((a == 0) == (d == 0)) && ((b == 0) == (c == 0)) &&
           ((a == 0) != (b == 0));
}

bool isTurnOrMirror(const AffineTransform& m) {
    return AffineTransform{snapUnit(m.a), snapUnit(m.b), snapUnit(m.c), snapUnit(m.d), 0, 0}.isAxisAligned();
}

AffineTransform normalizedTrackTransform(const AffineTransform& m, QSize size) {
    // The track's own translation is dropped and worked out anew from the size, so that the turned
    // picture starts at the origin. For 1920x1080 and {0, 1, -1, 0} the corners reach x = -1080,
    // giving tx = 1080 and ty = 0.
    AffineTransform t{snapUnit(m.a), snapUnit(m.b), snapUnit(m.c), snapUnit(m.d), 0, 0};
    if (t.isIdentity() || !t.isAxisAligned()) return AffineTransform::identity();
    const double w = size.width(), h = size.height();
    double minX = 0, minY = 0;
    bool first = true;
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
        const QPointF p = t.map(corner);
        minX = first ? p.x() : std::min(minX, p.x());
        minY = first ? p.y() : std::min(minY, p.y());
        first = false;
    }
    t.tx = minX == 0 ? 0 : -minX;  // never -0
    t.ty = minY == 0 ? 0 : -minY;
    return t;
}

AffineTransform transformFromDisplayMatrix(const int32_t m[9]) {
    constexpr double kOne = 65536.0;
    // Entries 2, 5 and 8, the projective column, are not read.
    return {m[0] / kOne, m[1] / kOne, m[3] / kOne, m[4] / kOne, m[6] / kOne, m[7] / kOne};
}

void displayMatrixFromTransform(const AffineTransform& t, int32_t m[9]) {
    // 16.16 fixed point: 1.0 becomes 65536, and values must lie from -32768 to just under 32768 to
    // fit.
    const auto fixed = [](double v) { return int32_t(std::lround(v * 65536.0)); };
    m[0] = fixed(t.a);
    m[1] = fixed(t.b);
    m[2] = 0;
    m[3] = fixed(t.c);
    m[4] = fixed(t.d);
    m[5] = 0;
    m[6] = fixed(t.tx);
    m[7] = fixed(t.ty);
    // The last entry is 2.30 fixed point, unlike the others, so this is 1.0.
    m[8] = 1 << 30;
}

}  // namespace vf::media
