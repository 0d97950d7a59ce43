#pragma once
// Internal: same-size conversions between 8-bit 4:2:0 planes and BGRA pictures (ARGB32 on
// this little-endian machine), in fixed point with exact rounding. They serve the composed
// export, which takes every frame to RGB and back: swscale's general path for RGB -> 4:2:0
// costs several times more, and both directions here split the rows over the cores.
#include <cstdint>
#include <functional>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace vf::media::detail {

struct Yuv420Planes {
    uint8_t* data[3] = {};
    int linesize[3] = {};
};

// 4:2:0 (even width and height) from BGRA: luma of every pixel, colour of each 2x2 block
// from the block's average (what swscale's area filter gives), limited range, with the
// matrix of `space` (BT.601 for SMPTE 170M / BT.470BG, BT.709, BT.2020; anything else: as
// effectiveColourMatrix picks by height). Alpha is ignored: premultiplied pixels read as if
// over black.
void bgraToYuv420(const uint8_t* bgra, int stride, int width, int height, AVColorSpace space, Yuv420Planes out);

// BGRA (opaque) from 4:2:0 of any width and height, limited or full range; each colour sample
// serves its 2x2 block (no interpolation).
void yuv420ToBgra(const uint8_t* const src[3], const int srcStride[3], int width, int height, AVColorSpace space,
                  bool fullRange, uint8_t* bgra, int stride);

// Rows of opaque BGRA pixels mapped from `in` to `out` (which do not overlap).
using BgraRowMap = std::function<void(const uint8_t* in, uint8_t* out, int width)>;

// A same-size 8-bit 4:2:0 picture (even width and height) taken to BGRA as yuv420ToBgra does,
// each row through `map`, and back to 4:2:0 in `outSpace` as bgraToYuv420 does: the same
// samples as the three steps, two rows at a time in buffers that stay in the cache, with no
// whole RGB picture written and read back.
void mapYuv420(const uint8_t* const src[3], const int srcStride[3], int width, int height, AVColorSpace srcSpace,
               bool fullRange, const BgraRowMap& map, AVColorSpace outSpace, Yuv420Planes out);

}  // namespace vf::media::detail
