#include "media/tone_map_table.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VF_TONE_MAP_AVX2 1
#endif

#include "filters/parallel.h"
#include "filters/simd.h"

namespace vf::media::detail {
namespace {

constexpr int NY = ToneMapTable::kLumaNodes, NC = ToneMapTable::kChromaNodes;
constexpr int kMaxCode = 1023;
constexpr int log2(int v) { return v <= 1 ? 0 : 1 + log2(v / 2); }
// Samples enter the lookup as 10-bit code * 8 (the interpolated colour samples keep their
// eighths). A sample's place in its cell is kept in kCellShift bits along every axis.
constexpr int kUnitShift = 3;
constexpr int kLumaShift = log2(1024 / (NY - 1)) + kUnitShift, kChromaShift = log2(1024 / (NC - 1)) + kUnitShift;
static_assert((1 << (kLumaShift - kUnitShift)) * (NY - 1) == 1024 && (1 << (kChromaShift - kUnitShift)) * (NC - 1) == 1024);
constexpr int kCellShift = kLumaShift > kChromaShift ? kLumaShift : kChromaShift;
// Steps between neighbouring lattice points along Y', Cb and Cr.
constexpr int kStepY = NC * NC, kStepCb = NC, kStepCr = 1;

// A lattice point is one 32-bit word (one gather a point): Y' and Cb as (level + 128) * 4 in
// 11 bits each, Cr as (level + 128) * 2 in the top 10 (levels from -128, kept beyond 8 bits'
// range so that interpolation runs on past the chain's clipping as the chain's arithmetic
// does). Interpolated, they come out as stored levels, (level + 256) * 64 (see level8()).
constexpr int kFieldBias = 128;
constexpr int kYBits = 11, kCbBits = 11, kCrBits = 10;
constexpr int kYScale = 4, kCbScale = 4, kCrScale = 2;
constexpr int kStoredBias = (256 - kFieldBias) * 64;
// Sums of 2^kCellShift weights * field to stored levels: * 64 / scale / 2^kCellShift.
constexpr int kYDown = 7 + 2 - 6, kCrDown = 7 + 1 - 6;  // kCellShift + log2(scale) - 6
static_assert(kYBits + kCbBits + kCrBits == 32);

// One row's samples on their way through the table.
// Every row is one longer than the picture (an odd width's last colour sample has two pixels'
// room) and the mapped colour has a pixel's room either side, for the filter across.
struct RowBuffers {
    explicit RowBuffers(int width)
        : y(size_t(width) + 1), cb(size_t(width) + 1), cr(size_t(width) + 1), outY(size_t(width) + 1),
          outCb(size_t(width) + 3), outCr(size_t(width) + 3), mixCb(size_t(width) / 2 + 2), mixCr(size_t(width) / 2 + 2) {}
    std::vector<int32_t> y, cb, cr;           // code * 8
    std::vector<int32_t> outY, outCb, outCr;  // stored levels (see level8()); the colour from [1]
    std::vector<int32_t> mixCb, mixCr;        // the colour rows mixed, one spare at the end
};

// Tetrahedral interpolation of n pixels. The cell's corner nearest the origin and the far one
// are always two of the four points; the other two follow the order of the pixel's three
// places in the cell (the axis it is furthest along first), which is decided without branches
// so that the wide version does exactly the same arithmetic.
void mapPixelsPortable(const uint32_t* table, int begin, int end, RowBuffers& buf) {
    const RowBuffers& in = buf;
    RowBuffers& out = buf;
    for (int i = begin; i < end; ++i) {
        const int vy = in.y[size_t(i)], vb = in.cb[size_t(i)], vr = in.cr[size_t(i)];
        const int fy = (vy & ((1 << kLumaShift) - 1)) << (kCellShift - kLumaShift);
        const int fb = (vb & ((1 << kChromaShift) - 1)) << (kCellShift - kChromaShift);
        const int fr = (vr & ((1 << kChromaShift) - 1)) << (kCellShift - kChromaShift);
        const int corner = (vy >> kLumaShift) * kStepY + (vb >> kChromaShift) * kStepCb + (vr >> kChromaShift) * kStepCr;
        const int f1 = std::max(fy, std::max(fb, fr)), f3 = std::min(fy, std::min(fb, fr)), f2 = fy + fb + fr - f1 - f3;
        const int first = fy == f1 ? kStepY : fb == f1 ? kStepCb : kStepCr;
        const int last = fr == f3 ? kStepCr : fb == f3 ? kStepCb : kStepY;
        const uint32_t p[4] = {table[corner], table[corner + first], table[corner + kStepY + kStepCb + kStepCr - last],
                               table[corner + kStepY + kStepCb + kStepCr]};
        const int w[4] = {(1 << kCellShift) - f1, f1 - f2, f2 - f3, f3};
        int sy = 0, sb = 0, sr = 0;
        for (int k = 0; k < 4; ++k) {
            sy += w[k] * int(p[k] & ((1u << kYBits) - 1));
            sb += w[k] * int((p[k] >> kYBits) & ((1u << kCbBits) - 1));
            sr += w[k] * int(p[k] >> (kYBits + kCbBits));
        }
        out.outY[size_t(i)] = ((sy + (1 << (kYDown - 1))) >> kYDown) + kStoredBias;
        out.outCb[size_t(i) + 1] = ((sb + (1 << (kYDown - 1))) >> kYDown) + kStoredBias;
        out.outCr[size_t(i) + 1] = ((sr + (1 << (kCrDown - 1))) >> kCrDown) + kStoredBias;
    }
}

#if VF_TONE_MAP_AVX2
// The same eight pixels at a time, the four points of each pixel's cell gathered. Returns how
// many pixels it did (a multiple of 8).
__attribute__((target("avx2"))) int mapPixelsAvx2(const void* table, int n, RowBuffers& buf) {
    const RowBuffers& in = buf;
    RowBuffers& out = buf;
    const int* points = static_cast<const int*>(table);
    const __m256i lumaMask = _mm256_set1_epi32((1 << kLumaShift) - 1), chromaMask = _mm256_set1_epi32((1 << kChromaShift) - 1);
    const __m256i stepY = _mm256_set1_epi32(kStepY), stepCb = _mm256_set1_epi32(kStepCb),
                  stepCr = _mm256_set1_epi32(kStepCr), stepAll = _mm256_set1_epi32(kStepY + kStepCb + kStepCr);
    const __m256i one = _mm256_set1_epi32(1 << kCellShift), bias = _mm256_set1_epi32(kStoredBias);
    const __m256i yMask = _mm256_set1_epi32((1 << kYBits) - 1), cbMask = _mm256_set1_epi32((1 << kCbBits) - 1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.y.data() + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cb.data() + i));
        const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cr.data() + i));
        const __m256i fy = _mm256_slli_epi32(_mm256_and_si256(vy, lumaMask), kCellShift - kLumaShift);
        const __m256i fb = _mm256_slli_epi32(_mm256_and_si256(vb, chromaMask), kCellShift - kChromaShift);
        const __m256i fr = _mm256_slli_epi32(_mm256_and_si256(vr, chromaMask), kCellShift - kChromaShift);
        const __m256i corner = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vy, kLumaShift), stepY),
                             _mm256_mullo_epi32(_mm256_srli_epi32(vb, kChromaShift), stepCb)),
            _mm256_srli_epi32(vr, kChromaShift));
        const __m256i f1 = _mm256_max_epi32(fy, _mm256_max_epi32(fb, fr));
        const __m256i f3 = _mm256_min_epi32(fy, _mm256_min_epi32(fb, fr));
        const __m256i f2 = _mm256_sub_epi32(_mm256_add_epi32(fy, _mm256_add_epi32(fb, fr)), _mm256_add_epi32(f1, f3));
        const __m256i first = _mm256_blendv_epi8(_mm256_blendv_epi8(stepCr, stepCb, _mm256_cmpeq_epi32(fb, f1)), stepY,
                                                 _mm256_cmpeq_epi32(fy, f1));
        const __m256i last = _mm256_blendv_epi8(_mm256_blendv_epi8(stepY, stepCb, _mm256_cmpeq_epi32(fb, f3)), stepCr,
                                                _mm256_cmpeq_epi32(fr, f3));
        const __m256i at[4] = {corner, _mm256_add_epi32(corner, first),
                               _mm256_add_epi32(corner, _mm256_sub_epi32(stepAll, last)),
                               _mm256_add_epi32(corner, stepAll)};
        const __m256i w[4] = {_mm256_sub_epi32(one, f1), _mm256_sub_epi32(f1, f2), _mm256_sub_epi32(f2, f3), f3};
        __m256i sy = _mm256_setzero_si256(), sb = sy, sr = sy;
        for (int k = 0; k < 4; ++k) {
            const __m256i p = _mm256_i32gather_epi32(points, at[k], 4);
            sy = _mm256_add_epi32(sy, _mm256_mullo_epi32(w[k], _mm256_and_si256(p, yMask)));
            sb = _mm256_add_epi32(sb, _mm256_mullo_epi32(w[k], _mm256_and_si256(_mm256_srli_epi32(p, kYBits), cbMask)));
            sr = _mm256_add_epi32(sr, _mm256_mullo_epi32(w[k], _mm256_srli_epi32(p, kYBits + kCbBits)));
        }
        const __m256i roundY = _mm256_set1_epi32(1 << (kYDown - 1)), roundCr = _mm256_set1_epi32(1 << (kCrDown - 1));
        sy = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sy, roundY), kYDown), bias);
        sb = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sb, roundY), kYDown), bias);
        sr = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sr, roundCr), kCrDown), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.outY.data() + i), sy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.outCb.data() + 1 + i), sb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.outCr.data() + 1 + i), sr);
    }
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Levels are kept as (8-bit level + 256) * 64: from -256 to 768, in 64ths.
constexpr int kLevelShift = 6, kLevelOffset = 256;
inline uint32_t field(double level, int scale, int bits) {
    return uint32_t(std::clamp(std::lround((level + kFieldBias) * scale), 0L, (1L << bits) - 1));
}
// A sum of `weights` stored levels (a power of two) to an 8-bit level, rounded and clipped.
template <int weightShift>
inline uint8_t level8(int sum) {
    constexpr int shift = kLevelShift + weightShift;
    return uint8_t(std::clamp(((sum + (1 << (shift - 1))) >> shift) - kLevelOffset, 0, 255));
}

