/*
 * Converts pictures between 32-bit BGRA and planar 8-bit 4:2:0 YCbCr, in both directions. Each of
 * the two public functions works out its fixed-point coefficients once from the matrix's luma
 * weights, then hands whole rows to a row loop through inBands(), which may use a second thread.
 * The bands write separate rows and share only data they read, so they need no lock. The picture's
 * height also takes part in choosing the matrix, so a round trip needs the same colour space and
 * height both ways.
 */
#include "media/yuv_rgb.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "media/frame_convert.h"

namespace vf::media::detail {
namespace {

// Whole-row loops are built for AVX-512 (x86-64-v4), AVX2 and plain x86-64; the loader picks
// one. All do the same integer arithmetic, so they give the same pixels; the AVX-512 build
// takes half the AVX2 one's time on processors with full-width AVX-512 units.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define VF_ROW_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VF_ROW_LOOP
#endif

constexpr int kShift = 16;
// Added before the right shift, which rounds down by itself, so that results go to the nearest
// integer.
constexpr int32_t kHalf = 1 << (kShift - 1);

int32_t fixed(double v) { return int32_t(std::lround(v * (1 << kShift))); }

// Luma weights of a matrix.
struct Weights {
    // Green's weight is not stored: it is 1 - kr - kb, so the three add up to 1.
    double kr, kb;
};

Weights weightsFor(AVColorSpace space, int height) {
    switch (effectiveColourMatrix(space, height)) {
    case AVCOL_SPC_SMPTE170M: return {0.299, 0.114};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627, 0.0593};
    default: return {0.2126, 0.0722};
    }
}

// RGB -> limited-range YCbCr, 16.16 fixed point; the colour rows take sums of four pixels.
struct ToYuv {
    int32_t yr, yg, yb, ur, ug, ub, vr, vg, vb;
};

// White shows the luma scale: 255 · 219/255 = 219, plus the offset of 16, gives 235. The colour
// factors are divided by 4 because they multiply sums of four pixels: a pure blue 2x2 block gives
// 0.5 · 224 = 112 above 128, so u = 240.
ToYuv toYuv(Weights w) {
    const double kg = 1.0 - w.kr - w.kb, ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    const double ub = 0.5, ur = -0.5 * w.kr / (1 - w.kb), ug = -0.5 * kg / (1 - w.kb);
    const double vr = 0.5, vg = -0.5 * kg / (1 - w.kr), vb = -0.5 * w.kb / (1 - w.kr);
    return {fixed(ys * w.kr), fixed(ys * kg), fixed(ys * w.kb), fixed(cs * ur / 4), fixed(cs * ug / 4),
            fixed(cs * ub / 4), fixed(cs * vr / 4), fixed(cs * vg / 4), fixed(cs * vb / 4)};
}

// Two pixel rows make two luma rows and one row each of u and v. Alpha is ignored, and the buffers
// must not overlap.
VF_ROW_LOOP
void rowPairToYuv(const uint32_t* __restrict top, const uint32_t* __restrict bottom, uint8_t* __restrict y0,
                  uint8_t* __restrict y1, uint8_t* __restrict u, uint8_t* __restrict v, int pairs, ToYuv m) {
    // Offset and rounding in one constant. Results stay within 16 to 235 for luma and 16 to 240
    // for colour, so no clamping is needed.
    constexpr int32_t lumaBias = (16 << kShift) + kHalf, chromaBias = (128 << kShift) + kHalf;
    for (int i = 0; i < pairs; ++i) {
        const uint32_t p[4] = {top[2 * i], top[2 * i + 1], bottom[2 * i], bottom[2 * i + 1]};
        int32_t r[4], g[4], b[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = int32_t((p[k] >> 16) & 0xff);
            g[k] = int32_t((p[k] >> 8) & 0xff);
            b[k] = int32_t(p[k] & 0xff);
        }
        y0[2 * i] = uint8_t((m.yr * r[0] + m.yg * g[0] + m.yb * b[0] + lumaBias) >> kShift);
        y0[2 * i + 1] = uint8_t((m.yr * r[1] + m.yg * g[1] + m.yb * b[1] + lumaBias) >> kShift);
        y1[2 * i] = uint8_t((m.yr * r[2] + m.yg * g[2] + m.yb * b[2] + lumaBias) >> kShift);
        y1[2 * i + 1] = uint8_t((m.yr * r[3] + m.yg * g[3] + m.yb * b[3] + lumaBias) >> kShift);
        const int32_t rs = r[0] + r[1] + r[2] + r[3], gs = g[0] + g[1] + g[2] + g[3], bs = b[0] + b[1] + b[2] + b[3];
        u[i] = uint8_t((m.ur * rs + m.ug * gs + m.ub * bs + chromaBias) >> kShift);
        v[i] = uint8_t((m.vr * rs + m.vg * gs + m.vb * bs + chromaBias) >> kShift);
    }
}

// Limited- or full-range YCbCr -> RGB, 16.16 fixed point.
struct ToRgb {
    int32_t ys, yOffset, rv, gu, gv, bu;
};

// Full range keeps luma as it is, while limited range first takes off 16 and then stretches 219
// steps to 255. The two green factors are negative, so they are added like the others.
ToRgb toRgb(Weights w, bool full) {
    const double kg = 1.0 - w.kr - w.kb, ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
    return {fixed(ys), full ? 0 : 16, fixed(cs * 2 * (1 - w.kr)), fixed(-cs * 2 * (1 - w.kb) * w.kb / kg),
            fixed(-cs * 2 * (1 - w.kr) * w.kr / kg), fixed(cs * 2 * (1 - w.kb))};
}

// Needed because many YCbCr triples lie outside RGB: a limited-range luma of 255 with neutral
// colour comes to about 278 and is cut to 255.
inline uint32_t clampByte(int32_t v) { return uint32_t(std::clamp(v >> kShift, 0, 255)); }

// The colour terms must already contain kHalf, as no rounding is added here. Alpha is set to
// opaque.
inline uint32_t pixel(int32_t luma, int32_t rc, int32_t gc, int32_t bc) {
    return 0xff000000u | clampByte(luma + rc) << 16 | clampByte(luma + gc) << 8 | clampByte(luma + bc);
}

VF_ROW_LOOP
void rowToRgb(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v,
              uint32_t* __restrict out, int width, ToRgb m) {
    const int pairs = width / 2;
    // Both pixels of a pair use the same colour sample, without interpolation, so the colour terms
    // are worked out once for the two.
    for (int i = 0; i < pairs; ++i) {
        const int32_t cu = int32_t(u[i]) - 128, cv = int32_t(v[i]) - 128;
        const int32_t rc = m.rv * cv + kHalf, gc = m.gu * cu + m.gv * cv + kHalf, bc = m.bu * cu + kHalf;
        const int32_t l0 = m.ys * (int32_t(y[2 * i]) - m.yOffset), l1 = m.ys * (int32_t(y[2 * i + 1]) - m.yOffset);
        out[2 * i] = pixel(l0, rc, gc, bc);
        out[2 * i + 1] = pixel(l1, rc, gc, bc);
    }
    // The last pixel of an odd row has a colour sample of its own: at width 5, pixel 4 reads u[2]
    // and v[2]. The colour rows must therefore hold (width + 1) / 2 samples.
    if (width & 1) {
        const int32_t cu = int32_t(u[pairs]) - 128, cv = int32_t(v[pairs]) - 128;
        const int32_t l = m.ys * (int32_t(y[width - 1]) - m.yOffset);
        out[width - 1] = pixel(l, m.rv * cv + kHalf, m.gu * cu + m.gv * cv + kHalf, m.bu * cu + kHalf);
    }
}

// Runs rows(begin, end) over [0, count) in two bands at once for a large picture (a frame's
// conversion is a serial step of the export), on this thread alone for a small one.
template <typename Rows>
void inBands(int count, int unit, Rows rows) {
    const int large = 256;  // rows; below this the thread costs more than it saves
    if (count * unit < large || std::thread::hardware_concurrency() < 2) {
        rows(0, count);
        return;
    }
    const int split = count / 2;
    std::thread other([&] { rows(0, split); });
    rows(split, count);
    // The other thread uses `rows` and `split` by reference, so it must finish before this call
    // returns.
    other.join();
}

}  // namespace

