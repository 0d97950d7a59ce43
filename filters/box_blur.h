#pragma once
// Box filters on linear 16-bit pictures with running sums: the cost per pixel does not depend
// on the radius. Edges are extended (the nearest edge pixel repeats), so a blurred frame keeps
// its size and its borders keep their brightness. Three boxes in a row approximate a Gaussian.
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

#include "filters/linear_image.h"

namespace vf::filters {

// Box of half-width radius along one row of width pixels; in and out must differ.
void boxRow(const uint16_t* in, uint16_t* out, int width, int radius);

// Half-widths of the three boxes that together approximate a Gaussian of standard deviation sigma.
std::array<int, 3> gaussianBoxRadii(float sigma);

// Decodes a frame to linear light, runs the horizontal boxes on each row, then the vertical
// boxes, and encodes back. Either list may be empty.
QImage boxBlurFrame(const QImage& frame, const std::vector<int>& horizontalRadii,
                    const std::vector<int>& verticalRadii);

// The same in linear light only, for kernels that combine the blur with the original.
LinearImage boxBlurLinear(const LinearImage& image, const std::vector<int>& horizontalRadii,
                          const std::vector<int>& verticalRadii);

}  // namespace vf::filters
