/*
 * Maps rows of opaque pixels through one table per colour channel, either byte by byte or 16
 * pixels at a time. Callers test a row with rowIsOpaque first, because the mappers write alpha 255
 * without looking at the input's alpha. opaqueRowMapper chooses the variant at run time from what
 * the processor supports.
 */
#include "filters/channel_tables.h"

#include <cstring>

#include "filters/pixels.h"
#include "filters/vbmi.h"

namespace vf::filters {

bool rowIsOpaque(const uint8_t* row, int width) {
    uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        // The AND keeps a bit only if every pixel has it, so a single alpha of 254 clears bit 24
        // and fails the test below. An empty row counts as opaque.
        all &= p;
    }
    return (all >> 24) == 0xFF;
}

void mapOpaqueRowPlain(const uint8_t* __restrict in, uint8_t* __restrict out, int width, ChannelTables t) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        out[kBlue] = t.blue[in[kBlue]];
        out[kGreen] = t.green[in[kGreen]];
        out[kRed] = t.red[in[kRed]];
        out[kAlpha] = 255;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The same as mapOpaqueRowPlain, 16 pixels at a time.
VF_VBMI void mapOpaqueRowVbmi(const uint8_t* in, uint8_t* out, int width, ChannelTables t) {
    const VbmiTable blue = loadVbmiTable(t.blue), green = loadVbmiTable(t.green), red = loadVbmiTable(t.red);
    // One bit for every fourth byte; shifted left by a channel's byte offset, it selects that
    // channel in all 16 pixels.
    constexpr __mmask64 kBlueBytes = 0x1111111111111111ull;
    const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i v = _mm512_loadu_si512(in + 4 * x);
        // The top bit of each byte, set for values from 128 up, is worked out once and shared by
        // the three lookups.
        const __mmask64 upper = _mm512_movepi8_mask(v);
        __m512i r = _mm512_mask_blend_epi8(kBlueBytes << kGreen, lookupVbmi(blue, v, upper), lookupVbmi(green, v, upper));
        r = _mm512_mask_blend_epi8(kBlueBytes << kRed, r, lookupVbmi(red, v, upper));
        r = _mm512_mask_blend_epi8(kBlueBytes << kAlpha, r, opaque);
        _mm512_storeu_si512(out + 4 * x, r);
    }
    // The last width % 16 pixels: of 1918, the loop does 1904 and this call 14.
    mapOpaqueRowPlain(in + 4 * x, out + 4 * x, width - x, t);
}

}  // namespace

OpaqueRowMapper opaqueRowMapper() { return hasVbmi() ? &mapOpaqueRowVbmi : &mapOpaqueRowPlain; }
#else
OpaqueRowMapper opaqueRowMapper() { return &mapOpaqueRowPlain; }
#endif

}  // namespace vf::filters
