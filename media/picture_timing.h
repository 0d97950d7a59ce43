#pragma once
// Internal: picture streams whose stated picture durations disagree with the times their
// pictures show at. Some phones' Matroska writers state 1 ms for every block (or as the
// track's default): taken at their word, a movie of 30 pictures a second reads as 1,000 a
// second, and its last picture ends 1 ms after it starts. The spacing of the pictures' own
// times is what counts then.
#include <optional>

#include "media/ffmpeg_util.h"

namespace vf::media::detail {

struct PictureTiming {
    double frameRate = 0;  // pictures a second, from their spacing
    int64_t end = 0;       // stream time the last picture stops showing
};

// The timing of picture stream `index` of `fmt` where its stated durations are less than half
// the spacing of its pictures; nothing where they agree. Reads packets and seeks: call it on
// a demuxer of its own, after the streams are probed.
std::optional<PictureTiming> pictureTimingWhereStatedDisagrees(AVFormatContext* fmt, int index);

}  // namespace vf::media::detail
