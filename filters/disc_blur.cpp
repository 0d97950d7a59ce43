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
        std::vector<U32x4> ring(prefixLen * static_cast<size_t>(span));
        auto slot = [&](int y) { return ring.data() + prefixLen * static_cast<size_t>(((y % span) + span) % span); };
        auto addRow = [&](int y) { prefixRow(decoded.row(std::clamp(y, 0, h - 1)), w, radius, slot(y)); };
        std::vector<U32x4> acc(static_cast<size_t>(w));
        std::vector<uint16_t> blurred(static_cast<size_t>(w) * 4);
        for (int y = y0 - radius; y < y0 + radius; ++y) addRow(y);
        for (int y = y0; y < y1; ++y) {
            addRow(y + radius);
            // The first run initialises the sums; the others add to them.
            const U32x4* first = slot(y - radius) + radius;
            const int hw0 = halfWidth[0];
            for (int x = 0; x < w; ++x) acc[static_cast<size_t>(x)] = first[x + hw0 + 1] - first[x - hw0];
            for (int k = 1; k < span; ++k) {
                const U32x4* p = slot(y - radius + k) + radius;
                const int hw = halfWidth[static_cast<size_t>(k)];
                for (int x = 0; x < w; ++x) acc[static_cast<size_t>(x)] += p[x + hw + 1] - p[x - hw];
            }
            for (int x = 0; x < w; ++x) storeScaled16(blurred.data() + 4 * x, acc[static_cast<size_t>(x)], scale);
            encodeRow(blurred.data(), rows[y], w);
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
