/*
 * Implements per-pixel recolouring, 3x3 neighbourhood filters, a two-pass blur and coordinate
 * warps on 8-bit frames. The recolouring filters go through eachPixel, which hands them straight
 * colour and premultiplies again afterwards; toon, emboss and the blur read the stored
 * premultiplied bytes themselves. Work is split into bands of rows, each writing only its own
 * output rows and using its own scratch buffers, while tables and weights are built beforehand and
 * only read. Neighbours beyond the frame are replaced by the nearest edge pixel. The warps supply
 * just a coordinate mapping and leave the sampling to the warp code.
 */
#include "filters/colour_filter_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/simd.h"

namespace vf::filters {

namespace {

// Runs perPixel(in, out) over every pixel with straight (unpremultiplied) colour.
template <typename PerPixel>
QImage eachPixel(const QImage& frame, PerPixel perPixel) {
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    parallelFor(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = frame.constScanLine(y);
            uint8_t* o = rows[y];
            for (int x = 0; x < frame.width(); ++x, in += 4, o += 4) {
                // Opaque pixels are the same in straight and premultiplied form, so they skip both
                // conversions. In the other branch perPixel must write alpha as well, since
                // premultiplyInPlace works on the output pixel alone.
                if (in[kAlpha] == 255) {
                    perPixel(in, o);
                } else {
                    uint8_t px[4];
                    unpremultiply(in, px);
                    perPixel(px, o);
                    premultiplyInPlace(o);
                }
            }
        }
    }, 16);
    return out;
}

// The weights add up to 1, so the result stays within 0..255 and a grey pixel keeps its value.
float lumaOf(const uint8_t* px) {
    return kPipelineLuma[0] * px[kRed] + kPipelineLuma[1] * px[kGreen] + kPipelineLuma[2] * px[kBlue];
}

// Copies a row into buf with pad pixels repeated on either side; returns a pointer to pixel 0.
uint8_t* padRow(const uint8_t* row, int width, int pad, uint8_t* buf) {
    // buf needs room for width + 2 * pad pixels, and the row must have at least one pixel.
    // Afterwards indices from -pad to width + pad - 1 can be read relative to the returned
    // pointer.
    for (int i = 0; i < pad; ++i) {
        std::memcpy(buf + 4 * i, row, 4);
        std::memcpy(buf + 4 * (pad + width + i), row + 4 * (width - 1), 4);
    }
    std::memcpy(buf + 4 * pad, row, static_cast<size_t>(width) * 4);
    return buf + 4 * pad;
}

}  // namespace

QImage greyscale(const QImage& frame) {
    return eachPixel(frame, [](const uint8_t* in, uint8_t* o) {
        const uint8_t l = clampToByte(lumaOf(in));
        o[kBlue] = l; o[kGreen] = l; o[kRed] = l; o[kAlpha] = in[kAlpha];
    });
}

QImage mapLuminance(const QImage& frame, const std::function<std::array<float, 3>(float)>& colourOf) {
    // The result depends on luminance only: tabulate it finely (4096 steps) once.
    constexpr int kSteps = 4096;
    std::vector<std::array<uint8_t, 3>> table(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        // Dividing by kSteps - 1 makes the last entry stand for luminance exactly 1.
        const auto c = colourOf(static_cast<float>(i) / (kSteps - 1));
        for (size_t k = 0; k < 3; ++k) table[static_cast<size_t>(i)][k] = clampToByte(std::clamp(c[k], 0.f, 1.f) * 255.f);
    }
    constexpr float toIndex = (kSteps - 1) / 255.f;
    return eachPixel(frame, [&](const uint8_t* in, uint8_t* o) {
        // Rounds to the nearest step: luminance 128 gives 2055.5 + 0.5, so entry 2056. White lands
        // on 4095, the last entry, with half a step to spare against float error.
        const auto& c = table[static_cast<size_t>(lumaOf(in) * toIndex + 0.5f)];
        o[kRed] = c[0]; o[kGreen] = c[1]; o[kBlue] = c[2]; o[kAlpha] = in[kAlpha];
    });
}

