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

// out[i] += weight * in[i].
VF_WIDE_LOOP void addScaled(float* out, const float* in, float weight, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] += weight * in[i];
}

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
            // Tap by tap over the whole row (the same sums in the same order as pixel by pixel).
            std::fill(out, out + w, 0.f);
            for (int k = 0; k <= 2 * radius; ++k) addScaled(out, padded.data() + k, kernel[static_cast<size_t>(k)], static_cast<size_t>(w));
        }
    }, 16);
    PooledArray<float> result(plane.size());
    parallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* out = result.data() + static_cast<size_t>(y) * w;
            std::fill(out, out + w, 0.f);
            for (int k = -radius; k <= radius; ++k) {
                const float* row = across.data() + static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w;
                addScaled(out, row, kernel[static_cast<size_t>(k + radius)], static_cast<size_t>(w));
            }
        }
    }, 16);
    return result;
}

// How much of each pixel's own detail to keep against its smoothed value: 0 for a luminance
// change from the smoothed value below low (noise), gain from high up (an edge), smoothly between.
// Two passes over the row, apart from the blend, so that each runs across eight pixels at once
// (the vectoriser gives up on the clamp in a loop that also reads the pixels).
VF_WIDE_LOOP void edgeWeights(const uint16_t* __restrict original, const uint16_t* __restrict smooth,
                              float* __restrict keep, size_t width, float low, float high, float gain) {
    for (size_t x = 0; x < width; ++x) {
        const uint16_t* p = original + 4 * x;
        const uint16_t* s = smooth + 4 * x;
        const float change = std::fabs((0.2126f * p[2] + 0.7152f * p[1] + 0.0722f * p[0]) -
                                       (0.2126f * s[2] + 0.7152f * s[1] + 0.0722f * s[0]));
        keep[x] = (change - low) / (high - low);
    }
    for (size_t x = 0; x < width; ++x) {
        float t = keep[x] > 0.f ? keep[x] : 0.f;
        t = t < 1.f ? t : 1.f;
        const float eased = t * t * (3.f - 2.f * t);
        keep[x] = eased * gain;
    }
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
        std::vector<float> keep(static_cast<size_t>(w));
        for (int y = y0; y < y1; ++y) {
            decodeRow(frame.constScanLine(y), row.data(), w);
            const uint16_t* srow = smoothed.row(y);
            edgeWeights(row.data(), srow, keep.data(), static_cast<size_t>(w), low, high, 1.f + sharpness);
            for (int x = 0; x < w; ++x) {
                uint16_t* px = row.data() + 4 * x;
                // B, G, R together; alpha stays.
                const F32x4 original = __builtin_convertvector(loadPixel16(px), F32x4);
                const F32x4 smooth = __builtin_convertvector(loadPixel16(srow + 4 * x), F32x4);
                F32x4 v = smooth + (original - smooth) * keep[static_cast<size_t>(x)] + 0.5f;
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
