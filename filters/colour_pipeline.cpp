#include "filters/colour_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "filters/channel_tables.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/srgb.h"
#include "filters/vbmi.h"

namespace vf::filters {

bool ColourMatrix::isIdentity() const {
    for (size_t r = 0; r < 3; ++r) {
        if (offset[r] != 0.f) return false;
        for (size_t c = 0; c < 3; ++c) {
            if (m[r][c] != (r == c ? 1.f : 0.f)) return false;
        }
    }
    return true;
}

ColourMatrix saturationMatrix(float s) {
    ColourMatrix out;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) out.m[r][c] = (1.f - s) * kLinearLuma[c] + (r == c ? s : 0.f);
    }
    return out;
}

ColourMatrix operator*(const ColourMatrix& a, const ColourMatrix& b) {
    ColourMatrix out;
    for (size_t r = 0; r < 3; ++r) {
        out.offset[r] = a.offset[r];
        for (size_t c = 0; c < 3; ++c) {
            float v = 0;
            for (size_t k = 0; k < 3; ++k) v += a.m[r][k] * b.m[k][c];
            out.m[r][c] = v;
            out.offset[r] += a.m[r][c] * b.offset[c];
        }
    }
    return out;
}

ColourPipeline::ColourPipeline(const std::array<Curve, 3>& input, const ColourMatrix& matrix,
                               const std::array<Curve, 3>& output)
    : matrix_(matrix), identity_(matrix.isIdentity()) {
    for (size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const float x = input[c] ? input[c](v / 255.f) : v / 255.f;
            in_[c][static_cast<size_t>(v)] = static_cast<uint16_t>(std::lround(std::clamp(x, 0.f, 1.f) * 65535.f));
        }
        out_[c].resize(65536);
        for (int v = 0; v < 65536; ++v) {
            const float y = output[c] ? output[c](v / 65535.f) : v / 65535.f;
            out_[c][static_cast<size_t>(v)] = clampToByte(std::clamp(y, 0.f, 1.f) * 255.f);
        }
    }
    // Scale the offsets to the 16-bit working range once.
    for (auto& o : matrix_.offset) o *= 65535.f;
    for (size_t c = 0; c < 3; ++c) {
        for (size_t v = 0; v < 256; ++v) inFloat_[c][v] = in_[c][v];
        out_[c].resize(65536 + 4, 0);  // a 4-byte gather at the last entry stays inside
    }
    diagonal_ = true;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            if (r != c && matrix.m[r][c] != 0.f) diagonal_ = false;
        }
    }
    grey_ = !identity_ && matrix_.m[1] == matrix_.m[0] && matrix_.m[2] == matrix_.m[0] &&
            matrix_.offset[1] == matrix_.offset[0] && matrix_.offset[2] == matrix_.offset[0] && out_[1] == out_[0] &&
            out_[2] == out_[0];
    if (grey_) {
        // The products working() forms, and the red and green ones already added in its order,
        // so the sums round the same way.
        for (size_t k = 0; k < 3; ++k) {
            for (size_t v = 0; v < 256; ++v) product_[k][v] = matrix_.m[0][k] * inFloat_[k][v];
        }
        for (size_t k = 0; k < 3; ++k) {
            for (size_t v = 0; v < 256; ++v) {
                uint8_t bytes[4];
                std::memcpy(bytes, &product_[k][v], 4);
                for (size_t j = 0; j < 4; ++j) productBytes_[k][j][v] = bytes[j];
            }
        }
        redGreen_.resize(65536);
        for (size_t g = 0; g < 256; ++g) {
            for (size_t r = 0; r < 256; ++r) redGreen_[r + 256 * g] = product_[0][r] + product_[1][g];
        }
    }
    if (diagonal_) {
        // The other channels' terms are +0 and change nothing: the same values as per pixel.
        for (size_t c = 0; c < 3; ++c) {
            for (size_t v = 0; v < 256; ++v) {
                std::array<float, 3> rgb{0.f, 0.f, 0.f};
                rgb[c] = inFloat_[c][v];
                direct_[c][v] = out_[c][static_cast<size_t>(working(c, rgb[0], rgb[1], rgb[2]))];
            }
        }
    }
}

