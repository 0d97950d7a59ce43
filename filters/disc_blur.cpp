#include "filters/disc_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/box_blur.h"
#include "filters/buffer_pool.h"
#include "filters/linear_image.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/simd.h"

namespace vf::filters {

namespace {

// Prefix sums of one edge-extended row: entry i is the sum of pixels x < i - pad.
void prefixRow(const uint16_t* row, int width, int pad, U32x4* prefix) {
    U32x4 sum{0, 0, 0, 0};
    prefix[0] = sum;
    for (int i = 0; i < width + 2 * pad; ++i) {
        sum += loadPixel16(row + 4 * std::clamp(i - pad, 0, width - 1));
        prefix[i + 1] = sum;
    }
}

// acc[i] = high[i] - low[i], and acc[i] += high[i] - low[i]: one run of the disc, as the
// difference of two prefix sums, over a whole row of samples.
VF_WIDE_LOOP void setRun(uint32_t* acc, const uint32_t* high, const uint32_t* low, size_t n) {
    for (size_t i = 0; i < n; ++i) acc[i] = high[i] - low[i];
}

VF_WIDE_LOOP void addRun(uint32_t* acc, const uint32_t* high, const uint32_t* low, size_t n) {
    for (size_t i = 0; i < n; ++i) acc[i] += high[i] - low[i];
}

}  // namespace

QImage discBlurFrame(const QImage& frame, int radius) {
    const int w = frame.width();
    const int h = frame.height();
    const int span = 2 * radius + 1;
    // The disc as one horizontal run per row offset: half-width of the run at dy.
    std::vector<int> halfWidth(static_cast<size_t>(span));
    int area = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int hw = static_cast<int>(std::floor(std::sqrt(static_cast<double>(radius * radius - dy * dy)) + 0.5));
        halfWidth[static_cast<size_t>(dy + radius)] = hw;
        area += 2 * hw + 1;
    }
    const float scale = 1.f / static_cast<float>(area);
    const size_t prefixLen = static_cast<size_t>(w + 2 * radius + 1);
    QImage out = newPooledFrame(w, h);
    const WritableRows rows(out);

    parallelFor(h, [&](int y0, int y1) {
        // A ring of prefix-summed rows: each source row is decoded and summed once per band.
        DecodedRows decoded(frame, {}, 1);
        decoded.start(std::max(0, y0 - radius));
        PooledArray<U32x4> ring(prefixLen * static_cast<size_t>(span));  // every slot is written before it is read
        auto slot = [&](int y) { return ring.data() + prefixLen * static_cast<size_t>(((y % span) + span) % span); };
        auto addRow = [&](int y) { prefixRow(decoded.row(std::clamp(y, 0, h - 1)), w, radius, slot(y)); };
        const size_t samples = static_cast<size_t>(w) * 4;
        std::vector<uint32_t> acc(samples);
        std::vector<uint16_t> blurred(samples);
        for (int y = y0 - radius; y < y0 + radius; ++y) addRow(y);
        for (int y = y0; y < y1; ++y) {
            addRow(y + radius);
            // The run of each row offset: prefix at x + hw + 1 minus prefix at x - hw.
            for (int k = 0; k < span; ++k) {
                const uint32_t* p = reinterpret_cast<const uint32_t*>(slot(y - radius + k) + radius);
                const int hw = halfWidth[static_cast<size_t>(k)];
                (k == 0 ? setRun : addRun)(acc.data(), p + 4 * (hw + 1), p - 4 * hw, samples);
            }
            scaleSums(acc.data(), blurred.data(), samples, scale);
            encodeRow(blurred.data(), rows[y], w);
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
