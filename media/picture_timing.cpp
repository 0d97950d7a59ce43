/*
 * Samples the presentation times of a stream's first pictures, takes the median gap as their
 * spacing and, only if the longest stated duration is under half of it, seeks near the end for the
 * last picture.
 */
#include "media/picture_timing.h"

#include <algorithm>
#include <vector>

namespace vf::media::detail {

std::optional<PictureTiming> pictureTimingWhereStatedDisagrees(AVFormatContext* fmt, int index) {
    AVStream* st = fmt->streams[index];
    // The first pictures' presentation times and the longest duration stated for them.
    constexpr size_t kPictures = 48;
    std::vector<int64_t> times;
    int64_t stated = 0;
    PacketPtr packet = makePacket();
    // The limit of 4000 counts packets of every stream, so sparse pictures can't keep this reading
    // on.
    for (int read = 0; read < 4000 && times.size() < kPictures && av_read_frame(fmt, packet.get()) >= 0; ++read) {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
            times.push_back(packet->pts);
            stated = std::max(stated, packet->duration);
        }
        av_packet_unref(packet.get());
    }
    if (times.size() < 3 || stated <= 0) return std::nullopt;
    // Packets come in decode order; reordered pictures would otherwise lose or distort gaps.
    std::sort(times.begin(), times.end());
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) gaps.push_back(times[i] - times[i - 1]);
    }
    if (gaps.empty()) return std::nullopt;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    const int64_t spacing = gaps[gaps.size() / 2];
    // With spacing 33, a stated 1 goes on (2 < 33) and 17 stops here (34).
    if (2 * stated >= spacing) return std::nullopt;

    PictureTiming timing;
    timing.frameRate = 1.0 / (double(spacing) * av_q2d(st->time_base));
    // The last picture: read from a little before the end.
    const int64_t length = fmt->duration > 0 ? av_rescale_q(fmt->duration, AV_TIME_BASE_Q, st->time_base) : 0;
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : times.front();
    const int64_t back = av_rescale_q(2, AVRational{1, 1}, st->time_base);
    // With no known length the target is clamped to the first time, so reading starts there.
    if (av_seek_frame(fmt, index, std::max(first, first + length - back), AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
    int64_t last = times.back();
    while (av_read_frame(fmt, packet.get()) >= 0) {
        // The last packet read need not be the last shown.
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) last = std::max(last, packet->pts);
        av_packet_unref(packet.get());
    }
    timing.end = last + spacing;
    return timing;
}

}  // namespace vf::media::detail