// The per-row loops around the lookup, over plain arrays, built for AVX2 and for plain x86-64.
VF_WIDE_LOOP void toUnits(const uint16_t* in, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = std::min<int32_t>(in[i], kMaxCode) << kUnitShift;
}

// 3/4 of the nearer colour row and 1/4 of the other (the samples sit midway between rows).
VF_WIDE_LOOP void mixRows(const uint16_t* near, const uint16_t* far, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = 3 * std::min<int32_t>(near[i], kMaxCode) + std::min<int32_t>(far[i], kMaxCode);
}

// Samples sit left of their pixel pair: even pixels take theirs, odd ones halfway to the next.
// `mix` holds n + 1 (the last repeated).
VF_WIDE_LOOP void spreadAcross(const int32_t* mix, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = 2 * mix[i];
        out[2 * i + 1] = mix[i] + mix[i + 1];
    }
}

VF_WIDE_LOOP void toLevels(const int32_t* in, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = level8<0>(in[i]);
}

// [1 2 1] about each even pixel; `in` has a pixel's room either side, filled.
VF_WIDE_LOOP void filterAcross(const int32_t* in, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in[2 * i - 1] + 2 * in[2 * i] + in[2 * i + 1];
}

// [1 3 3 1] down four rows filtered across ([1 2 1]): 32 weights.
VF_WIDE_LOOP void filterDown(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, uint8_t* out,
                             int n) {
    for (int i = 0; i < n; ++i) out[i] = level8<5>(r0[i] + 3 * r1[i] + 3 * r2[i] + r3[i]);
}

}  // namespace

