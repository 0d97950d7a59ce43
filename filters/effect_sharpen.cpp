// Luminance sharpening and noise reduction: both compare a pixel with a blurred copy of its
// neighbourhood in linear light.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/box_blur.h"
#include "filters/buffer_pool.h"
#include "filters/effect_kernels.h"
#include "filters/linear_image.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/simd.h"

namespace vf::filters {

namespace {

float luminance(const uint16_t* px) { return 0.2126f * px[2] + 0.7152f * px[1] + 0.0722f * px[0]; }

// Separable Gaussian blur of a float plane, edges extended.
PooledArray<float> gaussianPlane(const PooledArray<float>& plane, int w, int h, float sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.f * sigma)));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
        total += kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5f * static_cast<float>(i * i) / (sigma * sigma));
    }
    for (auto& k : kernel) k /= total;

    PooledArray<float> across(plane.size());
    parallelFor(h, [&](int y0, int y1) {
        std::vector<float> padded(static_cast<size_t>(w + 2 * radius));
        for (int y = y0; y < y1; ++y) {
            const float* row = plane.data() + static_cast<size_t>(y) * w;
            for (int i = 0; i < w + 2 * radius; ++i) padded[static_cast<size_t>(i)] = row[std::clamp(i - radius, 0, w - 1)];
            float* out = across.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = 0; k <= 2 * radius; ++k) s += kernel[static_cast<size_t>(k)] * padded[static_cast<size_t>(x + k)];
                out[x] = s;
            }
        }
    }, 16);
    PooledArray<float> result(plane.size());
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* out = result.data() + static_cast<size_t>(y) * w;
            std::fill(out, out + w, 0.f);
            for (int k = -radius; k <= radius; ++k) {
                const float* row = across.data() + static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w;
                const float weight = kernel[static_cast<size_t>(k + radius)];
                for (int x = 0; x < w; ++x) out[x] += weight * row[x];
            }
        }
    }, 16);
    return result;
}

uint16_t clampSample(float v, uint16_t alpha) {
    return static_cast<uint16_t>(std::clamp(v + 0.5f, 0.f, static_cast<float>(alpha)));
}

}  // namespace

QImage sharpenLuminance(const QImage& frame, float sharpness, float sigma) {
    LinearImage image = decodeFrame(frame);
    const int w = image.width;
    const int h = image.height;
    PooledArray<float> lum(static_cast<size_t>(w) * h);
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint16_t* row = image.row(y);
            for (int x = 0; x < w; ++x) lum[static_cast<size_t>(y) * w + x] = luminance(row + 4 * x);
        }
    }, 16);
    const PooledArray<float> blurred = gaussianPlane(lum, w, h, sigma);
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint16_t* row = image.row(y);
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const float delta = sharpness * (lum[i] - blurred[i]);
                uint16_t* px = row + 4 * x;
                for (int c = 0; c < 3; ++c) px[c] = clampSample(px[c] + delta, px[3]);
            }
        }
    }, 16);
    return encodeFrame(image);
}

QImage reduceNoise(const QImage& frame, float noiseLevel, float sharpness) {
    const int w = frame.width();
    const int h = frame.height();
    const float low = noiseLevel * 65535.f;
    const float high = 2.f * low;
    QImage out = newPooledFrame(w, h);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        // The 3 x 3 mean streams row by row beside the decoded row it is compared with.
        DecodedRows boxedAcross(frame, {1}, 4);
        ColumnBoxRows smoothed(boxedAcross, h, 1, 1);
        smoothed.start(y0);
        std::vector<uint16_t> row(static_cast<size_t>(w) * 4);
        for (int y = y0; y < y1; ++y) {
            decodeRow(frame.constScanLine(y), row.data(), w);
            const uint16_t* srow = smoothed.row(y);
            for (int x = 0; x < w; ++x) {
                uint16_t* px = row.data() + 4 * x;
                const uint16_t* s = srow + 4 * x;
                const float change = std::abs(luminance(px) - luminance(s));
                // 0 keeps the smoothed value (noise), 1 the sharpened one (an edge), blended between.
                float t = std::clamp((change - low) / (high - low), 0.f, 1.f);
                t = t * t * (3.f - 2.f * t);
                const float keep = t * (1.f + sharpness);
                // B, G, R together; alpha stays.
                const F32x4 original = __builtin_convertvector(loadPixel16(px), F32x4);
                const F32x4 smooth = __builtin_convertvector(loadPixel16(s), F32x4);
                F32x4 v = smooth + (original - smooth) * keep + 0.5f;
                const float alpha = original[3];
                v = v < 0.f ? F32x4{0, 0, 0, 0} : v;
                v = v > alpha ? F32x4{alpha, alpha, alpha, alpha} : v;
                v[3] = alpha;
                const U16x4 result = __builtin_convertvector(__builtin_convertvector(v, I32x4), U16x4);
                std::memcpy(px, &result, sizeof result);
            }
            encodeRow(row.data(), rows[y], w);
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