// Width and height are halved rounding down, so an odd last column or row is not written.
void bgraToYuv420(const uint8_t* bgra, int stride, int width, int height, AVColorSpace space, Yuv420Planes out) {
    const ToYuv m = toYuv(weightsFor(space, height));
    // An item is a pair of rows, so no band boundary separates two rows that share a colour row:
    // 1080 rows make 540 pairs, 270 for each band.
    inBands(height / 2, 2, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const auto* top = reinterpret_cast<const uint32_t*>(bgra + ptrdiff_t(2 * row) * stride);
            const auto* bottom = reinterpret_cast<const uint32_t*>(bgra + ptrdiff_t(2 * row + 1) * stride);
            rowPairToYuv(top, bottom, out.data[0] + ptrdiff_t(2 * row) * out.linesize[0],
                         out.data[0] + ptrdiff_t(2 * row + 1) * out.linesize[0],
                         out.data[1] + ptrdiff_t(row) * out.linesize[1], out.data[2] + ptrdiff_t(row) * out.linesize[2],
                         width / 2, m);
        }
    });
}

void yuv420ToBgra(const uint8_t* const src[3], const int srcStride[3], int width, int height, AVColorSpace space,
                  bool fullRange, uint8_t* bgra, int stride) {
    const ToRgb m = toRgb(weightsFor(space, height), fullRange);
    inBands(height, 1, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            // Rows 2n and 2n + 1 read colour row n, and with an odd height the last row reads one
            // of its own. Two bands may read the same colour row, which is harmless as neither
            // writes it.
            rowToRgb(src[0] + ptrdiff_t(row) * srcStride[0], src[1] + ptrdiff_t(row / 2) * srcStride[1],
                     src[2] + ptrdiff_t(row / 2) * srcStride[2],
                     reinterpret_cast<uint32_t*>(bgra + ptrdiff_t(row) * stride), width, m);
        }
    });
}

}  // namespace vf::media::detail
