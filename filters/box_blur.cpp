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

// The blur's hot loops are built for x86-64-v4 (AVX-512 with byte and word operations, whose
// tuning lets the vectoriser use all 512 bits), AVX2 and plain x86-64, picked at load time. No
// build uses fused multiply-add (this file is compiled without contraction), so all give the same
// pixels.
#if defined(__x86_64__) && defined(__GNUC__)
#define VF_BLUR_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VF_BLUR_LOOP
#endif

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

VF_BLUR_LOOP void scaleAndSlideSums(uint32_t* sum, uint16_t* out, const uint16_t* add, const uint16_t* remove,
                                    size_t n, float scale) {
    // scaleSums then slideSums in one pass: the sums are read and written once per row.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = sum[i];
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(s)) * scale + 0.5f));
        sum[i] = s + (static_cast<uint32_t>(add[i]) - remove[i]);
    }
}

VF_BLUR_LOOP void addToSums(uint32_t* sum, const uint16_t* add, size_t n) {
    for (size_t i = 0; i < n; ++i) sum[i] += add[i];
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

// The row boxes run on four rows at once, interleaved: one 16-lane vector holds pixel x of each
// of the four rows (B, G, R, A of row 0, then of row 1, ...), so the wide builds box four pixels
// per instruction.
constexpr int kBatchRows = DecodedRows::kBatchRows;
using RowsF32 = F32x16;
using RowsI32 = I32x16;
using RowsU16 = U16x16;

// Where the last box writes: four rows, each 16-bit and not interleaved (pixel x of row k at
// rows[k] + 4x).
struct RowsOut {
    uint16_t* rows[kBatchRows];
};

// Loads and stores per sample type. Sums of 16-bit samples are kept in int32 (exact: 65535 *
// (2r + 1) stays far below 2^31); sums of float samples in float.
inline RowsI32 loadSum(const RowsU16* p) { return __builtin_convertvector(*p, RowsI32); }
inline RowsF32 loadSum(const RowsF32* p) { return *p; }
inline RowsF32 scaled(RowsI32 sum, float scale) { return __builtin_convertvector(sum, RowsF32) * scale; }
inline RowsF32 scaled(RowsF32 sum, float scale) { return sum * scale; }
inline void storeBox(RowsF32* out, ptrdiff_t x, RowsF32 v) { out[x] = v; }
inline void storeBox(const RowsOut& out, ptrdiff_t x, RowsF32 v) {
    const RowsU16 q = __builtin_convertvector(__builtin_convertvector(v + 0.5f, RowsI32), RowsU16);
    for (size_t k = 0; k < kBatchRows; ++k) {
        std::memcpy(out.rows[k] + 4 * x, reinterpret_cast<const uint16_t*>(&q) + 4 * k, 4 * sizeof(uint16_t));
    }
}

// One box of half-width radius along the rows, in to out (pixel 0 of each; they must differ).
// The input carries at least radius edge copies before pixel 0 and radius + 1 after the last
// pixel, so no read needs clamping.
//
// A single running sum makes every pixel wait for the add of the one before, so the rows are cut
// into kChains segments whose sums advance in the same loop: the processor overlaps the
// independent adds. Each segment starts from its own window sum, so float sums round a little
// differently from one sum run along the whole row (last bits only).
template <typename In, typename Out>
inline __attribute__((always_inline)) void boxRowSegments(const In* __restrict in, const Out& out, int width,
                                                          int radius) {
    using Sum = decltype(loadSum(in));
    constexpr int kChains = 4;
    const float scale = 1.f / static_cast<float>(2 * radius + 1);
    const ptrdiff_t length = width / kChains;  // the last segment also takes the width % kChains leftovers
    Sum sum[kChains];
    for (int c = 0; c < kChains; ++c) {
        const ptrdiff_t start = c * length;
        Sum s = loadSum(in + start);
        for (int k = 1; k <= radius; ++k) s += loadSum(in + start - k) + loadSum(in + start + k);
        sum[c] = s;
    }
    // Window [x - radius, x + radius] at x; the step to x + 1 adds x + radius + 1, drops x - radius.
    const In* add = in + radius + 1;
    const In* drop = in - radius;
    for (ptrdiff_t i = 0; i < length; ++i) {
#pragma GCC unroll 4
        for (int c = 0; c < kChains; ++c) {
            const ptrdiff_t x = c * length + i;
            storeBox(out, x, scaled(sum[c], scale));
            sum[c] += loadSum(add + x) - loadSum(drop + x);
        }
    }
    for (ptrdiff_t x = kChains * length; x < width; ++x) {
        storeBox(out, x, scaled(sum[kChains - 1], scale));
        sum[kChains - 1] += loadSum(add + x) - loadSum(drop + x);
    }
}

VF_BLUR_LOOP void boxRowsFirst(const RowsU16* in, RowsF32* out, int width, int radius) { boxRowSegments(in, out, width, radius); }
VF_BLUR_LOOP void boxRowsMiddle(const RowsF32* in, RowsF32* out, int width, int radius) { boxRowSegments(in, out, width, radius); }
VF_BLUR_LOOP void boxRowsLast(const RowsF32* in, RowsOut out, int width, int radius) { boxRowSegments(in, out, width, radius); }
VF_BLUR_LOOP void boxRowsOnly(const RowsU16* in, RowsOut out, int width, int radius) { boxRowSegments(in, out, width, radius); }

// Repeats the first and last of width pixels pad times outwards (the rows' edge extension).
template <typename T>
void extendEdges(T* row, int width, int pad) {
    for (int k = 1; k <= pad; ++k) {
        row[-k] = row[0];
        row[width - 1 + k] = row[width - 1];
    }
}

}  // namespace

