#pragma once
// Internal: whole-pixel cuts and turns of decoded 4:2:0 pictures, done on the planes
// themselves — the fast path of composed exports whose output is a crop and/or turn of one
// source frame (no YUV -> RGB -> YUV round trip, so no colour or chroma loss either).
#include <QRect>
#include <QSize>

#include "media/ffmpeg_util.h"
#include "media/video_compositing.h"

namespace vf::media::detail {

// The part of `plan` that makes the top-left `size` of its output (`size` at most the plan's
// output size): how the encoder's even size drops an odd last column/row of the picture.
WholePixelPlan planCutTo(const WholePixelPlan& plan, QSize size);

// A reference to the `rect` part of `frame` (no pixels copied: the plane pointers move).
// Luma is cut exactly; for subsampled chroma the offset is rounded down to the chroma grid,
// so with an odd x (or y) of a 4:2:0 picture the colour samples sit half a pixel further
// left (up) than exact — below what 4:2:0 can show, and what the ffmpeg program's crop filter
// does with exact=1 (without it, it moves the whole cut to the even pixel). Null when
// `rect` is not inside the frame or the format cannot be cut this way.
FramePtr cutFrame(const AVFrame* frame, QRect rect);

// Copies a w x h plane turned by the linear part (a, b, c, d) of a whole-pixel map (see
// WholePixelPlan) into `dst`, which is h x w for a quarter turn and w x h otherwise.
void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int a, int b, int c,
               int d);

// `frame` (8-bit 4:2:0, even size) turned by (a, b, c, d); a reference to it when there is
// nothing to turn. Null when out of memory.
FramePtr turnFrame(const AVFrame* frame, int a, int b, int c, int d);

}  // namespace vf::media::detail
