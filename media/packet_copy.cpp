#include "media/packet_copy.h"

#include <algorithm>

#include "media/video_track_reader.h"

namespace vf::media::detail {

std::unique_ptr<PacketCopy> PacketCopy::create(const CompositionTrack& track, const TimeRange& range, OutputFile& out,
                                               MediaError& error) {
    const auto segments = segmentsInRange(track, range);
    if (segments.size() != 1 || segments[0].isEmpty()) return nullptr;
    const CompositionSegment& s = segments[0];
    if (s.sourceRange.duration != s.targetRange.duration || s.targetRange.start != Time::zero()) return nullptr;
    const auto& file = s.source->asset()->sourceFile();
    if (!file) return nullptr;
    auto demuxer = Demuxer::open(file, error, StreamInfo::ReuseProbe);
    if (!demuxer) return nullptr;
    AVFormatContext* in = demuxer->context();
    const int index = s.source->info().streamIndex;
    if (index < 0 || unsigned(index) >= in->nb_streams) return nullptr;
    const AVStream* st = in->streams[index];
    if (!out.canHold(st->codecpar->codec_id)) return nullptr;

    std::unique_ptr<PacketCopy> copy(new PacketCopy);
    copy->stream_ = out.addCopiedStream(st->codecpar, st->time_base);
    if (!copy->stream_) {
        error = {MediaErrorCode::CannotWrite, "The sound could not be added to the movie."};
        return nullptr;
    }
    copy->out_ = &out;
    copy->sourceIndex_ = index;
    copy->timeBase_ = st->time_base;
    const Time origin = s.source->info().streamOrigin;
    copy->start_ = timestampFromTime(s.sourceRange.start + origin, st->time_base);
    copy->end_ = timestampFromTime(s.sourceRange.end() + origin, st->time_base);
    copy->outputZero_ = copy->start_;
    copy->fromFirstPacket_ = s.sourceRange.start <= s.source->timeRange().start;
    for (unsigned i = 0; i < in->nb_streams; ++i) in->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (!copy->fromFirstPacket_) av_seek_frame(in, index, copy->start_, AVSEEK_FLAG_BACKWARD);
    copy->demuxer_ = std::move(demuxer);
    return copy;
}

bool PacketCopy::copyNext(MediaError& error) {
    AVFormatContext* in = demuxer_->context();
    while (!done_) {
        const int rc = av_read_frame(in, packet_.get());
        if (rc < 0) {
            done_ = true;
            error = demuxer_->readFailure(rc);
            return false;
        }
        if (packet_->stream_index != sourceIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        const int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        const int64_t duration = std::max<int64_t>(packet_->duration, 0);
        if (pts != AV_NOPTS_VALUE && pts >= end_) {
            done_ = true;
            av_packet_unref(packet_.get());
            return false;
        }
        if (pts != AV_NOPTS_VALUE && !fromFirstPacket_ && pts + duration <= start_) {
            av_packet_unref(packet_.get());  // before the range, reached by the seek
            continue;
        }
        if (packet_->pts != AV_NOPTS_VALUE) packet_->pts -= outputZero_;
        if (packet_->dts != AV_NOPTS_VALUE) packet_->dts -= outputZero_;
        if (pts != AV_NOPTS_VALUE) {
            copiedUntil_ = max(copiedUntil_, timeFromTimestamp(pts - outputZero_ + duration, timeBase_));
        }
        packet_->stream_index = stream_->index;
        packet_->pos = -1;
        const bool ok = out_->write(packet_.get(), timeBase_, error);
        av_packet_unref(packet_.get());
        if (!ok) done_ = true;
        return ok;
    }
    return false;
}

}  // namespace vf::media::detail