QImage colourMatrix(const QImage& frame, const Matrix3& m) {
    // Products tabulated in 16.16 fixed point, per input channel and value, for all three
    // outputs at once in the pixel's byte order (B, G, R, A): three lookups and two vector adds
    // a pixel.
    std::array<std::array<I32x4, 256>, 3> lut{};  // by input channel R, G, B
    for (size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            I32x4& entry = lut[c][static_cast<size_t>(v)];
            for (size_t r = 0; r < 3; ++r) {
                const int lane = r == 0 ? kRed : (r == 1 ? kGreen : kBlue);
                // A product takes 16 fraction bits, so the absolute values in a matrix row may add
                // up to about 128 before the sum of three entries overflows 32 bits.
                entry[lane] = static_cast<int32_t>(std::lround(m[r][c] * v * 65536.0));
            }
            entry[kAlpha] = 0;
        }
    }
    return eachPixel(frame, [&](const uint8_t* in, uint8_t* o) {
        // Adding 32768, one half in 16.16, makes the shift round to nearest. With a coefficient of
        // 0.5 and input 101, 3309568 + 32768 shifts down to 51.
        I32x4 s = lut[0][in[kRed]] + lut[1][in[kGreen]] + lut[2][in[kBlue]] + 32768;
        s >>= 16;
        // Both clamps must come before the conversion to bytes, which keeps just the low 8 bits:
        // 256 would turn into 0.
        s = s < 0 ? I32x4{0, 0, 0, 0} : s;
        s = s > 255 ? I32x4{255, 255, 255, 255} : s;
        // The alpha lane held only the rounding term until here; the input's alpha replaces it.
        s[kAlpha] = in[kAlpha];
        const U8x4 bytes = __builtin_convertvector(s, U8x4);
        std::memcpy(o, &bytes, sizeof bytes);
    });
}

Matrix3 hueRotationMatrix(double degrees) {
    const Matrix3 toYiq{{{0.299, 0.587, 0.114}, {0.595716, -0.274453, -0.321263}, {0.211456, -0.522591, 0.31135}}};
    const Matrix3 fromYiq{{{1.0, 0.9563, 0.6210}, {1.0, -0.2721, -0.6474}, {1.0, -1.1070, 1.7046}}};
    // The hue angle atan2(Q, I) decreases by the rotation; luma and chroma stay.
    const double t = degrees * M_PI / 180.0;
    // Acts on (Y, I, Q) columns. At 90 degrees (I, Q) = (1, 0) becomes (0, -1), while the first
    // row and column leave Y alone.
    const Matrix3 turn{{{1, 0, 0}, {0, std::cos(t), std::sin(t)}, {0, -std::sin(t), std::cos(t)}}};
    auto mul = [](const Matrix3& a, const Matrix3& b) {
        Matrix3 out{};
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
                for (size_t k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
        return out;
    };
    // The rightmost matrix applies first: to YIQ, turn, back to RGB. The constants are rounded, so
    // 0 degrees gives very nearly, not exactly, the identity.
    return mul(fromYiq, mul(turn, toYiq));
}

QImage toon(const QImage& frame, float threshold, float levels) {
    const int w = frame.width();
    const int h = frame.height();
    std::array<uint8_t, 256> quantised{};
    for (int v = 0; v < 256; ++v) {
        // Rounds to the nearest multiple of 1 / levels: with 5 levels, 100 becomes 2/5 of 255,
        // which is 102. A whole number of levels yields levels + 1 output values, black included;
        // levels must not be 0.
        quantised[static_cast<size_t>(v)] = clampToByte(std::floor(v / 255.f * levels + 0.5f) / levels * 255.f);
    }
    // mag >= threshold with the Sobel sums in 8-bit units: h² + v² >= (threshold · 255)².
    const float limit = threshold * 255.f;
    // Rounding up lets the integer comparison below give the same answer as the real-valued one.
    // The small deduction stops float error from adding one: a threshold of 0.2 should give 2601,
    // even if the square comes out as 2601.0004.
    const int limitSquared = static_cast<int>(std::ceil(limit * limit - 1e-3f));
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        // Three padded row copies per band, one pixel wider on each side, so the loop can read x -
        // 1 and x + 1 without testing for borders.
        std::vector<uint8_t> a(static_cast<size_t>(w + 2) * 4), b(a.size()), c(a.size());
        for (int y = y0; y < y1; ++y) {
            const uint8_t* top = padRow(frame.constScanLine(std::max(y - 1, 0)), w, 1, a.data());
            const uint8_t* mid = padRow(frame.constScanLine(y), w, 1, b.data());
            const uint8_t* bot = padRow(frame.constScanLine(std::min(y + 1, h - 1)), w, 1, c.data());
            uint8_t* o = rows[y];
            for (int x = 0; x < w; ++x) {
                // Edges are detected on the red channel alone.
                const int i = 4 * x + kRed;
                const int tl = top[i - 4], t = top[i], tr = top[i + 4];
                const int l = mid[i - 4], r = mid[i + 4];
                const int bl = bot[i - 4], bm = bot[i], br = bot[i + 4];
                // Each sum lies within ±1020 (4 * 255), so the sum of the squares is at most
                // 2080800 and fits an int easily.
                const int gh = -tl - 2 * t - tr + bl + 2 * bm + br;
                const int gv = -bl - 2 * l - tl + br + 2 * r + tr;
                const uint8_t* centre = mid + 4 * x;
                uint8_t* px = o + 4 * x;
                if (gh * gh + gv * gv >= limitSquared) {
                    px[kRed] = px[kGreen] = px[kBlue] = 0;
                } else {
                    px[kRed] = quantised[centre[kRed]];
                    px[kGreen] = quantised[centre[kGreen]];
                    px[kBlue] = quantised[centre[kBlue]];
                }
                px[kAlpha] = centre[kAlpha];
                if (px[kAlpha] != 255) {
                    // Quantising can lift a premultiplied colour above its alpha, which the format
                    // does not allow: with 5 levels, colour 100 at alpha 100 becomes 102 and is
                    // cut back to 100.
                    for (int k = 0; k < 3; ++k) px[k] = std::min(px[k], px[kAlpha]);
                }
            }
        }
    }, 16);
    return out;
}

