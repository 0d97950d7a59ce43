#pragma once
// Draws one stored video frame into an output frame through an affine transform.
#include <QImage>
#include <QTransform>

namespace vf::compose {

// Draws `source` into `target` (both Format_ARGB32_Premultiplied) with the transform `t`
// (stored-frame pixels to target pixels, top-left and y-down) and the opacity, blending over
// what is already there. Quarter turns, mirrors and whole-pixel shifts copy pixels exactly;
// any other transform samples bilinearly.
void drawTransformedFrame(QImage& target, const QImage& source, const QTransform& t, double opacity);

// The picture `source` turned by a pixel-exact transform's linear part and moved to the
// origin (a quarter-turned frame comes back with width and height swapped).
QImage turnedExactly(const QImage& source, int a, int b, int c, int d);

}  // namespace vf::compose
