#include "media/key_frame_seek.h"

#include <algorithm>

namespace vf::media::detail {
namespace {

// The next packet of stream `index`; false at the end or on a read error.
bool nextPacket(AVFormatContext* in, int index, AVPacket* packet) {
    for (;;) {
        av_packet_unref(packet);
        if (av_read_frame(in, packet) < 0) return false;
        if (packet->stream_index == index) return true;
    }
}

bool seekToStart(AVFormatContext* in, int index) {
    const AVStream* st = in->streams[index];
    // Before the first time: the stream's start is that of its first shown picture, and
    // pictures shown after it can be decoded before it.
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const int64_t before = first - std::max<int64_t>(1, av_rescale_q(10, AVRational{1, 1}, st->time_base));
    if (av_seek_frame(in, index, before, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    if (av_seek_frame(in, index, first, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    if (in->iformat && !(in->iformat->flags & AVFMT_NO_BYTE_SEEK)) return av_seek_frame(in, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    return false;
}

}  // namespace

bool seekBackward(AVFormatContext* in, int index, int64_t target) {
    const AVStream* st = in->streams[index];
    if (st->start_time != AV_NOPTS_VALUE && target <= st->start_time) return seekToStart(in, index);
    return av_seek_frame(in, index, target, AVSEEK_FLAG_BACKWARD) >= 0 || seekToStart(in, index);
}

std::optional<KeyFrameAt> findKeyFrameAtOrBefore(AVFormatContext* in, int index, int64_t target, int64_t decodeLead) {
    const AVStream* st = in->streams[index];
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : INT64_MIN;
    // Steps back of a second, then twice as far each time.
    int64_t step = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, st->time_base));
    int64_t from = target;
    PacketPtr packet = makePacket();
    for (int tries = 0; tries < 40; ++tries) {
        const bool atStart = from <= first || tries == 39;
        if (atStart) from = first;
        if (!(atStart ? seekToStart(in, index) : seekBackward(in, index, from))) return std::nullopt;
        std::optional<KeyFrameAt> best, firstKey;
        while (nextPacket(in, index, packet.get())) {
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            // A packet decoded after the target shows after it, and so does every later one.
            if (dts != AV_NOPTS_VALUE && dts - decodeLead > target && (best || !atStart || firstKey)) break;
            if (!(packet->flags & AV_PKT_FLAG_KEY) || pts == AV_NOPTS_VALUE) continue;
            // A seek to the key frame's own decode time lands on it or before it.
            const KeyFrameAt key{dts != AV_NOPTS_VALUE ? std::min(from, dts) : from, pts, dts};
            if (!firstKey) firstKey = key;
            if (pts <= target) best = key;
        }
        av_packet_unref(packet.get());
        if (best) return best;
        if (atStart) return firstKey;
        const bool lastStep = first != INT64_MIN ? from - first <= step : from <= INT64_MIN / 2;
        from = lastStep ? first : from - step;
        step = step > INT64_MAX / 2 ? step : step * 2;
    }
    return std::nullopt;
}

}  // namespace vf::media::detail

