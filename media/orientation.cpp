/*
 * Works out how a track's stored frames are drawn upright, and separately names its turn with a
 * small code. The upright size is measured from the final transform, after any fallback to
 * identity, so the two agree.
 */
#include "media/orientation.h"

#include <cmath>

#include "media/asset.h"

namespace vf::media {

UprightFrame uprightFrame(QSize naturalSize, const AffineTransform& preferredTransform) {
    UprightFrame upright;
    upright.transform = normalizedTrackTransform(preferredTransform, naturalSize);
    const AffineTransform& t = upright.transform;
    const double determinant = t.a * t.d - t.b * t.c;
    // A matrix that flattens the picture (a damaged file) would leave nothing to show: the
    // frames are shown as stored instead.
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-6) upright.transform = AffineTransform::identity();
    const QRectF shown = upright.transform.mapRect(QRectF(QPointF(0, 0), QSizeF(naturalSize)));
    // Rounding absorbs floating-point error: a side of 1079.9999 becomes 1080.
    upright.size = QSize(int(std::lround(shown.width())), int(std::lround(shown.height())));
    return upright;
}

UprightFrame uprightFrame(const AssetTrack& videoTrack) {
    return uprightFrame(videoTrack.naturalSize(), videoTrack.preferredTransform());
}

uint8_t videoOrientationCode(QSize naturalSize, const AffineTransform& t) {
    const double w = naturalSize.width(), h = naturalSize.height();
    // For a 1920x1080 track, (1920, 1080) is the half turn and (0, 1920) the other quarter turn;
    // (1080, 0) matches no test and reaches the fallback.
    if (t.tx == w && t.ty == h) return kOrientationHalf;
    if (t.tx == 0 && t.ty == 0) return kOrientationUp;
    if (t.tx == 0 && t.ty == w) return kOrientationQuarterOther;
    return kOrientationQuarterTall;
}

}  // namespace vf::media
