#include "media/stream_copy.h"

#include "media/demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vf::media {
namespace {

const char* muxerName(FileType type) {
    switch (type) {
    case FileType::QuickTimeMovie: return "mov";
    case FileType::MPEG4: return "mp4";
    case FileType::AppleM4A: return "ipod";
    }
    return "mov";
}

// Whether the muxer accepts a stream with these parameters: a header is written to memory.
// (The codec tables alone are not enough: the QuickTime muxer lists VP8 and Opus, then refuses
// them when the header is written.)
bool muxerAccepts(const char* muxer, const AVCodecParameters* parameters, int trackTimescale) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, muxer, nullptr) < 0 || !out) return false;
    bool accepted = false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (stream && avcodec_parameters_copy(stream->codecpar, parameters) >= 0 && avio_open_dyn_buf(&out->pb) >= 0) {
        stream->codecpar->codec_tag = 0;
        stream->time_base = AVRational{1, trackTimescale > 0 ? trackTimescale : 90000};
        accepted = avformat_write_header(out, nullptr) >= 0;
        uint8_t* bytes = nullptr;
        avio_close_dyn_buf(out->pb, &bytes);
        av_free(bytes);
        out->pb = nullptr;
    }
    avformat_free_context(out);
    return accepted;
}

}  // namespace

std::vector<std::string> codecsThatCannotBeCopied(const Asset& asset, FileType type) {
    std::vector<std::string> refused;
    const char* muxer = muxerName(type);
    const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
    const std::shared_ptr<detail::SourceFile>& file = asset.sourceFile();
    for (const AssetTrack& track : asset.tracks()) {
        if (track.mediaType() != MediaType::Video && track.mediaType() != MediaType::Audio) continue;
        const AssetTrackInfo& info = track.info();
        const std::string name = info.codecName.empty() ? std::string("unknown") : info.codecName;
        const AVCodecParameters* parameters = file ? file->probedStream(info.streamIndex) : nullptr;
        bool copyable = false;
        if (parameters) {
            copyable = muxerAccepts(muxer, parameters, info.timeRange.duration.timescale);
        } else {
            const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(info.codecName.c_str());
            copyable = format && codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1;
        }
        if (!copyable) refused.push_back(name);
    }
    return refused;
}

}  // namespace vf::media
