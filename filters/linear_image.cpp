#include "filters/linear_image.h"

#include "filters/buffer_pool.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/srgb.h"

namespace vf::filters {

void decodeRow(const uint8_t* in, uint16_t* out, int width) {
    const auto& dec = srgbToLinear16();
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int a = in[kAlpha];
        if (a == 255) {
            out[0] = dec[in[0]]; out[1] = dec[in[1]]; out[2] = dec[in[2]]; out[3] = 65535;
            continue;
        }
        uint8_t straight[4];
        unpremultiply(in, straight);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>((dec[straight[c]] * a + 127) / 255);
        out[3] = static_cast<uint16_t>(a * 257);
    }
}

void encodeRow(const uint16_t* in, uint8_t* out, int width) {
    const uint8_t* enc = linear16ToSrgb();
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int a16 = in[3];
        if (a16 >= 65535 - 128) {
            out[0] = enc[in[0]]; out[1] = enc[in[1]]; out[2] = enc[in[2]]; out[3] = 255;
            continue;
        }
        const int a8 = (a16 + 128) / 257;
        out[3] = static_cast<uint8_t>(a8);
        for (int c = 0; c < 3; ++c) {
            const int straight = a16 == 0 ? 0 : std::min(65535, static_cast<int>(in[c] * 65535LL / a16));
            out[c] = static_cast<uint8_t>((enc[straight] * a8 + 127) / 255);
        }
    }
}

LinearImage decodeFrame(const QImage& frame) {
    LinearImage out(frame.width(), frame.height());
    parallelFor(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) decodeRow(frame.constScanLine(y), out.row(y), out.width);
    });
    return out;
}

QImage encodeFrame(const LinearImage& image) {
    QImage out = newPooledFrame(image.width, image.height);
    const WritableRows rows(out);
    parallelFor(image.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) encodeRow(image.row(y), rows[y], image.width);
    });
    return out;
}

}  // namespace vf::filters
