#include "filters/box_blur.h"

#include <algorithm>
#include <cmath>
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

// One row box on float pixels (running sums in float stay exact enough: the sums of 16-bit
// values over a few hundred pixels keep well inside float precision).
void boxRowFloat(const F32x4* in, F32x4* out, int width, int radius) {
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    const int last = width - 1;
    F32x4 sum = in[0] * static_cast<float>(radius + 1);
    for (int k = 1; k <= radius; ++k) sum += in[std::min(k, last)];
    const int interiorBegin = std::min(radius, width);
    const int interiorEnd = std::max(interiorBegin, width - radius - 1);
    int x = 0;
    for (; x < interiorBegin; ++x) {
        out[x] = sum * scale;
        sum += in[std::min(x + radius + 1, last)] - in[std::max(x - radius, 0)];
    }
    for (; x < interiorEnd; ++x) {
        out[x] = sum * scale;
        sum += in[x + radius + 1] - in[x - radius];
    }
    for (; x < width; ++x) {
        out[x] = sum * scale;
        sum += in[std::min(x + radius + 1, last)] - in[std::max(x - radius, 0)];
    }
}

// Runs the row boxes over one 16-bit row: in to out (both width * 4 samples).
void runRowBoxes(const uint16_t* in, uint16_t* out, int width, const std::vector<int>& radii,
                 std::vector<F32x4>& a, std::vector<F32x4>& b) {
    a.resize(static_cast<size_t>(width));
    b.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) a[static_cast<size_t>(x)] = __builtin_convertvector(loadPixel16(in + 4 * x), F32x4);
    for (int r : radii) {
        if (r <= 0) continue;
        boxRowFloat(a.data(), b.data(), width, r);
        std::swap(a, b);
    }
    for (int x = 0; x < width; ++x) {
        const U16x4 v = __builtin_convertvector(__builtin_convertvector(a[static_cast<size_t>(x)] + 0.5f, I32x4), U16x4);
        std::memcpy(out + 4 * x, &v, sizeof v);
    }
}

}  // namespace

RowStream::RowStream(int width, int ringRows)
    : width_(width), samples_(static_cast<size_t>(width) * 4), ring_(samples_ * static_cast<size_t>(ringRows)),
      ringRows_(ringRows) {}

DecodedRows::DecodedRows(const QImage& frame, std::vector<int> horizontalRadii, int ringRows)
    : RowStream(frame.width(), ringRows), frame_(frame) {
    for (int r : horizontalRadii) if (r > 0) radii_.push_back(r);
    if (!radii_.empty()) decoded_.resize(samples_);
}

void DecodedRows::produce(int y, uint16_t* out) {
    if (radii_.empty()) {
        decodeRow(frame_.constScanLine(y), out, width_);
        return;
    }
    decodeRow(frame_.constScanLine(y), decoded_.data(), width_);
    runRowBoxes(decoded_.data(), out, width_, radii_, a_, b_);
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
    scaleSums(sum_.data(), out, samples_, scale_);
    const uint16_t* add = input_.row(clampRow(y + radius_ + 1));
    slideSums(sum_.data(), add, input_.row(clampRow(y - radius_)), samples_);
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
