#pragma once
// How a movie's video track is turned, read from its preferred transform. One copy of the
// rule for every render that needs it.
#include <cstdint>

#include <QSize>

#include "media/affine_transform.h"

namespace vf::media {

// The orientation code of a video track:
//   0 quarter turn, displayed tall (translation (natural height, 0)) — also the fallback,
//   1 quarter turn the other way (translation (0, natural width)),
//   2 half turn (translation (natural width, natural height)),
//   3 not turned (no translation).
// Only the translation of the transform is read, compared exactly with the natural size.
enum : uint8_t { kOrientationQuarterTall = 0, kOrientationQuarterOther = 1, kOrientationHalf = 2, kOrientationUp = 3 };
uint8_t videoOrientationCode(QSize naturalSize, const AffineTransform& preferredTransform);

// A track is quarter-turned when a = d = 0 and (b, c) is (1, -1) or (-1, 1); its frames
// are then shown with width and height swapped.
bool isQuarterTurned(const AffineTransform& preferredTransform);

// The size of a frame of `naturalSize` once shown through `preferredTransform`.
QSize displaySize(QSize naturalSize, const AffineTransform& preferredTransform);

}  // namespace vf::media
