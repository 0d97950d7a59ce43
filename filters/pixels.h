#pragma once
// Pixel layout of the shared frame format (QImage::Format_ARGB32_Premultiplied on a
// little-endian machine): bytes B, G, R, A. Helpers every kernel uses.
#include <QImage>

#include <algorithm>
#include <cstdint>

namespace vf::filters {

inline constexpr int kBlue = 0;
inline constexpr int kGreen = 1;
inline constexpr int kRed = 2;
inline constexpr int kAlpha = 3;

// The input in the shared frame format (a cheap shallow copy when it already is).
QImage toFrameFormat(const QImage& image);

// A new, uninitialised picture of the same size in the shared frame format.
QImage newFrameLike(const QImage& image);

inline uint8_t clampToByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline uint8_t clampToByte(float v) {
    const float r = v + 0.5f;
    return static_cast<uint8_t>(r <= 0.f ? 0 : (r >= 255.f ? 255 : static_cast<int>(r)));
}

// Row access to a picture written by several threads at once: the pixel buffer is detached once,
// here, and never again (QImage::scanLine would detach on every call).
class WritableRows {
public:
    explicit WritableRows(QImage& image) : base_(image.bits()), stride_(image.bytesPerLine()) {}
    uint8_t* operator[](int y) const { return base_ + static_cast<qsizetype>(y) * stride_; }

private:
    uint8_t* base_;
    qsizetype stride_;
};

// Straight (unpremultiplied) colour of one premultiplied pixel, and back.
inline void unpremultiply(const uint8_t* in, uint8_t* out) {
    const int a = in[kAlpha];
    if (a == 255 || a == 0) {
        out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = in[3];
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::min(255, (in[c] * 255 + a / 2) / a));
    out[3] = static_cast<uint8_t>(a);
}

inline void premultiplyInPlace(uint8_t* px) {
    const int a = px[kAlpha];
    if (a == 255) return;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((px[c] * a + 127) / 255);
}

}  // namespace vf::filters