QImage gaussianTwoPass(const QImage& frame, int sampleRadius, double sigma) {
    const int w = frame.width();
    const int h = frame.height();
    const int taps = 2 * sampleRadius + 1;
    // Weights in 1/256ths summing to exactly 256 (the centre takes the remainder), so the
    // sums fit 16 bits and the passes run on 16-bit lanes.
    std::vector<double> exact(static_cast<size_t>(taps));
    double total = 0;
    // Stores the unnormalised Gaussian weights and sums them in the same step; dividing by total
    // comes later. sigma must not be 0.
    for (int i = -sampleRadius; i <= sampleRadius; ++i) total += exact[static_cast<size_t>(i + sampleRadius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    std::vector<uint16_t> weight(static_cast<size_t>(taps));
    int sum = 0;
    for (int k = 0; k < taps; ++k) {
        if (k == sampleRadius) continue;
        weight[static_cast<size_t>(k)] = static_cast<uint16_t>(std::lround(exact[static_cast<size_t>(k)] / total * 256.0));
        sum += weight[static_cast<size_t>(k)];
    }
    // For radius 1 and sigma 1 the outer weights round to 70 each, leaving 116 for the centre.
    // With a total of 256, flat areas pass through unchanged.
    weight[static_cast<size_t>(sampleRadius)] = static_cast<uint16_t>(256 - sum);

    // Vertical pass into an 8-bit buffer, then the horizontal pass.
    QImage between = newFrameLike(frame);
    const WritableRows mid(between);
    const size_t n = static_cast<size_t>(w) * 4;
    parallelFor(h, [&](int y0, int y1) {
        std::vector<uint16_t> acc(n);
        for (int y = y0; y < y1; ++y) {
            // Starting at 128, half of the divisor 256, rounds the final shift to nearest. White
            // reaches 128 + 256 * 255 = 65408, just inside 16 bits.
            std::fill(acc.begin(), acc.end(), uint16_t{128});
            for (int k = 0; k < taps; ++k) {
                const uint8_t* row = frame.constScanLine(std::clamp(y + k - sampleRadius, 0, h - 1));
                const uint16_t wk = weight[static_cast<size_t>(k)];
                // Taps form the outer loop, so the inner one runs over consecutive bytes with a
                // single weight. All four channels are treated alike, alpha included, which
                // premultiplied colour permits.
                for (size_t i = 0; i < n; ++i) acc[i] = static_cast<uint16_t>(acc[i] + wk * row[i]);
            }
            uint8_t* o = mid[y];
            for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(acc[i] >> 8);
        }
    }, 16);
    // The second pass reads the rows of between, so the first has to be finished. Its output needs
    // a separate picture only from the vertical pass's view: that pass reads neighbouring rows of
    // the source.
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        std::vector<uint8_t> padded(static_cast<size_t>(w + 2 * sampleRadius) * 4);
        std::vector<uint16_t> acc(n);
        for (int y = y0; y < y1; ++y) {
            // Steps back from pixel 0 to the start of the padded buffer. Tap k then reads source
            // pixel x + k - sampleRadius for output pixel x, and the padding covers the overhang
            // at both ends.
            const uint8_t* row = padRow(between.constScanLine(y), w, sampleRadius, padded.data()) - 4 * sampleRadius;
            std::fill(acc.begin(), acc.end(), uint16_t{128});
            for (int k = 0; k < taps; ++k) {
                const uint16_t wk = weight[static_cast<size_t>(k)];
                const uint8_t* src = row + 4 * k;
                for (size_t i = 0; i < n; ++i) acc[i] = static_cast<uint16_t>(acc[i] + wk * src[i]);
            }
            uint8_t* o = rows[y];
            for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(acc[i] >> 8);
        }
    }, 16);
    return out;
}

