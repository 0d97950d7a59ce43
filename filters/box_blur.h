#pragma once
// Box filters on linear 16-bit pictures with running sums: the cost per pixel does not depend
// on the radius. Edges are extended (the nearest edge pixel repeats), so a blurred frame keeps
// its size and its borders keep their brightness. Three boxes in a row approximate a Gaussian.
//
// The frame kernels stream: rows are decoded, boxed along the row and boxed down the columns
// into small rings of rows, so a blur reads its frame once and writes its output once, with no
// whole-frame intermediate pictures.
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

#include "filters/buffer_pool.h"
#include "filters/linear_image.h"
#include "filters/simd.h"

namespace vf::filters {

// Half-widths of the three boxes that together approximate a Gaussian of standard deviation sigma.
std::array<int, 3> gaussianBoxRadii(float sigma);

// Decodes a frame to linear light, runs the horizontal boxes on each row, then the vertical
// boxes, and encodes back. Either list may be empty.
QImage boxBlurFrame(const QImage& frame, const std::vector<int>& horizontalRadii,
                    const std::vector<int>& verticalRadii);

// A linear 16-bit picture produced row by row, in order, into a ring of the last few rows.
class RowStream {
public:
    RowStream(int width, int ringRows);
    virtual ~RowStream() = default;
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Restarts so that the next row produced is first.
    virtual void start(int first) { next_ = first; }
    // Row y (width * 4 samples): y at or after the last row asked for, and no older than the ring.
    const uint16_t* row(int y) {
        while (next_ <= y) {
            produce(next_, slot(next_));
            ++next_;
        }
        return slot(y);
    }
    int width() const { return width_; }

protected:
    virtual void produce(int y, uint16_t* out) = 0;
    uint16_t* slot(int y) { return ring_.data() + samples_ * static_cast<size_t>(y % ringRows_); }

    int width_;
    size_t samples_;
    int next_ = 0;

private:
    PooledArray<uint16_t> ring_;  // pooled: a fresh ring every frame would cost page faults
    int ringRows_;
};

// A frame's rows decoded to linear light, each then boxed along the row by horizontalRadii.
// Boxed rows are made kBatchRows at a time (one vector holds a pixel of each).
class DecodedRows : public RowStream {
public:
    static constexpr int kBatchRows = 4;

    DecodedRows(const QImage& frame, std::vector<int> horizontalRadii, int ringRows);
    void start(int first) override;

protected:
    void produce(int y, uint16_t* out) override;

private:
    static constexpr int kNoBatch = -1000000;

    DecodedRows(const QImage& frame, std::vector<int> positiveRadii, int ringRows, int);
    // Decodes and boxes rows first .. first + kBatchRows - 1 into their ring slots.
    void runBatch(int first);

    const QImage& frame_;
    std::vector<int> radii_;
    int pad_ = 0;                        // edge copies either side of the interleaved rows
    int batchFirst_ = kNoBatch;          // first row of the last batch
    PooledArray<uint16_t> rows_;         // a batch's decoded rows, one after the other
    PooledArray<U16x16> decoded_;        // the same, interleaved: pixel x of the rows together
    PooledArray<F32x16> a_, b_;          // the rows between boxes, interleaved
};

// A box of half-width radius down the columns of another stream (edge rows repeated; height
// rows in all).
class ColumnBoxRows : public RowStream {
public:
    ColumnBoxRows(RowStream& input, int height, int radius, int ringRows);
    void start(int first) override;

protected:
    void produce(int y, uint16_t* out) override;

private:
    int clampRow(int y) const { return y < 0 ? 0 : (y >= height_ ? height_ - 1 : y); }

    RowStream& input_;
    int height_;
    int radius_;
    float scale_;
    std::vector<uint32_t> sum_;
};

}  // namespace vf::filters