int ColourPipeline::working(size_t c, float r, float g, float b) const {
    if (identity_) return static_cast<int>(c == 0 ? r : c == 1 ? g : b);
    const auto& M = matrix_.m;
    return static_cast<int>(std::clamp(M[c][0] * r + M[c][1] * g + M[c][2] * b + matrix_.offset[c] + 0.5f, 0.f, 65535.f));
}

void ColourPipeline::mapPixel(const uint8_t* in, uint8_t* o) const {
    uint8_t px[4];
    unpremultiply(in, px);
    if (diagonal_) {
        o[kRed] = direct_[0][px[kRed]];
        o[kGreen] = direct_[1][px[kGreen]];
        o[kBlue] = direct_[2][px[kBlue]];
    } else {
        const float r = inFloat_[0][px[kRed]], g = inFloat_[1][px[kGreen]], b = inFloat_[2][px[kBlue]];
        o[kRed] = out_[0][static_cast<size_t>(working(0, r, g, b))];
        o[kGreen] = out_[1][static_cast<size_t>(working(1, r, g, b))];
        o[kBlue] = out_[2][static_cast<size_t>(working(2, r, g, b))];
    }
    o[kAlpha] = px[kAlpha];
    premultiplyInPlace(o);
}

void ColourPipeline::mapRow(const uint8_t* in, uint8_t* o, int width) const {
    for (int x = 0; x < width; ++x, in += 4, o += 4) mapPixel(in, o);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// One output channel of eight opaque pixels: the matrix row in the order and precision of
// working() (multiplies and adds, never fused), clamped, truncated, looked up.
__attribute__((target("avx2"))) inline __m256i channelAvx2(__m256 r, __m256 g, __m256 b, const float* row,
                                                           float offset, const uint8_t* table) {
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(row[0]), r), _mm256_mul_ps(_mm256_set1_ps(row[1]), g));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(row[2]), b));
    v = _mm256_add_ps(_mm256_add_ps(v, _mm256_set1_ps(offset)), _mm256_set1_ps(0.5f));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(65535.f));
    const __m256i looked = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_cvttps_epi32(v), 1);
    return _mm256_and_si256(looked, _mm256_set1_epi32(0xFF));
}

// True when all eight pixels have alpha 255 (the eight-at-a-time paths take only those).
__attribute__((target("avx2"))) inline bool allOpaque(__m256i px) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) == -1;
}

}  // namespace

// Eight opaque pixels at a time when all three channels are one value: a table read for the
// red and green products' sum, one for the blue product, one for the curve (additions in
// working()'s order), the value copied to blue, green and red. Table reads are what this
// costs, so there are as few as the exact result allows.
__attribute__((target("avx2"))) void ColourPipeline::mapGreyRowAvx2(const uint8_t* in, uint8_t* o, int width) const {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u)), byte = _mm256_set1_epi32(0xFF);
    const __m256 offset = _mm256_set1_ps(matrix_.offset[0]), half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(65535.f);
    const __m256i spread = _mm256_set1_epi32(0x010101);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
        if (!allOpaque(px)) {
            mapRow(in + 4 * x, o + 4 * x, 8);
            continue;
        }
        const __m256 b = _mm256_i32gather_ps(product_[2].data(), _mm256_and_si256(px, byte), 4);
        const __m256i redGreen = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(px, 16), byte),
                                                 _mm256_and_si256(px, _mm256_set1_epi32(0xFF00)));
        const __m256 rg = _mm256_i32gather_ps(redGreen_.data(), redGreen, 4);
        __m256 v = _mm256_add_ps(_mm256_add_ps(rg, b), offset);
        v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, half), _mm256_setzero_ps()), top);
        const __m256i looked =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(out_[0].data()), _mm256_cvttps_epi32(v), 1);
        const __m256i grey = _mm256_mullo_epi32(_mm256_and_si256(looked, byte), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 4 * x), _mm256_or_si256(grey, alpha));
    }
    mapRow(in + 4 * x, o + 4 * x, width - x);
}

