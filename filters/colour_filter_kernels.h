#pragma once
// Kernels of the main editor's colour filters. Unlike the effects they work on the 8-bit
// values directly (no linearisation), sample with the edge clamped, and round to 8 bits on
// output, as a GPU image pipeline does with 8-bit frames.
#include <QImage>

#include <array>
#include <functional>
#include <memory>

#include "filters/warp.h"

namespace vf::filters {

// Luminance weights of the colour filters.
inline constexpr std::array<float, 3> kPipelineLuma{0.2125f, 0.7154f, 0.0721f};  // R, G, B

QImage greyscale(const QImage& frame);

// Each pixel becomes colourOf(L), L the luminance in 0..1; colourOf gives R, G, B in 0..1.
QImage mapLuminance(const QImage& frame, const std::function<std::array<float, 3>(float)>& colourOf);

// out = M · (R, G, B) per pixel; alpha unchanged. Rows are the output R, G, B.
using Matrix3 = std::array<std::array<double, 3>, 3>;
QImage colourMatrix(const QImage& frame, const Matrix3& m);

// The matrix that turns the hue by degrees in YIQ space, keeping luma and chroma.
Matrix3 hueRotationMatrix(double degrees);

QImage toon(const QImage& frame, float threshold, float levels);
QImage gaussianTwoPass(const QImage& frame, int sampleRadius, double sigma);
QImage emboss(const QImage& frame, float intensity);
// Pinch distortion; made once per filter, as it keeps the taps of the last frame size.
std::shared_ptr<const CachedWarp> makePinch(float radius, float scale, std::array<float, 2> centre);
QImage stretch(const QImage& frame, std::array<float, 2> centre);

}  // namespace vf::filters
