#include "filters/colour_pipeline.h"

#include <algorithm>
#include <cmath>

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
}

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
    const uint8_t* outR = out_[0].data();
    const uint8_t* outG = out_[1].data();
    const uint8_t* outB = out_[2].data();
    parallelFor(frame.height(), [&](int y0, int y1) {
        const auto& M = matrix_.m;
        const auto& off = matrix_.offset;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = frame.constScanLine(y);
            uint8_t* o = rows[y];
            for (int x = 0; x < frame.width(); ++x, in += 4, o += 4) {
                uint8_t px[4];
                unpremultiply(in, px);
                const float r = in_[0][px[kRed]];
                const float g = in_[1][px[kGreen]];
                const float b = in_[2][px[kBlue]];
                int ir, ig, ib;
                if (identity_) {
                    ir = static_cast<int>(r); ig = static_cast<int>(g); ib = static_cast<int>(b);
                } else {
                    ir = static_cast<int>(std::clamp(M[0][0] * r + M[0][1] * g + M[0][2] * b + off[0] + 0.5f, 0.f, 65535.f));
                    ig = static_cast<int>(std::clamp(M[1][0] * r + M[1][1] * g + M[1][2] * b + off[1] + 0.5f, 0.f, 65535.f));
                    ib = static_cast<int>(std::clamp(M[2][0] * r + M[2][1] * g + M[2][2] * b + off[2] + 0.5f, 0.f, 65535.f));
                }
                o[kRed] = outR[ir];
                o[kGreen] = outG[ig];
                o[kBlue] = outB[ib];
                o[kAlpha] = px[kAlpha];
                premultiplyInPlace(o);
            }
        }
    }, 16);
    return out;
}

}  // namespace vf::filters
