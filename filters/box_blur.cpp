#include "filters/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <utility>

#include "filters/buffer_pool.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/simd.h"

namespace vf::filters {

VF_WIDE_LOOP void scaleSums(const uint32_t* sum, uint16_t* out, size_t n, float scale) {
    // Through int32 (the sums stay below 2^31): the conversions then vectorise.
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(sum[i])) * scale + 0.5f));
    }
}

VF_WIDE_LOOP void slideSums(uint32_t* sum, const uint16_t* add, const uint16_t* remove, size_t n) {
    // Unsigned wrap-around in (added - removed) cancels out in the sum.
    for (size_t i = 0; i < n; ++i) sum[i] += static_cast<uint32_t>(add[i]) - remove[i];
}

VF_WIDE_LOOP void scaleAndSlideSums(uint32_t* sum, uint16_t* out, const uint16_t* add, const uint16_t* remove,
                                    size_t n, float scale) {
    // scaleSums then slideSums in one pass: the sums are read and written once per row.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = sum[i];
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(s)) * scale + 0.5f));
        sum[i] = s + (static_cast<uint32_t>(add[i]) - remove[i]);
    }
}

VF_WIDE_LOOP void addToSums(uint32_t* sum, const uint16_t* add, size_t n) {
    for (size_t i = 0; i < n; ++i) sum[i] += add[i];
}

void boxRow(const uint16_t* in, uint16_t* out, int width, int radius) {
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    const int last = width - 1;
    U32x4 sum = loadPixel16(in) * static_cast<uint32_t>(radius + 1);
    for (int k = 1; k <= radius; ++k) sum += loadPixel16(in + 4 * std::min(k, last));
    // Unsigned wrap-around in (added - removed) cancels out in the sum.
    auto step = [&](int x) {
        storeScaled16(out + 4 * x, sum, scale);
        sum += loadPixel16(in + 4 * std::min(x + radius + 1, last)) - loadPixel16(in + 4 * std::max(x - radius, 0));
    };
    // Edges (clamped reads) and the interior (no clamping) as separate loops.
    const int interiorBegin = std::min(radius, width);
    const int interiorEnd = std::max(interiorBegin, width - radius - 1);
    int x = 0;
    for (; x < interiorBegin; ++x) step(x);
    for (; x < interiorEnd; ++x) {
        storeScaled16(out + 4 * x, sum, scale);
        sum += loadPixel16(in + 4 * (x + radius + 1)) - loadPixel16(in + 4 * (x - radius));
    }
    for (; x < width; ++x) step(x);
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

// Pixel loads and stores of the segmented row box, per sample type. Sums of 16-bit samples are
// kept in int32 (exact: 65535 * (2r + 1) stays far below 2^31); sums of float samples in float.
inline I32x4 loadSum(const uint16_t* p) { return __builtin_convertvector(loadPixel16(p), I32x4); }
inline F32x4 loadSum(const F32x4* p) { return *p; }
inline F32x4 scaled(I32x4 sum, float scale) { return __builtin_convertvector(sum, F32x4) * scale; }
inline F32x4 scaled(F32x4 sum, float scale) { return sum * scale; }
inline void storeBox(F32x4* p, F32x4 v) { *p = v; }
inline void storeBox(uint16_t* p, F32x4 v) {
    const U16x4 q = __builtin_convertvector(__builtin_convertvector(v + 0.5f, I32x4), U16x4);
    std::memcpy(p, &q, sizeof q);
}
// Elements per pixel.
inline ptrdiff_t pixelStride(const uint16_t*) { return 4; }
inline ptrdiff_t pixelStride(const F32x4*) { return 1; }

// One box of half-width radius along a row, in to out (pixel 0 of each; they must differ). The
// input row carries at least radius edge copies before pixel 0 and radius + 1 after the last
// pixel, so no read needs clamping.
//
// A single running sum makes every pixel wait for the add of the one before (a few cycles per
// pixel), so the row is cut into kChains segments whose sums advance in the same loop: the
// processor overlaps the independent adds. Each segment starts from its own window sum, so float
// sums round a little differently from one sum run along the whole row (last bits only).
template <typename In, typename Out>
void boxRowSegments(const In* __restrict in, Out* __restrict out, int width, int radius) {
    using Sum = decltype(loadSum(in));
    constexpr int kChains = 4;
    const ptrdiff_t step = pixelStride(in);
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    const int length = width / kChains;  // the last segment also takes the width % kChains leftovers
    Sum sum[kChains];
    for (int c = 0; c < kChains; ++c) {
        const int start = c * length;
        Sum s = loadSum(in + step * start);
        for (int k = 1; k <= radius; ++k) s += loadSum(in + step * (start - k)) + loadSum(in + step * (start + k));
        sum[c] = s;
    }
    // Window [x - radius, x + radius] at x; the step to x + 1 adds x + radius + 1, drops x - radius.
    const In* add = in + step * (radius + 1);
    const In* drop = in - step * radius;
    const ptrdiff_t segment = step * length;
    const ptrdiff_t outSegment = pixelStride(out) * length;
    for (int i = 0; i < length; ++i) {
#pragma GCC unroll 4
        for (int c = 0; c < kChains; ++c) {
            storeBox(out + outSegment * c, scaled(sum[c], scale));
            sum[c] += loadSum(add + segment * c) - loadSum(drop + segment * c);
        }
        add += step;
        drop += step;
        out += pixelStride(out);
    }
    out += outSegment * (kChains - 1);
    add += segment * (kChains - 1);
    drop += segment * (kChains - 1);
    for (int x = kChains * length; x < width; ++x) {
        storeBox(out, scaled(sum[kChains - 1], scale));
        sum[kChains - 1] += loadSum(add) - loadSum(drop);
        add += step;
        drop += step;
        out += pixelStride(out);
    }
}

// Repeats the first and last of width pixels pad times outwards (the row's edge extension).
template <typename T>
void extendEdges(T* row, int width, int pad, ptrdiff_t step) {
    for (int k = 1; k <= pad; ++k) {
        std::copy_n(row, step, row - step * k);
        std::copy_n(row + step * (width - 1), step, row + step * (width - 1 + k));
    }
}

}  // namespace

