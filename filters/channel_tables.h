#pragma once
// Rows of pixels mapped through one 8-bit table per colour channel: the fast path of every
// filter whose channels do not mix (tone curves, invert, posterize, clamp). Video frames are
// opaque, so the opaque rows are the ones that must be fast; translucent rows stay with the
// filters' own per-pixel code (each treats straight colour its own way).
#include <cstdint>

namespace vf::filters {

struct ChannelTables {
    const uint8_t* blue;
    const uint8_t* green;
    const uint8_t* red;
};

// True when every pixel of the row has alpha 255.
bool rowIsOpaque(const uint8_t* row, int width);

// Maps a row of opaque pixels (alpha stays 255); in and out must not overlap.
using OpaqueRowMapper = void (*)(const uint8_t* in, uint8_t* out, int width, ChannelTables tables);
// The fastest mapper the processor runs (64 bytes at a time with AVX-512 VBMI); every one
// gives the same bytes.
OpaqueRowMapper opaqueRowMapper();
// The plain one, for tests that compare the two.
void mapOpaqueRowPlain(const uint8_t* in, uint8_t* out, int width, ChannelTables tables);

}  // namespace vf::filters
