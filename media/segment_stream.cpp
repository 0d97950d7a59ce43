#include "media/segment_stream.h"

#include <string>

namespace vf::media::detail {

CodecContextPtr openDecoder(const AVStream* st, MediaError& error) {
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
    ctx->thread_count = 0;  // automatic: frame threads on every core
    ctx->pkt_timebase = st->time_base;
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        error = {MediaErrorCode::DecodeFailed, "The decoder could not be opened (" + errorString(rc) + ")."};
        return nullptr;
    }
    return ctx;
}

bool openSegmentStream(const CompositionSegment& seg, SegmentStream& out, MediaError& error) {
    const AssetTrack& track = *seg.source;
    // The asset probed the file when it opened it; a segment's demuxer takes that over.
    out.demuxer = Demuxer::open(track.asset()->sourceFile(), error, StreamInfo::ReuseProbe);
    if (!out.demuxer) return false;
    out.stream = track.info().streamIndex;
    AVFormatContext* fmt = out.demuxer->context();
    if (out.stream < 0 || unsigned(out.stream) >= fmt->nb_streams) {
        error = {MediaErrorCode::DecodeFailed, track.mediaType() == MediaType::Audio ? "The movie's sound track has gone."
                                                                                     : "The movie's video track has gone."};
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        fmt->streams[i]->discard = int(i) == out.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVStream* st = fmt->streams[out.stream];
    out.timeBase = st->time_base;
    out.origin = track.info().streamOrigin;
    out.decoder = openDecoder(st, error);
    if (!out.decoder) return false;
    // Seeking to the start is what a fresh demuxer does anyway; skip it (some files seek badly).
    if (seg.sourceRange.start > track.timeRange().start) {
        av_seek_frame(fmt, out.stream, timestampFromTime(seg.sourceRange.start + out.origin, out.timeBase),
                      AVSEEK_FLAG_BACKWARD);
    }
    return true;
}

}  // namespace vf::media::detail