FramePtr ToneMapTable::latticePicture() {
    FramePtr f = makeFrame();
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV444P10LE;
    f->width = NC * NC;
    f->height = NY;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    const auto code = [](int i, int nodes) { return uint16_t(std::min(1024 / (nodes - 1) * i, kMaxCode)); };
    for (int y = 0; y < NY; ++y) {
        auto* rowY = reinterpret_cast<uint16_t*>(f->data[0] + ptrdiff_t(y) * f->linesize[0]);
        auto* rowCb = reinterpret_cast<uint16_t*>(f->data[1] + ptrdiff_t(y) * f->linesize[1]);
        auto* rowCr = reinterpret_cast<uint16_t*>(f->data[2] + ptrdiff_t(y) * f->linesize[2]);
        for (int cb = 0; cb < NC; ++cb) {
            for (int cr = 0; cr < NC; ++cr) {
                rowY[cb * NC + cr] = code(y, NY);
                rowCb[cb * NC + cr] = code(cb, NC);
                rowCr[cb * NC + cr] = code(cr, NC);
            }
        }
    }
    return f;
}

bool ToneMapTable::fill(const AVFrame* mapped) {
    if (!mapped || mapped->format != AV_PIX_FMT_GBRPF32LE || mapped->width != NC * NC || mapped->height != NY)
        return false;
    points_.assign(size_t(NY) * NC * NC, 0);
    // BT.709's matrix to limited-range levels, as the chain's last step does it.
    constexpr double kr = 0.2126, kb = 0.0722;
    for (int y = 0; y < NY; ++y) {
        const auto row = [&](int plane) {
            return reinterpret_cast<const float*>(mapped->data[plane] + ptrdiff_t(y) * mapped->linesize[plane]);
        };
        const float *g = row(0), *b = row(1), *r = row(2);
        for (int x = 0; x < NC * NC; ++x) {
            const double luma = kr * r[x] + (1 - kr - kb) * g[x] + kb * b[x];
            const double cb = (b[x] - luma) / (2 * (1 - kb)), cr = (r[x] - luma) / (2 * (1 - kr));
            points_[size_t(y) * NC * NC + size_t(x)] = field(16 + 219 * luma, kYScale, kYBits) |
                                                       field(128 + 224 * cb, kCbScale, kCbBits) << kYBits |
                                                       field(128 + 224 * cr, kCrScale, kCrBits) << (kYBits + kCbBits);
        }
    }
    return true;
}

