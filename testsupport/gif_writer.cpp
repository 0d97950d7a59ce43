/*
 * Builds a GIF in memory as one run of bytes: header and global palette, then for each frame an
 * optional graphic control block, an image descriptor and its LZW data, and last the trailer byte.
 * gifFrame makes single-colour frames for writeGif to take. Nothing is checked here: a frame needs
 * w * h pixels, each an index from 0 to 3, because 4 and 5 are the clear and end codes.
 */
#include "testsupport/gif_writer.h"

#include <algorithm>

namespace vf::test {

GifFrame gifFrame(int x, int y, int w, int h, uint8_t colour, std::optional<int> delayCs, int disposal) {
    return GifFrame{x, y, w, h, std::vector<uint8_t>(size_t(w) * size_t(h), colour), delayCs, disposal, -1};
}

QByteArray writeGif(int width, int height, const std::vector<GifFrame>& frames) {
    QByteArray out("GIF89a");
    const auto le16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    le16(width);
    le16(height);
    out.append(char(0xF1));  // global palette of 4 entries, 8 bits a channel
    out.append(char(0));     // background index
    out.append(char(0));     // square pixels
    for (uint32_t c : kGifPalette) {
        out.append(char((c >> 16) & 0xff));
        out.append(char((c >> 8) & 0xff));
        out.append(char(c & 0xff));
    }
    for (const GifFrame& f : frames) {
        // A frame without a delay also loses its disposal and transparent index, as all three
        // travel in this block.
        if (f.delayCs) {
            out.append("\x21\xF9\x04", 3);
            out.append(char((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
            le16(*f.delayCs);
            out.append(char(f.transparent >= 0 ? f.transparent : 0));
            out.append(char(0));
        }
        out.append(char(0x2C));
        le16(f.x);
        le16(f.y);
        le16(f.w);
        le16(f.h);
        out.append(char(0));  // no local palette, not interlaced
        out.append(char(2));  // minimum code size
        std::vector<uint8_t> bytes;
        uint32_t acc = 0;
        int bits = 0;
        const auto code = [&](int c) {
            // Codes are packed from the low bit up: clear (4), then pixels 1 and 2, make 4 + 8 +
            // 128 = 0x8C as the first byte, with one bit left over.
            acc |= uint32_t(c) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.push_back(uint8_t(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            // The clear empties the decoder's table before it grows enough to widen the codes to 4
            // bits.
            if (i % 2 == 0) code(4);  // clear
            code(f.pixels[i]);
        }
        code(5);  // end of information
        if (bits > 0) bytes.push_back(uint8_t(acc & 0xff));
        // A sub-block's length is one byte, so 300 bytes go out as 255 and 45; the zero after the
        // loop ends the frame's data.
        for (size_t i = 0; i < bytes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - i);
            out.append(char(n));
            out.append(reinterpret_cast<const char*>(bytes.data() + i), qsizetype(n));
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

}  // namespace vf::test
