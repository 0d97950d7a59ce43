#pragma once
// A picture in linear light: 16-bit premultiplied B, G, R, A per pixel (alpha 0..65535), the
// working form of the effect filters' neighbourhood kernels.
#include <QImage>

#include <cstdint>
#include "filters/buffer_pool.h"

namespace vf::filters {

struct LinearImage {
    int width = 0;
    int height = 0;
    PooledArray<uint16_t> samples;  // width * height * 4, uninitialised until written

    LinearImage() = default;
    LinearImage(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w) * h * 4) {}
    uint16_t* row(int y) { return samples.data() + static_cast<size_t>(y) * width * 4; }
    const uint16_t* row(int y) const { return samples.data() + static_cast<size_t>(y) * width * 4; }
};

// One row of a frame (premultiplied 8-bit BGRA) decoded to linear 16-bit.
void decodeRow(const uint8_t* in, uint16_t* out, int width);
// One row of linear 16-bit encoded to premultiplied 8-bit BGRA.
void encodeRow(const uint16_t* in, uint8_t* out, int width);

LinearImage decodeFrame(const QImage& frame);  // frame in the shared frame format
QImage encodeFrame(const LinearImage& image);

}  // namespace vf::filters
