/*
 * Opens a composition segment's source stream and positions it for decoding. openSegmentStream()
 * builds a demuxer and decoder pair, works out where reading must begin and seeks there, while
 * SegmentStreamPool reuses a kept pair and falls back to a fresh open. Both routes share
 * seekTarget() and seekSegmentStream(), so a reused stream starts at the same place as a new one.
 * The seek also sets the stream's key frame gate, and the decoder has to be flushed separately
 * when it has already been used.
 */
#include "media/segment_stream.h"

#include "media/library_log.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace vf::media::detail {

// The message carries the last path component alone, so "/music/song.m4a" is reported as
// "song.m4a".
MediaError noSoundFailure(const std::string& location) {
    const std::string name = std::filesystem::path(location).filename().string();
    return {MediaErrorCode::DecodeFailed,
            "The file \"" + name + "\" has no sound that can be read: it is incomplete or damaged."};
}

MediaError noPictureFailure(const std::string& location) {
    const std::string name = std::filesystem::path(location).filename().string();
    return {MediaErrorCode::DecodeFailed,
            "The file \"" + name + "\" has no picture that can be decoded: it is incomplete or damaged."};
}

// Returns null with `error` set at whichever step fails: finding the codec, copying the stream's
// parameters or opening the decoder. The thread count and packet time base are set before
// avcodec_open2(), because the decoder sets up its threading there.
CodecContextPtr openDecoder(const AVStream* st, MediaError& error, int threads) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
        error = {MediaErrorCode::DecodeFailed,
                 std::string("The movie uses a format that cannot be decoded (") + (d ? d->name : "unknown") + ")."};
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        error = {MediaErrorCode::DecodeFailed, "The decoder could not be set up."};
        return nullptr;
    }
    ctx->thread_count = std::max(threads, 0);  // 0: automatic, frame threads on every core
    ctx->pkt_timebase = st->time_base;
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        error = {MediaErrorCode::DecodeFailed, "The decoder could not be opened (" + errorString(rc) + ")."};
        return nullptr;
    }
    return ctx;
}

namespace {

// Where to seek for a segment. Sound starts a little earlier: a sound decoder needs the frame
// before to finish the first one it outputs (overlapping transforms, a bit reservoir), so
// starting cold at the segment would be heard as a fade or click at every cut and seek.
Time seekTarget(const CompositionSegment& seg, const AVStream& stream) {
    // The preroll is two codec frames or the stream's own seek_preroll, whichever is longer. With
    // 1024-sample frames at 48000 Hz that is 2048 samples, about 43 ms; an unknown frame size
    // counts as 2048, giving 4096 samples. The result is clamped so that it never falls before the
    // track's start.
    const AVCodecParameters* p = stream.codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO || p->sample_rate <= 0) return seg.sourceRange.start;
    const int frame = p->frame_size > 0 ? p->frame_size : 2048;
    const int64_t preroll = std::max<int64_t>(2 * int64_t(frame), p->seek_preroll);
    const Time start = seg.sourceRange.start - Time::make(preroll, p->sample_rate);
    return media::max(start, seg.source->timeRange().start);
}

}  // namespace

// `t` is asset time, so the origin is added before converting: with an origin of 1 s and a 1/600
// time base, t = 2 s seeks to timestamp 1800.
bool seekSegmentStream(SegmentStream& s, Time t) {
    AVFormatContext* fmt = s.demuxer->context();
    const int64_t target = timestampFromTime(t + s.origin, s.timeBase);
    // Clears what an earlier seek left in the gate, so the plain backward seek below runs with it
    // open.
    s.gate.openNow();
    if (fmt->streams[s.stream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (const auto key = findKeyFrameAtOrBefore(fmt, s.stream, target)) {
            if (!seekBackward(fmt, s.stream, key->seekTarget)) return false;
            // The file may be entered at a different timestamp from the key frame's own, so the
            // gate waits for the key frame's pts rather than the seek target.
            s.gate.waitFor(key->pts);
            return true;
        }
    }
    return seekBackward(fmt, s.stream, target);
}

bool openSegmentStream(const CompositionSegment& seg, SegmentStream& out, MediaError& error, int decoderThreads) {
    const AssetTrack& track = *seg.source;
    // The asset probed the file when it opened it; a segment's demuxer takes that over.
    out.demuxer = Demuxer::open(track.asset()->sourceFile(), error, StreamInfo::ReuseProbe);
    if (!out.demuxer) return false;
    out.stream = track.info().streamIndex;
    AVFormatContext* fmt = out.demuxer->context();
    // The index comes from the asset's track info, so it is checked against this demuxer's streams
    // before it is used to index them.
    if (out.stream < 0 || unsigned(out.stream) >= fmt->nb_streams) {
        error = {MediaErrorCode::DecodeFailed, track.mediaType() == MediaType::Audio ? "The movie's sound track has gone."
                                                                                     : "The movie's video track has gone."};
        return false;
    }
    // Discarded streams yield no packets from av_read_frame(), so the reader isn't handed the
    // other tracks' data.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        fmt->streams[i]->discard = int(i) == out.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVStream* st = fmt->streams[out.stream];
    out.timeBase = st->time_base;
    out.origin = track.info().streamOrigin;
    out.decoder = openDecoder(st, error, decoderThreads);
    if (!out.decoder) return false;
    nameDecoderFile(out.decoder.get(), track.asset()->sourceFile()->location());
    // Seeking to the start is what a fresh demuxer does anyway; skip it (some files seek badly).
    const Time from = seekTarget(seg, *st);
    // Sound whose preroll was clamped to the track's start also skips the seek.
    if (from > track.timeRange().start) seekSegmentStream(out, from);
    return true;
}

bool SegmentStreamPool::open(const CompositionSegment& seg, SegmentStream& out, MediaError& error) {
    const AssetTrack& track = *seg.source;
    // File and stream index must both match, since a decoder is set up for one stream's codec
    // parameters.
    const auto sameSource = [&](const SegmentStream& s) {
        return s.demuxer->file() == track.asset()->sourceFile() && s.stream == track.info().streamIndex;
    };
    const auto it = std::find_if(kept_.begin(), kept_.end(), sameSource);
    if (it != kept_.end()) {
        // Taken out of the pool before the seek, so a stream that fails to seek is closed at the
        // end of this block and not found again by a later open().
        SegmentStream s = std::move(*it);
        kept_.erase(it);
        AVFormatContext* fmt = s.demuxer->context();
        if (seekSegmentStream(s, seekTarget(seg, *fmt->streams[s.stream]))) {
            // The decoder may still hold frames from its old position or have been drained to the
            // end; without a flush it would output stale frames or refuse new packets.
            avcodec_flush_buffers(s.decoder.get());
            out = std::move(s);
            return true;
        }
        // A stream that can't seek back is opened afresh below.
    }
    return openSegmentStream(seg, out, error);
}

void SegmentStreamPool::keep(SegmentStream&& stream) {
    if (!stream.demuxer || !stream.decoder) return;
    kept_.push_back(std::move(stream));
    // A move leaves plain members such as the stream index behind, so the caller's object is reset
    // to an empty stream.
    stream = SegmentStream{};
}

}  // namespace vf::media::detail