// GCC 12 warns that the AVX-512 intrinsics' own "undefined" start values may be used
// uninitialised (they never are: every lane is written).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// The floats of a table split into byte planes, for the 64 byte indices of `index`. Pixel
// 16L + 4q + i (L, q, i = 0..3) comes out in float (4L + i) of result q: the byte unpacks
// work inside 128-bit lanes.
VF_VBMI inline void lookupFloats(const std::array<std::array<uint8_t, 256>, 4>& planes, __m512i index, __m512 out[4]) {
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i b0 = lookupVbmi(loadVbmiTable(planes[0].data()), index, upper);
    const __m512i b1 = lookupVbmi(loadVbmiTable(planes[1].data()), index, upper);
    const __m512i b2 = lookupVbmi(loadVbmiTable(planes[2].data()), index, upper);
    const __m512i b3 = lookupVbmi(loadVbmiTable(planes[3].data()), index, upper);
    const __m512i lo01 = _mm512_unpacklo_epi8(b0, b1), hi01 = _mm512_unpackhi_epi8(b0, b1);
    const __m512i lo23 = _mm512_unpacklo_epi8(b2, b3), hi23 = _mm512_unpackhi_epi8(b2, b3);
    out[0] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(lo01, lo23));
    out[1] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(lo01, lo23));
    out[2] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(hi01, hi23));
    out[3] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(hi01, hi23));
}

}  // namespace

// The grey mapping 64 opaque pixels at a time with AVX-512: the products come from byte
// permutes instead of table reads, so only the curve is read from memory. Same arithmetic and
// order as working(), so the same bytes as mapGreyRowAvx2 and mapPixel.
VF_VBMI void ColourPipeline::mapGreyRowVbmi(const uint8_t* in, uint8_t* o, int width) const {
    struct Permutes {
        // Byte 4k + c of the four 16-pixel vectors: channel c of pixel k, for k < 32 from the
        // first two vectors and k >= 32 from the last two.
        alignas(64) uint8_t channelIndex[3][64];
        // Output bytes 4k..4k+2 of vector j take the grey of pixel p = 16j + k, found at
        // position 16q + 4L + i of the packed greys (p = 16L + 4q + i; see lookupFloats).
        alignas(64) uint8_t spread[4][64];
    };
    static const Permutes permutes = [] {
        Permutes t{};
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 64; ++k) t.channelIndex[c][k] = static_cast<uint8_t>(4 * (k % 32) + c);
        }
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 16; ++k) {
                const int p = 16 * j + k, L = p / 16, q = (p / 4) % 4, i = p % 4;
                for (int b = 0; b < 4; ++b) t.spread[j][4 * k + b] = static_cast<uint8_t>(16 * q + 4 * L + i);
            }
        }
        return t;
    }();
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512 offset = _mm512_set1_ps(matrix_.offset[0]), half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(65535.f);
    const int* curve = reinterpret_cast<const int*>(out_[0].data());
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        __m512i v[4];
        for (int j = 0; j < 4; ++j) v[j] = _mm512_loadu_si512(in + 4 * (x + 16 * j));
        const __m512i allAlpha = _mm512_and_si512(_mm512_and_si512(v[0], v[1]), _mm512_and_si512(v[2], v[3]));
        if (_mm512_cmpneq_epi32_mask(_mm512_and_si512(allAlpha, alpha), alpha) != 0) {
            mapRow(in + 4 * x, o + 4 * x, 64);  // not all opaque
            continue;
        }
        __m512 products[3][4];
        for (int c = 0; c < 3; ++c) {
            const __m512i index = _mm512_load_si512(permutes.channelIndex[c]);
            const __m512i first = _mm512_permutex2var_epi8(v[0], index, v[1]);
            const __m512i second = _mm512_permutex2var_epi8(v[2], index, v[3]);
            const __m512i channel = _mm512_inserti64x4(first, _mm512_castsi512_si256(second), 1);
            lookupFloats(productBytes_[static_cast<size_t>(2 - c)], channel, products[c]);  // tables: red first
        }
        // Channel order in the pixels is blue, green, red: products[2] is red.
        __m128i greys[4];
        for (int q = 0; q < 4; ++q) {
            __m512 sum = _mm512_add_ps(_mm512_add_ps(products[2][q], products[1][q]), products[0][q]);
            sum = _mm512_add_ps(_mm512_add_ps(sum, offset), half);
            sum = _mm512_min_ps(_mm512_max_ps(sum, _mm512_setzero_ps()), top);
            greys[q] = _mm512_cvtepi32_epi8(_mm512_i32gather_epi32(_mm512_cvttps_epi32(sum), curve, 1));
        }
        __m512i packed = _mm512_castsi128_si512(greys[0]);
        packed = _mm512_inserti32x4(packed, greys[1], 1);
        packed = _mm512_inserti32x4(packed, greys[2], 2);
        packed = _mm512_inserti32x4(packed, greys[3], 3);
        for (int j = 0; j < 4; ++j) {
            const __m512i pixels = _mm512_permutexvar_epi8(_mm512_load_si512(permutes.spread[j]), packed);
            _mm512_storeu_si512(o + 4 * (x + 16 * j), _mm512_or_si512(pixels, alpha));
        }
    }
    mapGreyRowAvx2(in + 4 * x, o + 4 * x, width - x);
}

