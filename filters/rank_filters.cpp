/*
 * Computes 3 x 3 medians, minima and red-channel extremes on frames of four bytes per pixel. A
 * shared driver cuts the picture into row bands for parallelFor, pads three source rows per output
 * row and passes them to the filter's body, which writes that one row. The bodies reduce each
 * column of three values first and then combine neighbouring columns, so the vertical work is done
 * once rather than for each of the three windows a column belongs to.
 */
#include "filters/rank_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/parallel.h"
#include "filters/pixels.h"

namespace vf::filters {

namespace {

// Copies a row into buf with one repeated pixel on either side; returns a pointer to pixel 0.
uint8_t* padRow(const uint8_t* row, int width, uint8_t* buf) {
    // Needs a width of at least 1 and (width + 2) * 4 bytes in buf. The padding lets bodies read
    // one pixel past either end without an edge test.
    std::memcpy(buf + 4, row, static_cast<size_t>(width) * 4);
    std::memcpy(buf, row, 4);
    std::memcpy(buf + 4 + static_cast<size_t>(width) * 4, row + static_cast<size_t>(width - 1) * 4, 4);
    return buf + 4;
}

// Calls body(above, centre, below, out, n) for each output row; the three source rows are
// edge-extended by one pixel on both sides and n = width * 4 bytes.
template <typename Body>
QImage eachRowWithNeighbours(const QImage& frame, Body body) {
    // The new frame is uninitialised, so a body has to write all n bytes of its row.
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    const int w = frame.width();
    const int h = frame.height();
    parallelFor(h, [&](int y0, int y1) {
        const size_t padded = static_cast<size_t>(w + 2) * 4;
        // Allocated inside the band, so threads running at once do not share padding buffers.
        std::vector<uint8_t> a(padded), b(padded), c(padded);
        for (int y = y0; y < y1; ++y) {
            // Row 0 serves as its own upper neighbour and the last row as its own lower one; in a
            // one-row picture all three are the same row.
            const uint8_t* up = padRow(frame.constScanLine(std::max(y - 1, 0)), w, a.data());
            const uint8_t* mid = padRow(frame.constScanLine(y), w, b.data());
            const uint8_t* down = padRow(frame.constScanLine(std::min(y + 1, h - 1)), w, c.data());
            body(up, mid, down, rows[y], static_cast<int>(w) * 4);
        }
    }, 16);
    return out;
}

inline uint8_t lo(uint8_t a, uint8_t b) { return a < b ? a : b; }
inline uint8_t hi(uint8_t a, uint8_t b) { return a < b ? b : a; }

}  // namespace

// If no colour byte exceeds its alpha in the input, the ranked colour cannot exceed the ranked
// alpha, so the output stays validly premultiplied.
QImage median3x3(const QImage& frame) {
    return eachRowWithNeighbours(frame, [](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int n) {
        // Sort each column's three values once, then the median of the nine is
        // med(max of the lows, med of the middles, min of the highs).
        thread_local std::vector<uint8_t> l, m, u;
        const size_t len = static_cast<size_t>(n) + 8;
        l.resize(len); m.resize(len); u.resize(len);
        for (int i = -4; i < n + 4; ++i) {
            const uint8_t a = up[i], b = mid[i], c = down[i];
            const uint8_t lab = lo(a, b), hab = hi(a, b);
            const size_t k = static_cast<size_t>(i + 4);
            l[k] = lo(lab, c);
            u[k] = hi(hab, c);
            // Median of three: for 9, 2, 5, lab = 2 and hab = 9, so hi(2, lo(9, 5)) = 5.
            m[k] = hi(lab, lo(hab, c));
        }
        const uint8_t* L = l.data() + 4;
        const uint8_t* M = m.data() + 4;
        const uint8_t* U = u.data() + 4;
        for (int i = 0; i < n; ++i) {
            // Steps of 4 bytes stay within one channel of the neighbouring pixels.
            const uint8_t maxLow = hi(hi(L[i - 4], L[i]), L[i + 4]);
            const uint8_t minHigh = lo(lo(U[i - 4], U[i]), U[i + 4]);
            const uint8_t m0 = M[i - 4], m1 = M[i], m2 = M[i + 4];
            const uint8_t medMid = hi(lo(m0, m1), lo(hi(m0, m1), m2));
            // Columns (1, 5, 9), (2, 3, 4), (6, 7, 8) give maxLow 6, medMid 5 and minHigh 4, whose
            // median 5 is that of all nine.
            out[i] = hi(lo(maxLow, medMid), lo(hi(maxLow, medMid), minHigh));
        }
    });
}

QImage minimum3x3(const QImage& frame) {
    return eachRowWithNeighbours(frame, [](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int n) {
        thread_local std::vector<uint8_t> col;
        col.resize(static_cast<size_t>(n) + 8);
        for (int i = -4; i < n + 4; ++i) col[static_cast<size_t>(i + 4)] = lo(lo(up[i], mid[i]), down[i]);
        const uint8_t* C = col.data() + 4;
        for (int i = 0; i < n; ++i) out[i] = lo(lo(C[i - 4], C[i]), C[i + 4]);
    });
}

QImage redRankToGrey3x3(const QImage& frame, bool maximum) {
    return eachRowWithNeighbours(frame, [maximum](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int n) {
        const int w = n / 4;
        thread_local std::vector<uint8_t> col;
        col.resize(static_cast<size_t>(w) + 2);
        for (int x = -1; x <= w; ++x) {
            const int i = 4 * x + kRed;
            col[static_cast<size_t>(x + 1)] = maximum ? hi(hi(up[i], mid[i]), down[i]) : lo(lo(up[i], mid[i]), down[i]);
        }
        for (int x = 0; x < w; ++x) {
            // col starts at column -1, so c[0], c[1] and c[2] are columns x - 1, x and x + 1.
            const uint8_t* c = col.data() + x;
            const uint8_t v = maximum ? hi(hi(c[0], c[1]), c[2]) : lo(lo(c[0], c[1]), c[2]);
            uint8_t* o = out + 4 * x;
            o[0] = v; o[1] = v; o[2] = v; o[3] = 255;
        }
    });
}

}  // namespace vf::filters
