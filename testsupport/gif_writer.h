#pragma once
// Writes small GIF89a files byte by byte, for tests of GIF decoding: frames at offsets
// (sub-rectangles), per-frame delays (or none at all), disposal and a transparent index.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace vf::test {

// The global palette every written GIF carries, as 0xRRGGBB.
inline constexpr uint32_t kGifPalette[4] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF};
enum GifColour : uint8_t { GifRed = 0, GifBlue = 1, GifGreen = 2, GifWhite = 3 };

struct GifFrame {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;  // w * h palette indices, row by row
    std::optional<int> delayCs;   // hundredths of a second; nothing: no graphic control block
    int disposal = 1;             // 1 keep, 2 clear to background, 3 restore what was before
    int transparent = -1;         // a palette index, or -1
};

// A frame of one colour.
GifFrame gifFrame(int x, int y, int w, int h, uint8_t colour, std::optional<int> delayCs, int disposal = 1);

// The picture data is LZW coded with a clear code after every two pixels, so every code is
// 3 bits wide.
QByteArray writeGif(int width, int height, const std::vector<GifFrame>& frames);

}  // namespace vf::test
