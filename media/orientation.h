#pragma once
// How a movie's video track is turned, read from its preferred transform. One copy of the
// rule for every render that needs it.
#include <cstdint>

#include <QSize>

#include "media/affine_transform.h"

namespace vf::media {

class AssetTrack;

// The upright picture of a video track: what every render and preview draws from the
// track's stored frames. Stored frames reach compositors at the track's natural size, in
// square pixels (a frame with non-square pixels is stretched to it on decoding), so the
// transform maps a point of a frame of that size; it is the preferred transform with its
// rotation/reflection part kept as it is (quarter turns either way, half turn, mirrors and
// mirrored quarter turns alike) and its translation set so the turned frame's corner lies
// at (0, 0). `size` is the turned frame's size (its bounding box, rounded to pixels). A
// matrix that flattens the picture (a damaged file) counts as no turn.
// The largest picture a track is drawn at (8192 x 8192, past any camera's; a GIF canvas is
// bounded at a quarter of it), and its longest side.
inline constexpr int64_t kMaxPicturePixels = int64_t(8192) * 8192;
inline constexpr int kMaxPictureSide = 16384;

struct UprightFrame {
    QSize size;
    AffineTransform transform;

    // True when the stored frame's width becomes the upright frame's height (any quarter
    // turn, mirrored or not): a picture wanted at an upright size is decoded at that size
    // with its sides swapped.
    bool swapsSides() const { return transform.a == 0 && transform.d == 0; }
};
UprightFrame uprightFrame(QSize naturalSize, const AffineTransform& preferredTransform);
UprightFrame uprightFrame(const AssetTrack& videoTrack);

// The orientation code of a video track:
//   0 quarter turn, displayed tall (translation (natural height, 0)) — also the fallback,
//   1 quarter turn the other way (translation (0, natural width)),
//   2 half turn (translation (natural width, natural height)),
//   3 not turned (no translation).
// Only the translation of the transform is read, compared exactly with the natural size.
// A code names no mirror: draw with uprightFrame(), not with the code.
enum : uint8_t { kOrientationQuarterTall = 0, kOrientationQuarterOther = 1, kOrientationHalf = 2, kOrientationUp = 3 };
uint8_t videoOrientationCode(QSize naturalSize, const AffineTransform& preferredTransform);

}  // namespace vf::media