#pragma GCC diagnostic pop

__attribute__((target("avx2"))) void ColourPipeline::mapRowAvx2(const uint8_t* in, uint8_t* o, int width) const {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u)), byte = _mm256_set1_epi32(0xFF);
    const auto& M = matrix_.m;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
        if (!allOpaque(px)) {
            mapRow(in + 4 * x, o + 4 * x, 8);
            continue;
        }
        const __m256 b = _mm256_i32gather_ps(inFloat_[2].data(), _mm256_and_si256(px, byte), 4);
        const __m256 g = _mm256_i32gather_ps(inFloat_[1].data(), _mm256_and_si256(_mm256_srli_epi32(px, 8), byte), 4);
        const __m256 r = _mm256_i32gather_ps(inFloat_[0].data(), _mm256_and_si256(_mm256_srli_epi32(px, 16), byte), 4);
        const __m256i ro = channelAvx2(r, g, b, M[0].data(), matrix_.offset[0], out_[0].data());
        const __m256i go = channelAvx2(r, g, b, M[1].data(), matrix_.offset[1], out_[1].data());
        const __m256i bo = channelAvx2(r, g, b, M[2].data(), matrix_.offset[2], out_[2].data());
        const __m256i result =
            _mm256_or_si256(_mm256_or_si256(bo, _mm256_slli_epi32(go, 8)), _mm256_or_si256(_mm256_slli_epi32(ro, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 4 * x), result);
    }
    mapRow(in + 4 * x, o + 4 * x, width - x);
}
#endif

ColourPipeline ColourPipeline::linearLight(const ColourMatrix& matrix, const std::array<Curve, 3>& shape) {
    const Curve decode = [](float e) { return srgbDecode(e); };
    std::array<Curve, 3> output;
    for (size_t c = 0; c < 3; ++c) {
        Curve s = shape[c];
        output[c] = [s](float l) { return srgbEncode(std::clamp(s ? s(l) : l, 0.f, 1.f)); };
    }
    return ColourPipeline({decode, decode, decode}, matrix, output);
}

ColourPipeline ColourPipeline::linearLight(const ColourMatrix& matrix, const Curve& shape) {
    return linearLight(matrix, std::array<Curve, 3>{shape, shape, shape});
}

void ColourPipeline::mapRows(const uint8_t* in, uint8_t* out, int width) const {
    if (diagonal_ && rowIsOpaque(in, width)) {
        static const OpaqueRowMapper mapOpaque = opaqueRowMapper();
        mapOpaque(in, out, width, {direct_[2].data(), direct_[1].data(), direct_[0].data()});
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (grey_ && hasVbmi()) {
        mapGreyRowVbmi(in, out, width);
        return;
    }
    if (avx2 && !diagonal_) {
        if (grey_) {
            mapGreyRowAvx2(in, out, width);
        } else {
            mapRowAvx2(in, out, width);
        }
        return;
    }
#endif
    mapRow(in, out, width);
}

QImage ColourPipeline::apply(const QImage& frame) const {
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    const int w = frame.width();
    parallelFor(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) mapRows(frame.constScanLine(y), rows[y], w);
    }, 16);
    return out;
}

}  // namespace vf::filters
