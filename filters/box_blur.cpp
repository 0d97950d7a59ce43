#include "filters/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>

#include "filters/parallel.h"
#include "filters/simd.h"

namespace vf::filters {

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

// One vertical box in a chain of them, streaming rows: it produces its output rows in order
// into a small ring that the next box reads, so a chain of boxes reads the picture once and
// writes it once instead of once per box.
class ColumnBoxStage {
public:
    ColumnBoxStage(const LinearImage& source, ColumnBoxStage* previous, int radius, int ringRows)
        : source_(source), previous_(previous), radius_(radius), n_(static_cast<size_t>(source.width) * 4),
          scale_(1.f / static_cast<float>(2 * radius + 1)), sum_(n_), ring_(n_ * static_cast<size_t>(ringRows)),
          ringRows_(ringRows) {}

    // Starts at output row first: sums the input rows around it.
    void start(int first) {
        if (previous_) previous_->start(std::max(0, first - radius_));
        std::fill(sum_.begin(), sum_.end(), 0u);
        for (int k = -radius_; k <= radius_; ++k) {
            const uint16_t* r = input(clampRow(first + k));
            for (size_t i = 0; i < n_; ++i) sum_[i] += r[i];
        }
        next_ = first;
    }

    // Output row y (y at or after the last one asked for, and not older than the ring).
    const uint16_t* row(int y) {
        while (next_ <= y) produce(ring_.data() + n_ * static_cast<size_t>(next_ % ringRows_));
        return ring_.data() + n_ * static_cast<size_t>(y % ringRows_);
    }

    // Produces the next output row into out.
    void produce(uint16_t* out) {
        for (size_t i = 0; i < n_; ++i) out[i] = static_cast<uint16_t>(static_cast<float>(sum_[i]) * scale_ + 0.5f);
        const uint16_t* add = input(clampRow(next_ + radius_ + 1));
        const uint16_t* sub = input(clampRow(next_ - radius_));
        for (size_t i = 0; i < n_; ++i) sum_[i] += static_cast<uint32_t>(add[i]) - sub[i];
        ++next_;
    }

private:
    int clampRow(int y) const { return std::clamp(y, 0, source_.height - 1); }
    const uint16_t* input(int y) { return previous_ ? previous_->row(y) : source_.row(y); }

    const LinearImage& source_;
    ColumnBoxStage* previous_;
    int radius_;
    size_t n_;
    float scale_;
    std::vector<uint32_t> sum_;
    std::vector<uint16_t> ring_;
    int ringRows_;
    int next_ = 0;
};

void runColumnBoxes(LinearImage& image, const std::vector<int>& radii) {
    std::vector<int> active;
    for (int r : radii) if (r > 0) active.push_back(r);
    if (active.empty()) return;
    LinearImage out(image.width, image.height);
    parallelFor(image.height, [&](int y0, int y1) {
        // Each stage keeps the rows the following stage still needs: 2r + 2 of them.
        std::deque<ColumnBoxStage> stages;  // a deque never moves its elements: stages point back
        for (size_t i = 0; i < active.size(); ++i) {
            const int ringRows = i + 1 < active.size() ? 2 * active[i + 1] + 2 : 1;
            ColumnBoxStage* previous = i ? &stages.back() : nullptr;
            stages.emplace_back(image, previous, active[i], ringRows);
        }
        ColumnBoxStage& last = stages.back();
        last.start(y0);
        for (int y = y0; y < y1; ++y) last.produce(out.row(y));
    }, 32);
    std::swap(image.samples, out.samples);
}

}  // namespace

LinearImage boxBlurLinear(const LinearImage& image, const std::vector<int>& horizontalRadii,
                          const std::vector<int>& verticalRadii) {
    LinearImage out(image.width, image.height);
    parallelFor(image.height, [&](int y0, int y1) {
        std::vector<F32x4> a, b;
        for (int y = y0; y < y1; ++y) runRowBoxes(image.row(y), out.row(y), image.width, horizontalRadii, a, b);
    });
    runColumnBoxes(out, verticalRadii);
    return out;
}

QImage boxBlurFrame(const QImage& frame, const std::vector<int>& horizontalRadii,
                    const std::vector<int>& verticalRadii) {
    LinearImage work(frame.width(), frame.height());
    parallelFor(frame.height(), [&](int y0, int y1) {
        std::vector<uint16_t> decoded(static_cast<size_t>(frame.width()) * 4);
        std::vector<F32x4> a, b;
        for (int y = y0; y < y1; ++y) {
            decodeRow(frame.constScanLine(y), decoded.data(), frame.width());
            runRowBoxes(decoded.data(), work.row(y), frame.width(), horizontalRadii, a, b);
        }
    });
    runColumnBoxes(work, verticalRadii);
    return encodeFrame(work);
}

}  // namespace vf::filters
