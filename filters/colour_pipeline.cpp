#include "filters/colour_pipeline.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "filters/channel_tables.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/srgb.h"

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
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) != -1) {
            mapRow(in + 4 * x, o + 4 * x, 8);  // not all opaque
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

__attribute__((target("avx2"))) void ColourPipeline::mapRowAvx2(const uint8_t* in, uint8_t* o, int width) const {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u)), byte = _mm256_set1_epi32(0xFF);
    const auto& M = matrix_.m;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) != -1) {
            mapRow(in + 4 * x, o + 4 * x, 8);  // not all opaque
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

QImage ColourPipeline::apply(const QImage& frame) const {
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    const int w = frame.width();
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    const bool wide = avx2 && !diagonal_;
#else
    const bool wide = false;
#endif
    const ChannelTables tables{direct_[2].data(), direct_[1].data(), direct_[0].data()};
    const OpaqueRowMapper mapOpaque = opaqueRowMapper();
    parallelFor(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = frame.constScanLine(y);
            if (diagonal_ && rowIsOpaque(in, w)) {
                mapOpaque(in, rows[y], w, tables);
                continue;
            }
#if defined(__x86_64__) && defined(__GNUC__)
            if (wide) {
                if (grey_) {
                    mapGreyRowAvx2(in, rows[y], w);
                } else {
                    mapRowAvx2(in, rows[y], w);
                }
                continue;
            }
#endif
            mapRow(in, rows[y], w);
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
