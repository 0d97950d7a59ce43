/*
 * Checks each audio and video track against the muxer for the chosen file type and collects the
 * codec names that muxer will not take.
 */
#include "media/stream_copy.h"

#include "media/demuxer.h"
#include "media/output_file.h"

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
    // Names are added per track, so two refused tracks with the same codec give that name twice.
    std::vector<std::string> refused;
    const char* muxer = muxerName(type);
    const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
    const std::shared_ptr<detail::SourceFile>& file = asset.sourceFile();
    for (const AssetTrack& track : asset.tracks()) {
        if (track.mediaType() != MediaType::Video && track.mediaType() != MediaType::Audio) continue;
        const AssetTrackInfo& info = track.info();
        const std::string name = info.codecName.empty() ? std::string("unknown") : info.codecName;
        // With the probed stream parameters the muxer itself can be asked; without them the check
        // falls back to the codec's name.
        const AVCodecParameters* parameters = file ? file->probedStream(info.streamIndex) : nullptr;
        bool copyable = false;
        if (parameters) {
            // An unknown timescale of 0 becomes 90000, which keeps the time base's denominator
            // positive.
            const int32_t timescale = info.timeRange.duration.timescale;
            copyable = detail::muxerAccepts(muxer, parameters, AVRational{1, timescale > 0 ? timescale : 90000});
        } else {
            const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(info.codecName.c_str());
            // avformat_query_codec() returns 1 for yes, 0 for no and a negative value when it has
            // no information, so an unknown answer counts as refused.
            copyable = format && codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1;
        }
        if (!copyable) refused.push_back(name);
    }
    return refused;
}

}  // namespace vf::media