RowStream::RowStream(int width, int ringRows)
    : width_(width), samples_(static_cast<size_t>(width) * 4), ring_(samples_ * static_cast<size_t>(ringRows)),
      ringRows_(ringRows) {}

DecodedRows::DecodedRows(const QImage& frame, std::vector<int> horizontalRadii, int ringRows)
    : RowStream(frame.width(), ringRows), frame_(frame) {
    for (int r : horizontalRadii) if (r > 0) radii_.push_back(r);
    if (radii_.empty()) return;
    pad_ = *std::max_element(radii_.begin(), radii_.end()) + 1;
    const size_t padded = static_cast<size_t>(width_ + 2 * pad_);
    decoded_.resize(padded * 4);
    if (radii_.size() > 1) a_.resize(padded);
    if (radii_.size() > 2) b_.resize(padded);
}

void DecodedRows::produce(int y, uint16_t* out) {
    if (radii_.empty()) {
        decodeRow(frame_.constScanLine(y), out, width_);
        return;
    }
    // 16-bit row, then float rows between the boxes; each with edge copies either side.
    const size_t pad = static_cast<size_t>(pad_);
    uint16_t* decoded = decoded_.data() + 4 * pad;
    decodeRow(frame_.constScanLine(y), decoded, width_);
    extendEdges(decoded, width_, pad_, 4);
    const size_t boxes = radii_.size();
    if (boxes == 1) {
        boxRowSegments(decoded, out, width_, radii_[0]);
        return;
    }
    F32x4* a = a_.data() + pad;
    boxRowSegments(decoded, a, width_, radii_[0]);
    for (size_t i = 1; i + 1 < boxes; ++i) {
        extendEdges(a, width_, pad_, 1);
        F32x4* b = b_.data() + pad;
        boxRowSegments(a, b, width_, radii_[i]);
        std::swap(a_, b_);
        a = a_.data() + pad;
    }
    extendEdges(a, width_, pad_, 1);
    boxRowSegments(a, out, width_, radii_.back());
}

ColumnBoxRows::ColumnBoxRows(RowStream& input, int height, int radius, int ringRows)
    : RowStream(input.width(), ringRows), input_(input), height_(height), radius_(radius),
      scale_(1.f / static_cast<float>(2 * radius + 1)), sum_(samples_) {}

void ColumnBoxRows::start(int first) {
    // Sums the input rows around the first output row.
    input_.start(std::max(0, first - radius_));
    std::fill(sum_.begin(), sum_.end(), 0u);
    for (int k = -radius_; k <= radius_; ++k) {
        addToSums(sum_.data(), input_.row(clampRow(first + k)), samples_);
    }
    next_ = first;
}

void ColumnBoxRows::produce(int y, uint16_t* out) {
    // The input ring holds 2r + 2 rows: the row to add and the row to drop are both still there.
    const uint16_t* add = input_.row(clampRow(y + radius_ + 1));
    scaleAndSlideSums(sum_.data(), out, add, input_.row(clampRow(y - radius_)), samples_, scale_);
}

QImage boxBlurFrame(const QImage& frame, const std::vector<int>& horizontalRadii,
                    const std::vector<int>& verticalRadii) {
    std::vector<int> vertical;
    for (int r : verticalRadii) if (r > 0) vertical.push_back(r);
    const int h = frame.height();
    QImage out = newPooledFrame(frame.width(), h);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        // Each stream keeps the rows the stream after it still needs: 2r + 2 of them.
        DecodedRows decoded(frame, horizontalRadii, vertical.empty() ? 1 : 2 * vertical.front() + 2);
        std::deque<ColumnBoxRows> columns;  // a deque never moves its elements: streams point back
        RowStream* last = &decoded;
        for (size_t i = 0; i < vertical.size(); ++i) {
            const int ringRows = i + 1 < vertical.size() ? 2 * vertical[i + 1] + 2 : 1;
            last = &columns.emplace_back(*last, h, vertical[i], ringRows);
        }
        last->start(y0);
        for (int y = y0; y < y1; ++y) encodeRow(last->row(y), rows[y], frame.width());
    }, 32);
    return out;
}

}  // namespace vf::filters