bool ToneMapTable::accepts(const AVFrame* frame) {
    return frame && frame->format == AV_PIX_FMT_YUV420P10LE && frame->width > 0 && frame->height > 0 && frame->data[0] &&
           frame->data[1] && frame->data[2];
}

void ToneMapTable::apply(const AVFrame* src, AVFrame* dst, Kernel kernel) const {
    const int w = src->width, h = src->height;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint32_t* table = points_.data();
#if VF_TONE_MAP_AVX2
    const bool wide = kernel == Kernel::Best && hasAvx2();
#else
    (void)kernel;
#endif
    const auto sample = [](const uint8_t* plane, int linesize, int row) {
        return reinterpret_cast<const uint16_t*>(plane + ptrdiff_t(row) * linesize);
    };

    // Luma row r: its samples through the table, Y' written when this band owns the row, the
    // mapped colour filtered across ([1 2 1] about each even pixel) into `across`.
    const auto mapRow = [&](int r, bool writeY, RowBuffers& buf, int32_t* acrossCb, int32_t* acrossCr) {
        const uint16_t* lumaIn = sample(src->data[0], src->linesize[0], r);
        const int j = r >> 1, jn = (r & 1) ? std::min(j + 1, ch - 1) : std::max(j - 1, 0);
        const uint16_t* cbNear = sample(src->data[1], src->linesize[1], j);
        const uint16_t* cbFar = sample(src->data[1], src->linesize[1], jn);
        const uint16_t* crNear = sample(src->data[2], src->linesize[2], j);
        const uint16_t* crFar = sample(src->data[2], src->linesize[2], jn);
        toUnits(lumaIn, buf.y.data(), w);
        mixRows(cbNear, cbFar, buf.mixCb.data(), cw);
        mixRows(crNear, crFar, buf.mixCr.data(), cw);
        buf.mixCb[size_t(cw)] = buf.mixCb[size_t(cw) - 1];
        buf.mixCr[size_t(cw)] = buf.mixCr[size_t(cw) - 1];
        spreadAcross(buf.mixCb.data(), buf.cb.data(), cw);
        spreadAcross(buf.mixCr.data(), buf.cr.data(), cw);
        int done = 0;
#if VF_TONE_MAP_AVX2
        if (wide) done = mapPixelsAvx2(table, w, buf);
#endif
        mapPixelsPortable(table, done, w, buf);
        if (writeY) toLevels(buf.outY.data(), dst->data[0] + ptrdiff_t(r) * dst->linesize[0], w);
        for (std::vector<int32_t>* c : {&buf.outCb, &buf.outCr}) {
            (*c)[0] = (*c)[1];
            (*c)[size_t(w) + 1] = (*c)[size_t(w)];
            (*c)[size_t(w) + 2] = (*c)[size_t(w)];
        }
        filterAcross(buf.outCb.data() + 1, acrossCb, cw);
        filterAcross(buf.outCr.data() + 1, acrossCr, cw);
    };

    // Bands of colour rows; each maps the luma rows its colour rows are filtered from
    // ([1 3 3 1] over rows 2j-1 .. 2j+2), keeping the last four in a ring. A band's edge rows
    // are mapped by both neighbours; only the owner writes their Y'.
    filters::parallelFor(
        ch,
        [&](int j0, int j1) {
            RowBuffers buf(w);
            std::vector<int32_t> ring(size_t(8) * size_t(cw));  // 4 rows of Cb, then 4 of Cr
            const auto slot = [&](int row, int plane) { return ring.data() + size_t((plane * 4 + (row & 3)) * cw); };
            int next = std::max(2 * j0 - 1, 0);
            for (int j = j0; j < j1; ++j) {
                for (const int last = std::min(2 * j + 2, h - 1); next <= last; ++next)
                    mapRow(next, next >= 2 * j0 && next < 2 * j1, buf, slot(next, 0), slot(next, 1));
                int rows[4];
                for (int k = 0; k < 4; ++k) rows[k] = std::clamp(2 * j - 1 + k, 0, h - 1);
                for (int plane = 0; plane < 2; ++plane) {
                    filterDown(slot(rows[0], plane), slot(rows[1], plane), slot(rows[2], plane), slot(rows[3], plane),
                               dst->data[1 + plane] + ptrdiff_t(j) * dst->linesize[1 + plane], cw);
                }
            }
        },
        8);
}

}  // namespace vf::media::detail
