#pragma once
// Internal: decoded pictures on their way to a screen (the player, thumbnails). HDR pictures
// (HLG, PQ) are tone mapped the way every export maps them, so a preview shows what a render
// writes; they are scaled to the size shown first, so the mapping costs what the shown
// picture costs.
#include <QSize>

#include "media/ffmpeg_util.h"
#include "media/frame_convert.h"
#include "media/tone_map.h"

namespace vf::media::detail {

class ScreenSdr {
public:
    // `frame` itself when it is SDR, else its SDR picture at `size` (empty: its own size),
    // valid until the next call. An HDR picture that cannot be mapped is given as it is.
    const AVFrame* toSdr(const AVFrame* frame, QSize size);

private:
    PictureConverter scaler_{PictureConverter::Rounding::Preview};
    ToneMapper toneMapper_;
    FramePtr sdr_;
};

}  // namespace vf::media::detail
