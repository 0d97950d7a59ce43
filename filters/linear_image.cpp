#include "filters/linear_image.h"

#include <algorithm>
#include <cstring>

#include "filters/buffer_pool.h"
#include "filters/parallel.h"
#include "filters/pixels.h"
#include "filters/srgb.h"
#include "filters/vbmi.h"

namespace vf::filters {

namespace {

// The plain conversions, pixel by pixel; the wide ones below give the same values.
void decodeRowPlain(const uint8_t* in, uint16_t* out, int width) {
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

void encodeRowPlain(const uint16_t* in, uint8_t* out, int width) {
    const uint8_t* enc = linear16ToSrgb();
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int a16 = in[3];
        if (a16 >= 65535 - 128) {
            // One 4-byte store instead of four byte stores: the output frame is usually not in
            // the cache, and byte stores queue up behind its misses.
            const uint32_t px = enc[in[0]] | (uint32_t{enc[in[1]]} << 8) | (uint32_t{enc[in[2]]} << 16) | 0xFF000000u;
            std::memcpy(out, &px, sizeof px);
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

using DecodeRowFn = void (*)(const uint8_t*, uint16_t*, int);

#if defined(__x86_64__) && defined(__GNUC__)
// Opaque pixels decode with one table read per byte, alpha included (255 decodes to 65535). With
// AVX-512 VBMI the 256-entry table is held in registers as its low bytes and its high bytes
// (four 64-byte quarters each), so 16 pixels take a few byte permutes instead of 48 loads.

// The decode table as low bytes and high bytes, and the byte permutes that interleave them
// into the 16-bit samples of pixels 0-7 and 8-15.
struct DecodeBytes {
    alignas(64) uint8_t low[256];
    alignas(64) uint8_t high[256];
    alignas(64) uint8_t first[64];
    alignas(64) uint8_t second[64];
};

const DecodeBytes& decodeBytes() {
    static const DecodeBytes bytes = [] {
        DecodeBytes b{};
        const auto& dec = srgbToLinear16();
        for (size_t i = 0; i < 256; ++i) {
            b.low[i] = static_cast<uint8_t>(dec[i] & 0xFF);
            b.high[i] = static_cast<uint8_t>(dec[i] >> 8);
        }
        for (int j = 0; j < 32; ++j) {
            b.first[2 * j] = static_cast<uint8_t>(j);
            b.first[2 * j + 1] = static_cast<uint8_t>(64 + j);
            b.second[2 * j] = static_cast<uint8_t>(32 + j);
            b.second[2 * j + 1] = static_cast<uint8_t>(96 + j);
        }
        return b;
    }();
    return bytes;
}

VF_VBMI void decodeRowVbmi(const uint8_t* in, uint16_t* out, int width) {
    const DecodeBytes& t = decodeBytes();
    const VbmiTable low = loadVbmiTable(t.low), high = loadVbmiTable(t.high);
    const __m512i firstHalf = _mm512_load_si512(t.first), secondHalf = _mm512_load_si512(t.second);
    constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
    const __m512i allOnes = _mm512_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i v = _mm512_loadu_si512(in + 4 * x);
        if ((_mm512_cmpeq_epi8_mask(v, allOnes) & kAlphaBytes) != kAlphaBytes) {
            decodeRowPlain(in + 4 * x, out + 4 * x, 16);  // some pixel is not opaque
            continue;
        }
        const __mmask64 upper = _mm512_movepi8_mask(v);
        const __m512i l = lookupVbmi(low, v, upper), h = lookupVbmi(high, v, upper);
        _mm512_storeu_si512(out + 4 * x, _mm512_permutex2var_epi8(l, firstHalf, h));
        _mm512_storeu_si512(out + 4 * x + 32, _mm512_permutex2var_epi8(l, secondHalf, h));
    }
    decodeRowPlain(in + 4 * x, out + 4 * x, width - x);
}

DecodeRowFn pickDecodeRow() { return hasVbmi() ? &decodeRowVbmi : &decodeRowPlain; }
#else
DecodeRowFn pickDecodeRow() { return &decodeRowPlain; }
#endif

}  // namespace

void decodeRow(const uint8_t* in, uint16_t* out, int width) {
    static const DecodeRowFn fn = pickDecodeRow();
    fn(in, out, width);
}

void encodeRow(const uint16_t* in, uint8_t* out, int width) { encodeRowPlain(in, out, width); }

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
