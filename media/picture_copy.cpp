/*
 * Copies a movie's picture packets into an OutputFile when the source already has the form an
 * encoder would give it. create() judges the segment and the probed parameters before it opens the
 * file, then adds the stream and works out the end and zero timestamps. copyNext() uses these to
 * write one packet per call, from the first key frame on, and keeps track of the output time
 * reached.
 */
#include "media/picture_copy.h"

#include <algorithm>

#include "media/frame_convert.h"
#include "media/tone_map.h"
#include "media/video_track_reader.h"

namespace vf::media::detail {

std::unique_ptr<PictureCopy> PictureCopy::create(const CompositionTrack& track, const TimeRange& range,
                                                 QSize sizeLimit, OutputFile& out, MediaError& error) {
    const auto segments = segmentsInRange(track, range);
    if (segments.size() != 1 || segments[0].isEmpty()) return nullptr;
    const CompositionSegment& s = segments[0];
    // The range has to begin where the source does, because copyNext() reads from the top of the
    // file without seeking.
    if (s.targetRange.start != Time::zero() || s.sourceRange.duration != s.targetRange.duration ||
        s.sourceRange.start != s.source->timeRange().start) {
        return nullptr;
    }
    const auto& file = s.source->asset()->sourceFile();
    const int index = s.source->info().streamIndex;
    const AVCodecParameters* p = file ? file->probedStream(index) : nullptr;
    if (!p) return nullptr;
    // What the encoder would write anyway: 8-bit 4:2:0, even, square pixels, SDR, in the box.
    const QSize size(p->width, p->height);
    // YUVJ420P is the full-range variant of the same 8-bit 4:2:0 layout. The comparison with
    // naturalSize() turns away a picture stored at one size and shown at another, such as
    // 1440x1080 shown as 1920x1080.
    if ((p->format != AV_PIX_FMT_YUV420P && p->format != AV_PIX_FMT_YUVJ420P) || size.isEmpty() ||
        size != evenSize(size) || track.naturalSize() != size || isHdrTransfer(p->color_trc) ||
        !out.canHold(p->codec_id)) {
        return nullptr;
    }
    if (!sizeLimit.isEmpty()) {
        if (size.height() > size.width()) sizeLimit.transpose();
        if (size.width() > sizeLimit.width() || size.height() > sizeLimit.height()) return nullptr;
    }

    std::unique_ptr<PictureCopy> copy(new PictureCopy);
    // The asset has probed the file already: opening it again decodes nothing.
    copy->demuxer_ = Demuxer::open(file, error, StreamInfo::ReuseProbe);
    if (!copy->demuxer_) return nullptr;
    AVFormatContext* in = copy->demuxer_->context();
    if (index < 0 || unsigned(index) >= in->nb_streams) return nullptr;
    for (unsigned i = 0; i < in->nb_streams; ++i) in->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* st = in->streams[index];
    copy->stream_ = out.addCopiedStream(st->codecpar, st->time_base);
    if (!copy->stream_) {
        error = {MediaErrorCode::EncodeFailed, "The movie's picture could not be copied."};
        return nullptr;
    }
    OutputFile::setDisplayMatrix(copy->stream_, track.preferredTransform());
    // The target range starts at 0, so its end is also the duration to show.
    out.limitShownDuration(copy->stream_, s.targetRange.end());
    copy->out_ = &out;
    copy->sourceIndex_ = index;
    copy->timeBase_ = st->time_base;
    // Stream times: the asset's time plus the stream time of its 0.
    const Time origin = s.source->info().streamOrigin;
    copy->end_ = timestampFromTime(s.sourceRange.end() + origin, st->time_base);
    // With an origin of 0.5 s, a range of 0 to 4 s and a time base of 1/90000, this is 45000 and
    // end_ is 405000; a packet at 48000 is written at 3000.
    copy->outputZero_ = timestampFromTime(s.sourceRange.start - s.targetRange.start + origin, st->time_base);
    return copy;
}

// The caller stops at the first false: no flag records the end, and another call would read on.
bool PictureCopy::copyNext(MediaError& error) {
    AVFormatContext* in = demuxer_->context();
    AVPacket* pkt = packet_.get();
    while (true) {
        const int rc = av_read_frame(in, pkt);
        if (rc < 0) {
            error = demuxer_->readFailure(rc);
            return false;
        }
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pts;
        if (pkt->stream_index != sourceIndex_ || (!started_ && !(pkt->flags & AV_PKT_FLAG_KEY))) {
            av_packet_unref(pkt);  // another stream, or before the first key frame
            continue;
        }
        // Decode time decides, since later packets may refer to a picture shown past the end. With
        // end_ at 4000, a packet decoded at 3960 and shown at 4040 is still copied, and the limit
        // set in create() hides the excess.
        if (dts != AV_NOPTS_VALUE && dts >= end_) {
            av_packet_unref(pkt);
            return false;
        }
        started_ = true;
        if (pts != AV_NOPTS_VALUE) {
            // Reordered pictures do not arrive in display order, so the latest end seen so far is
            // kept.
            time_ = std::max(time_, timeFromTimestamp(pts - outputZero_ + std::max<int64_t>(pkt->duration, 0), timeBase_));
        }
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= outputZero_;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= outputZero_;
        pkt->stream_index = stream_->index;
        pkt->pos = -1;
        const bool written = out_->write(pkt, timeBase_, error);
        av_packet_unref(pkt);
        return written;
    }
}

}  // namespace vf::media::detail
