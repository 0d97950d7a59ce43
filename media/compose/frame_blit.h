#pragma once
// Draws one stored video frame into an output frame through an affine transform.
#include <QImage>
#include <QTransform>

#include "media/compose/affine.h"

namespace vf::compose {

// `source` is an opaque video frame (alpha 255 everywhere); `target` any picture.
// Draws `source` into `target` (both Format_ARGB32_Premultiplied) with the transform `t`
// (stored-frame pixels to target pixels, top-left and y-down) and the opacity, blending over
// what is already there. Quarter turns, mirrors and whole-pixel shifts copy pixels exactly;
// any other transform samples bilinearly.
void drawTransformedFrame(QImage& target, const QImage& source, const QTransform& t, double opacity);

// Writes the pixels of the opaque `source` that the pixel-exact map `m` puts inside `target`
// straight into it (no blending, no resampling). Returns false when they do not cover all of
// `target` (the rest is left as it was).
bool copyExactly(QImage& target, const QImage& source, const PixelExactMap& m);

// The rectangle of the target that a stored frame of `size` covers under `m`.
QRect exactMappedRect(QSize size, const PixelExactMap& m);

// The picture `source` turned by a pixel-exact transform's linear part and moved to the
// origin (a quarter-turned frame comes back with width and height swapped).
QImage turnedExactly(const QImage& source, int a, int b, int c, int d);

}  // namespace vf::compose
