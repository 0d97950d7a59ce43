/*
 * Turns a list of clipped composition segments into timed pictures, one segment after another.
 * next() takes raw pictures from nextRaw(), which opens the segment at index_, pulls pictures from
 * decode() and turns their source times into output times. next() holds one picture back, because
 * a picture's duration is known only from the start of its successor. All this state moves forward
 * only, so a reader serves a single pass.
 */
#include "media/video_track_reader.h"

#include "media/segment_stream.h"
#include "media/tone_map.h"

namespace vf::media::detail {

// With a range of 10 s to 20 s, a segment shown from 8 s to 14 s that plays source 0 s to 6 s
// comes out as source 2 s to 6 s, shown from 0 s to 4 s.
std::vector<CompositionSegment> segmentsInRange(const CompositionTrack& track, const TimeRange& range) {
    std::vector<CompositionSegment> out;
    for (const auto& s : track.segments()) {
        const TimeRange target = s.targetRange.intersection(range);
        if (target.isEmpty()) continue;
        CompositionSegment clipped = s;
        if (s.isEmpty()) {
            clipped.sourceRange = target;
        } else {
            // Both ends go through the unclipped segment's own mapping, so a scaled segment keeps
            // its speed.
            clipped.sourceRange = TimeRange::fromTimeToTime(s.sourceTimeAt(target.start), s.sourceTimeAt(target.end()));
        }
        clipped.targetRange = TimeRange::make(target.start - range.start, target.duration);
        out.push_back(std::move(clipped));
    }
    return out;
}

VideoTrackReader::VideoTrackReader(std::vector<CompositionSegment> segments, Time end, int decoderThreads)
    : segments_(std::move(segments)), end_(end), decoderThreads_(decoderThreads), packet_(makePacket()) {}

VideoTrackReader::~VideoTrackReader() = default;

// index_ stays put, so the caller decides whether to advance; segmentDone_ and emittedInSegment_
// are reset when nextRaw() begins the next segment.
void VideoTrackReader::closeSegment() {
    source_.decoder.reset();
    source_.demuxer.reset();
    pending_.reset();
    hasQueued_ = false;
    queued_ = {};
    segmentOpen_ = false;
}

bool VideoTrackReader::openSegment(const CompositionSegment& seg, MediaError& error) {
    if (!openSegmentStream(seg, source_, error, decoderThreads_)) return false;
    demuxEof_ = decoderEof_ = false;
    // Counted per segment, so good pictures from an earlier segment cannot hide one that decodes
    // nothing.
    decodeErrors_ = decodedFrames_ = 0;
    return true;
}

bool VideoTrackReader::noPictureAtEnd(MediaError& error) const {
    // A piece that lists pictures of which none decodes shows nothing: every render that
    // reads it fails, as the frame grab does, rather than writing a movie without a picture.
    if (decodedFrames_ == 0) error = noPictureFailure(source_.demuxer->file()->location());
    return false;
}

bool VideoTrackReader::decode(FramePtr& frame, MediaError& error) {
    frame = makeFrame();
    AVFormatContext* fmt = source_.demuxer->context();
    while (true) {
        const int rc = avcodec_receive_frame(source_.decoder.get(), frame.get());
        if (rc == 0) {
            ++decodedFrames_;
            return true;
        }
        if (rc == AVERROR_EOF) return noPictureAtEnd(error);
        // Failed sends below add to the same count; the 51st error ends the reading if no picture
        // has come out yet.
        if (rc != AVERROR(EAGAIN)) {
            // A damaged picture: skip it, but give up on a stream that decodes nothing.
            if (++decodeErrors_ > 50 && decodedFrames_ == 0) {
                error = {MediaErrorCode::DecodeFailed, "The movie's pictures could not be decoded (" + errorString(rc) + ")."};
                return false;
            }
            continue;
        }
        if (demuxEof_) {
            if (decoderEof_) return noPictureAtEnd(error);
            // The null packet says that no more input follows, so the decoder releases the
            // pictures it still holds before it reports AVERROR_EOF.
            avcodec_send_packet(source_.decoder.get(), nullptr);
            decoderEof_ = true;
            continue;
        }
        const int read = av_read_frame(fmt, packet_.get());
        if (read < 0) {
            error = source_.demuxer->readFailure(read);
            if (error) return false;
            demuxEof_ = true;
            continue;
        }
        if (source_.admits(*packet_)) {
            const int sent = avcodec_send_packet(source_.decoder.get(), packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) ++decodeErrors_;
        }
        av_packet_unref(packet_.get());
    }
}

bool VideoTrackReader::nextRaw(Raw& out, MediaError& error) {
    while (true) {
        if (hasQueued_) {
            out = std::move(queued_);
            hasQueued_ = false;
            emittedInSegment_ = true;
            return true;
        }
        if (!segmentOpen_) {
            if (index_ >= segments_.size()) return false;
            const CompositionSegment& seg = segments_[index_];
            segmentDone_ = false;
            emittedInSegment_ = false;
            // An empty segment needs no decoder: it yields one null picture at its start and is
            // passed at once.
            if (seg.isEmpty()) {
                ++index_;
                out = {nullptr, seg.targetRange.start};
                return true;
            }
            if (!openSegment(seg, error)) {
                closeSegment();
                return false;
            }
            segmentOpen_ = true;
        }
        const CompositionSegment& seg = segments_[index_];
        if (segmentDone_) {
            closeSegment();
            ++index_;
            continue;
        }
        FramePtr frame;
        if (!decode(frame, error)) {
            if (error) return false;
            segmentDone_ = true;
            if (pending_) {  // the segment lies inside the last picture's time
                out = {std::move(pending_), seg.targetRange.start};
                return true;
            }
            continue;
        }
        int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const Time p = ts == AV_NOPTS_VALUE ? Time::invalid() : source_.assetTime(ts);
        if (!p.isValid()) continue;
        // Each picture at or before the start replaces the one kept so far: for a start of 2.00 s
        // and pictures at 1.92, 1.96 and 2.00 s, the last stays pending.
        if (p <= seg.sourceRange.start) {
            pending_ = std::move(frame);
            continue;
        }
        // The end is exclusive, so a picture exactly on it closes the segment. A picture still
        // pending then fills the segment from its start.
        if (seg.sourceRange.end() <= p) {
            segmentDone_ = true;
            if (pending_) {
                out = {std::move(pending_), seg.targetRange.start};
                return true;
            }
            continue;
        }
        // A first picture with none before it is pulled back to the segment's start, so that no
        // gap opens there.
        const Time at = emittedInSegment_ || pending_ ? seg.targetTimeAt(p) : seg.targetRange.start;
        // One decode gives two outputs here: the pending picture goes out first, the new one waits
        // in queued_ for the next call.
        if (pending_) {
            queued_ = {std::move(frame), at};
            hasQueued_ = true;
            out = {std::move(pending_), seg.targetRange.start};
            emittedInSegment_ = true;
            return true;
        }
        emittedInSegment_ = true;
        out = {std::move(frame), at};
        return true;
    }
}

bool VideoTrackReader::next(TimedFrame& out, MediaError& error) {
    if (!started_) {
        started_ = true;
        hasAhead_ = nextRaw(ahead_, error);
    }
    while (hasAhead_) {
        Raw current = std::move(ahead_);
        hasAhead_ = nextRaw(ahead_, error);
        if (error) return false;
        // The last picture lasts until end_: starting at 9.96 s with end_ at 10.00 s, it shows for
        // 0.04 s.
        const Time until = hasAhead_ ? ahead_.time : end_;
        if (until <= current.time) continue;  // shown for no time at all (a fast-forwarded picture)
        out.frame = std::move(current.frame);
        if (out.frame && isHdrTransfer(out.frame->color_trc)) {
            // Every output is SDR: an HDR picture is tone mapped as it leaves the reader.
            out.frame = toneMapper_.toSdr(out.frame.get(), error);
            if (!out.frame) return false;
        }
        out.time = current.time;
        out.duration = until - current.time;
        return true;
    }
    return false;
}

}  // namespace vf::media::detail
