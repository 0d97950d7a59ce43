/*
 * Moves one stream's compressed packets from its own demuxer into an OutputFile. create() tests
 * the track, adds the output stream and fixes the range as timestamps in the source's time base;
 * createForUntouchedPicture() puts a size test in front of it. copyNext() then reads until it has
 * written one packet, measuring against those timestamps. For a picture, PictureCopyRange picks
 * the packets and their new times; other streams are compared and shifted here.
 */
#include "media/packet_copy.h"

#include <algorithm>

#include "media/video_track_reader.h"

namespace vf::media::detail {

std::unique_ptr<PacketCopy> PacketCopy::create(const CompositionTrack& track, const TimeRange& range, OutputFile& out,
                                               MediaError& error) {
    const auto segments = segmentsInRange(track, range);
    if (segments.size() != 1 || segments[0].isEmpty()) return nullptr;
    const CompositionSegment& s = segments[0];
    // Equal durations mean normal speed, so a single subtraction maps source timestamps to output
    // ones. Starting at output time 0 lets start_ double as outputZero_ below.
    if (s.sourceRange.duration != s.targetRange.duration || s.targetRange.start != Time::zero()) return nullptr;
    const auto& file = s.source->asset()->sourceFile();
    if (!file) return nullptr;
    auto demuxer = Demuxer::open(file, error, StreamInfo::ReuseProbe);
    if (!demuxer) return nullptr;
    AVFormatContext* in = demuxer->context();
    const int index = s.source->info().streamIndex;
    if (index < 0 || unsigned(index) >= in->nb_streams) return nullptr;
    const AVStream* st = in->streams[index];
    // Asked before anything is added to `out`, so that a null from here leaves no extra stream
    // behind and the caller can still add an encoded one.
    if (!out.canHold(st)) return nullptr;
    const bool picture = track.mediaType() == MediaType::Video;
    const bool fromFirstPacket = s.sourceRange.start <= s.source->timeRange().start;
    if (picture && !fromFirstPacket) return nullptr;

    std::unique_ptr<PacketCopy> copy(new PacketCopy);
    copy->stream_ = out.addCopiedStream(st);
    if (!copy->stream_) {
        error = {MediaErrorCode::CannotWrite,
                 picture ? "The movie's picture could not be copied." : "The sound could not be added to the movie."};
        return nullptr;
    }
    if (picture) {
        OutputFile::setDisplayMatrix(copy->stream_, track.preferredTransform());
        out.limitShownDuration(copy->stream_, s.targetRange.duration);
    }
    copy->out_ = &out;
    copy->sourceIndex_ = index;
    copy->timeBase_ = st->time_base;
    const Time origin = s.source->info().streamOrigin;
    // The origin is the stream's own time at the asset's 0. With an origin of 1 s, a source range
    // of 2 s to 5 s and a time base of 1/1000, start_ is 3000 and end_ is 6000; a packet at 3500
    // is written at 500.
    copy->start_ = timestampFromTime(s.sourceRange.start + origin, st->time_base);
    copy->end_ = timestampFromTime(s.sourceRange.end() + origin, st->time_base);
    copy->outputZero_ = copy->start_;
    copy->fromFirstPacket_ = fromFirstPacket;
    if (picture) {
        copy->pictures_ = PictureCopyRange::plan(file, index, copy->start_, copy->end_, fromFirstPacket);
        // The stream is already part of `out` here, so this null carries an error instead of
        // passing for a track that does not qualify.
        if (!copy->pictures_->decodesAPicture()) {
            error = noPictureFailure(file->location());
            return nullptr;
        }
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) in->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // A backward seek aims at or before start_, and copyNext() drops what ends too early. From the
    // first packet there is no seek, so lead-in packets are read and get times below 0.
    if (!copy->fromFirstPacket_) av_seek_frame(in, index, copy->start_, AVSEEK_FLAG_BACKWARD);
    copy->demuxer_ = std::move(demuxer);
    return copy;
}

std::unique_ptr<PacketCopy> PacketCopy::createForUntouchedPicture(const CompositionTrack& track,
                                                                  const TimeRange& range, QSize sizeLimit,
                                                                  OutputFile& out, MediaError& error) {
    const auto segments = segmentsInRange(track, range);
    if (segments.size() != 1 || segments[0].isEmpty()) return nullptr;
    const auto& file = segments[0].source->asset()->sourceFile();
    const AVCodecParameters* p = file ? file->probedStream(segments[0].source->info().streamIndex) : nullptr;
    if (!p) return nullptr;
    // Whatever its samples are (HDR, 4:4:4, 10-bit), its size (odd) or its pixels' shape: a
    // picture nothing changes is copied as it is, tagged as the source tags it. Only one a
    // preset must make smaller is encoded.
    const QSize size(p->width, p->height);
    if (size.isEmpty()) return nullptr;
    if (!sizeLimit.isEmpty()) {
        // The limit is read as landscape and turned for a portrait picture: 1080x1920 against
        // 1920x1080 is compared with 1080x1920 and fits.
        if (size.height() > size.width()) sizeLimit.transpose();
        if (size.width() > sizeLimit.width() || size.height() > sizeLimit.height()) return nullptr;
    }
    return create(track, range, out, error);
}

// Each false return leaves done_ set, so later calls return false at once and do not touch
// `error`.
bool PacketCopy::copyNext(MediaError& error) {
    AVFormatContext* in = demuxer_->context();
    while (!done_) {
        const int rc = av_read_frame(in, packet_.get());
        if (rc < 0) {
            done_ = true;
            // The end of the file also arrives as a negative code; readFailure() tells it from a
            // real read error.
            error = demuxer_->readFailure(rc);
            return false;
        }
        if (packet_->stream_index != sourceIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        // Each timestamp stands in for the other when one is missing. With neither, the two range
        // tests below do not apply and the packet is copied.
        const int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        const int64_t dts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : pts;
        const int64_t duration = std::max<int64_t>(packet_->duration, 0);
        using Step = PictureCopyRange::Step;
        Step step = Step::Copy;
        if (pictures_) {
            step = pictures_->step(*packet_);
        } else if (dts != AV_NOPTS_VALUE && dts >= end_) {
            // A packet that straddles the start is kept. With start_ at 3000 and a duration of 20,
            // one at 2980 ends exactly there and is skipped, while one at 2990 is written at -10.
            step = Step::End;
        } else if (pts != AV_NOPTS_VALUE && !fromFirstPacket_ && pts + duration <= start_) {
            step = Step::Skip;  // before the range, reached by the seek
        }
        if (step == Step::End) {
            done_ = true;
            av_packet_unref(packet_.get());
            return false;
        }
        if (step == Step::Skip) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (pictures_) {
            pictures_->retime(*packet_, outputZero_);
        } else {
            if (packet_->pts != AV_NOPTS_VALUE) packet_->pts -= outputZero_;
            if (packet_->dts != AV_NOPTS_VALUE) packet_->dts -= outputZero_;
        }
        // `pts` was taken before the shift, so the zero is subtracted here too. The maximum keeps
        // the time from going back when reordered pictures arrive with falling timestamps.
        if (pts != AV_NOPTS_VALUE) {
            copiedUntil_ = max(copiedUntil_, timeFromTimestamp(pts - outputZero_ + duration, timeBase_));
        }
        packet_->stream_index = stream_->index;
        // The byte position belongs to the source file and means nothing in the new one; -1 marks
        // it unknown.
        packet_->pos = -1;
        const bool ok = out_->write(packet_.get(), timeBase_, error);
        av_packet_unref(packet_.get());
        if (!ok) done_ = true;
        return ok;
    }
    return false;
}

}  // namespace vf::media::detail
