#pragma once
// A per-pixel colour transform in three table-driven steps: an input curve per channel (8-bit
// value -> 16-bit working value), a 3 x 3 matrix with offsets on the working values, and an
// output curve per channel (16-bit working value -> 8-bit value). The effect filters' colour
// operations are built on it with sRGB decoding as the input curve and encoding (after their
// own tone shaping) as the output curve, so they work in linear light at table speed.
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vf::filters {

// Channel order in this file: 0 = red, 1 = green, 2 = blue.
struct ColourMatrix {
    std::array<std::array<float, 3>, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // row = output channel
    std::array<float, 3> offset{0, 0, 0};                                        // added after the product

    static ColourMatrix identity() { return {}; }
    bool isIdentity() const;
};

// Luminance weights of linear sRGB (Rec. 709 primaries).
inline constexpr std::array<float, 3> kLinearLuma{0.2126f, 0.7152f, 0.0722f};

// A matrix that scales saturation about the linear luminance (0 = grey, 1 = unchanged).
ColourMatrix saturationMatrix(float saturation);
ColourMatrix operator*(const ColourMatrix& a, const ColourMatrix& b);  // a after b

class ColourPipeline {
public:
    using Curve = std::function<float(float)>;  // 0..1 -> 0..1

    // The general form: curves in the 0..1 range on both sides.
    ColourPipeline(const std::array<Curve, 3>& input, const ColourMatrix& matrix, const std::array<Curve, 3>& output);

    // Linear light: decode sRGB, apply the matrix, then shape[c] (linear -> linear), encode sRGB.
    static ColourPipeline linearLight(const ColourMatrix& matrix, const std::array<Curve, 3>& shape);
    static ColourPipeline linearLight(const ColourMatrix& matrix, const Curve& shape = {});

    // Applies to every pixel (unpremultiplied first when not opaque); alpha is kept.
    QImage apply(const QImage& frame) const;

private:
    // The working value of one pixel's channel.
    int working(size_t channel, float r, float g, float b) const;
    // One pixel; a row of them, several at once where the processor allows (same results).
    void mapPixel(const uint8_t* in, uint8_t* out) const;
    void mapRow(const uint8_t* in, uint8_t* out, int width) const;
#if defined(__x86_64__) && defined(__GNUC__)
    void mapRowAvx2(const uint8_t* in, uint8_t* out, int width) const;
    void mapGreyRowAvx2(const uint8_t* in, uint8_t* out, int width) const;
#endif

    std::array<std::array<uint16_t, 256>, 3> in_{};
    std::array<std::array<float, 256>, 3> inFloat_{};  // the same as floats, for gathering
    ColourMatrix matrix_;
    bool identity_ = true;
    // With no channel mixing (identity or diagonal matrix) each channel is one 8-bit table, and
    // opaque rows go through the shared channel-table mapper (64 bytes at a time where it can).
    bool diagonal_ = false;
    std::array<std::array<uint8_t, 256>, 3> direct_{};
    // With every output channel the same mix through the same curve (black and white looks)
    // one value serves all three: the matrix row's products are tabled per input value.
    bool grey_ = false;
    std::array<std::array<float, 256>, 3> product_{};
    std::vector<float> redGreen_;  // product_[0][r] + product_[1][g] at r + 256 g (256 KiB)
    std::array<std::vector<uint8_t>, 3> out_;  // 65536 entries each, then 4 bytes of padding
};

}  // namespace vf::filters