RowStream::RowStream(int width, int ringRows)
    : width_(width), samples_(static_cast<size_t>(width) * 4), ring_(samples_ * static_cast<size_t>(ringRows)),
      ringRows_(ringRows) {}

namespace {
std::vector<int> positive(const std::vector<int>& radii) {
    std::vector<int> out;
    for (int r : radii) if (r > 0) out.push_back(r);
    return out;
}
}  // namespace

DecodedRows::DecodedRows(const QImage& frame, std::vector<int> horizontalRadii, int ringRows)
    : DecodedRows(frame, positive(horizontalRadii), ringRows, 0) {}

DecodedRows::DecodedRows(const QImage& frame, std::vector<int> radii, int ringRows, int)
    // A batch writes the three rows after the one asked for into the ring too: three more slots
    // keep them from overwriting rows the stream after this one still reads.
    : RowStream(frame.width(), ringRows + (radii.empty() ? 0 : kBatchRows - 1)), frame_(frame), radii_(std::move(radii)) {
    if (radii_.empty()) return;
    pad_ = *std::max_element(radii_.begin(), radii_.end()) + 1;
    const size_t padded = static_cast<size_t>(width_ + 2 * pad_);
    rows_ = PooledArray<uint16_t>(samples_ * kBatchRows);
    decoded_ = PooledArray<U16x16>(padded);
    if (radii_.size() > 1) a_ = PooledArray<F32x16>(padded);
    if (radii_.size() > 2) b_ = PooledArray<F32x16>(padded);
}

void DecodedRows::start(int first) {
    batchFirst_ = kNoBatch;  // the ring's rows are not trusted across a restart
    RowStream::start(first);
}

void DecodedRows::produce(int y, uint16_t* out) {
    if (radii_.empty()) {
        decodeRow(frame_.constScanLine(y), out, width_);
        return;
    }
    // Rows are produced in order, so row y is either in the last batch (already in its slot) or
    // starts the next one.
    if (y < batchFirst_ || y >= batchFirst_ + kBatchRows) runBatch(y);
}

void DecodedRows::runBatch(int first) {
    // Rows first .. first + 3 (the frame's last row repeated past its end), decoded, interleaved.
    batchFirst_ = first;
    const int last = frame_.height() - 1;
    for (int k = 0; k < kBatchRows; ++k) {
        decodeRow(frame_.constScanLine(std::min(first + k, last)), rows_.data() + samples_ * static_cast<size_t>(k), width_);
    }
    RowsU16* decoded = decoded_.data() + pad_;
    for (int x = 0; x < width_; ++x) {
        RowsU16 v;
        for (size_t k = 0; k < kBatchRows; ++k) {
            std::memcpy(reinterpret_cast<uint16_t*>(&v) + 4 * k, rows_.data() + samples_ * k + 4 * static_cast<size_t>(x), 4 * sizeof(uint16_t));
        }
        decoded[x] = v;
    }
    extendEdges(decoded, width_, pad_);
    // The boxes: 16-bit in, float between boxes (each with edge copies), 16-bit out straight into
    // the ring slots of the four rows.
    const RowsOut out{{slot(first), slot(first + 1), slot(first + 2), slot(first + 3)}};
    const size_t boxes = radii_.size();
    if (boxes == 1) {
        boxRowsOnly(decoded, out, width_, radii_[0]);
        return;
    }
    RowsF32* a = a_.data() + pad_;
    boxRowsFirst(decoded, a, width_, radii_[0]);
    for (size_t i = 1; i + 1 < boxes; ++i) {
        extendEdges(a, width_, pad_);
        RowsF32* b = b_.data() + pad_;
        boxRowsMiddle(a, b, width_, radii_[i]);
        std::swap(a_, b_);
        a = a_.data() + pad_;
    }
    extendEdges(a, width_, pad_);
    boxRowsLast(a, out, width_, radii_.back());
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
