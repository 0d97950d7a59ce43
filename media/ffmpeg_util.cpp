/*
 * Turns FFmpeg error codes into text and converts between stream timestamps and media time,
 * mapping a missing value on one side to a missing value on the other.
 */
#include "media/ffmpeg_util.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vf::media::detail {

// A 64-bit by 32-bit product cannot overflow this type, so whether it fits can be tested
// afterwards.
__extension__ typedef __int128 i128;

std::string errorString(int averror) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buf, sizeof buf);
    return buf;
}

Time timeFromTimestamp(int64_t ts, AVRational tb) {
    if (ts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) return Time::invalid();
    if (tb.num == 1) return Time::make(ts, tb.den);
    // Express num/den ticks exactly when the product fits, otherwise at microseconds.
    const i128 v = i128(ts) * tb.num;
    // With a time base of 1001/30000, timestamp 2 becomes exactly 2002/30000.
    if (v <= INT64_MAX && v >= INT64_MIN) return Time::make(int64_t(v), tb.den);
    return Time::make(av_rescale_q(ts, tb, AVRational{1, 1000000}), 1000000);
}

int64_t timestampFromTime(const Time& t, AVRational tb) {
    if (!t.isNumeric()) return AV_NOPTS_VALUE;
    // PASS_MINMAX hands INT64_MIN and INT64_MAX through unscaled.
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, tb,
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

}  // namespace vf::media::detail
