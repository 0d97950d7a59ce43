#include "media/stream_copy.h"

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

}  // namespace

std::vector<std::string> codecsThatCannotBeCopied(const Asset& asset, FileType type) {
    std::vector<std::string> refused;
    const AVOutputFormat* format = av_guess_format(muxerName(type), nullptr, nullptr);
    for (const AssetTrack& track : asset.tracks()) {
        if (track.mediaType() != MediaType::Video && track.mediaType() != MediaType::Audio) continue;
        const std::string& name = track.info().codecName;
        const AVCodecDescriptor* codec = name.empty() ? nullptr : avcodec_descriptor_get_by_name(name.c_str());
        if (!format || !codec || avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1)
            refused.push_back(name.empty() ? std::string("unknown") : name);
    }
    return refused;
}

}  // namespace vf::media
