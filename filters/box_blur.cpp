#include "filters/box_blur.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "filters/parallel.h"
#include "filters/simd.h"

namespace vf::filters {

void boxRow(const uint16_t* in, uint16_t* out, int width, int radius) {
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    const int last = width - 1;
    U32x4 sum = loadPixel16(in) * static_cast<uint32_t>(radius + 1);
    for (int k = 1; k <= radius; ++k) sum += loadPixel16(in + 4 * std::min(k, last));
    for (int x = 0; x < width; ++x) {
        storeScaled16(out + 4 * x, sum, scale);
        // Unsigned wrap-around in (added - removed) cancels out in the sum.
        sum += loadPixel16(in + 4 * std::min(x + radius + 1, last)) - loadPixel16(in + 4 * std::max(x - radius, 0));
    }
}

void boxColumns(const LinearImage& src, LinearImage& dst, int radius, int y0, int y1) {
    const size_t n = static_cast<size_t>(src.width) * 4;
    const int last = src.height - 1;
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    std::vector<uint32_t> sum(n, 0);
    for (int k = -radius; k <= radius; ++k) {
        const uint16_t* r = src.row(std::clamp(y0 + k, 0, last));
        for (size_t i = 0; i < n; ++i) sum[i] += r[i];
    }
    for (int y = y0; y < y1; ++y) {
        uint16_t* o = dst.row(y);
        for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint16_t>(static_cast<float>(sum[i]) * scale + 0.5f);
        const uint16_t* add = src.row(std::min(y + radius + 1, last));
        const uint16_t* sub = src.row(std::max(y - radius, 0));
        for (size_t i = 0; i < n; ++i) sum[i] += static_cast<uint32_t>(add[i]) - sub[i];
    }
}

std::array<int, 3> gaussianBoxRadii(float sigma) {
    // Three boxes of widths wl, wl or wu (wu = wl + 2, both odd) whose variances add up to sigma².
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double m = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int smallBoxes = std::clamp(static_cast<int>(std::lround(m)), 0, 3);
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) radii[static_cast<size_t>(i)] = ((i < smallBoxes ? wl : wu) - 1) / 2;
    return radii;
}

namespace {

// Runs a list of row boxes over one row held in a and returns the buffer holding the result.
uint16_t* runRowBoxes(uint16_t* a, uint16_t* b, int width, const std::vector<int>& radii) {
    for (int r : radii) {
        if (r <= 0) continue;
        boxRow(a, b, width, r);
        std::swap(a, b);
    }
    return a;
}

void runColumnBoxes(LinearImage& image, const std::vector<int>& radii) {
    LinearImage scratch(image.width, image.height);
    for (int r : radii) {
        if (r <= 0) continue;
        parallelFor(image.height, [&](int y0, int y1) { boxColumns(image, scratch, r, y0, y1); }, 32);
        std::swap(image.samples, scratch.samples);
    }
}

}  // namespace

LinearImage boxBlurLinear(const LinearImage& image, const std::vector<int>& horizontalRadii,
                          const std::vector<int>& verticalRadii) {
    LinearImage out(image.width, image.height);
    const size_t n = static_cast<size_t>(image.width) * 4;
    parallelFor(image.height, [&](int y0, int y1) {
        std::vector<uint16_t> a(n), b(n);
        for (int y = y0; y < y1; ++y) {
            std::copy_n(image.row(y), n, a.data());
            const uint16_t* result = runRowBoxes(a.data(), b.data(), image.width, horizontalRadii);
            std::copy_n(result, n, out.row(y));
        }
    });
    runColumnBoxes(out, verticalRadii);
    return out;
}

QImage boxBlurFrame(const QImage& frame, const std::vector<int>& horizontalRadii,
                    const std::vector<int>& verticalRadii) {
    LinearImage work(frame.width(), frame.height());
    const size_t n = static_cast<size_t>(frame.width()) * 4;
    parallelFor(frame.height(), [&](int y0, int y1) {
        std::vector<uint16_t> a(n), b(n);
        for (int y = y0; y < y1; ++y) {
            decodeRow(frame.constScanLine(y), a.data(), frame.width());
            const uint16_t* result = runRowBoxes(a.data(), b.data(), frame.width(), horizontalRadii);
            std::copy_n(result, n, work.row(y));
        }
    });
    runColumnBoxes(work, verticalRadii);
    return encodeFrame(work);
}

}  // namespace vf::filters