QImage emboss(const QImage& frame, float intensity) {
    const int w = frame.width();
    const int h = frame.height();
    // Rows apply to the row above, the pixel's own row and the row below; weights in 1/256ths.
    const int k = static_cast<int>(std::lround(intensity * 256.f));
    // The weights around the centre cancel out and leave a total of 256, so flat areas keep their
    // value at any intensity; only differences along the falling diagonal are added or subtracted.
    const int kernel[3][3] = {{-2 * k, -k, 0}, {-k, 256, k}, {0, k, 2 * k}};
    QImage out = newFrameLike(frame);
    const WritableRows rows(out);
    parallelFor(h, [&](int y0, int y1) {
        std::vector<uint8_t> a(static_cast<size_t>(w + 2) * 4), b(a.size()), c(a.size());
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src[3] = {padRow(frame.constScanLine(std::max(y - 1, 0)), w, 1, a.data()),
                                     padRow(frame.constScanLine(y), w, 1, b.data()),
                                     padRow(frame.constScanLine(std::min(y + 1, h - 1)), w, 1, c.data())};
            uint8_t* o = rows[y];
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    // Half of 256, so the shift below rounds to nearest. The sum may be negative
                    // or exceed 255 after the shift, hence the clamp.
                    int s = 128;
                    for (int r = 0; r < 3; ++r)
                        for (int col = 0; col < 3; ++col) s += kernel[r][col] * src[r][4 * (x + col - 1) + ch];
                    o[4 * x + ch] = clampToByte(s >> 8);
                }
                o[4 * x + kAlpha] = src[1][4 * x + kAlpha];
                premultiplyInPlace(o + 4 * x);
            }
        }
    }, 16);
    return out;
}

std::shared_ptr<const CachedWarp> makePinch(float radius, float scale, std::array<float, 2> centre) {
    // The parameters are captured by value because the mapping outlives this call.
    return std::make_shared<const CachedWarp>([=](float u, float v, int width, int height) {
        const float aspect = static_cast<float>(height) / static_cast<float>(width);
        const float du = u - centre[0];
        // Scales the vertical offset from mid-frame by height / width, so distances are in frame
        // widths and the affected area is round in pixels. At 1920 x 1080, v = 1 becomes 0.78125.
        const float dv = (v - 0.5f) * aspect + 0.5f - centre[1];
        const float d = std::sqrt(du * du + dv * dv);
        if (d >= radius) return std::array<float, 2>{u, v};
        // The offset from the centre is multiplied by this factor: 1 + scale in the middle,
        // falling to 1 at d = 0.5. With scale 0.5 and d = 0.1 it is 1.4. A radius of 0.5 therefore
        // meets the untouched surroundings without a step.
        const float percent = 1.f + (1.f - 2.f * d) * scale;
        return std::array<float, 2>{centre[0] + (u - centre[0]) * percent, centre[1] + (v - centre[1]) * percent};
    });
}

QImage stretch(const QImage& frame, std::array<float, 2> centre) {
    auto axis = [](float p, float c) {
        const float n = 2.f * p - 2.f * c;
        const float a = std::abs(n);
        // A smooth step that is 0 up to a = 0.25 and 1 from a = 0.5; a is twice the distance from
        // the centre.
        float t = std::clamp((a - 0.25f) / 0.25f, 0.f, 1.f);
        t = t * t * (3.f - 2.f * t);
        // Near the centre the offset is halved, further out it is kept, with a smooth blend
        // between. For centre 0.5, position 0.6 maps to 0.55, while 0.9 stays at 0.9.
        const float stretched = a / 2.f + (a / 2.f) * t;
        return (std::copysign(stretched, n) + 2.f * c - 1.f) / 2.f + 0.5f;
    };
    // Each axis is stretched on its own.
    return separableWarp(frame, [&](float u) { return axis(u, centre[0]); }, [&](float v) { return axis(v, centre[1]); });
}

}  // namespace vf::filters
