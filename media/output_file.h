#pragma once
// Internal: a movie file being written (libavformat muxer) with its streams.
#include <memory>
#include <string>

#include "media/affine_transform.h"
#include "media/export_session.h"
#include "media/ffmpeg_util.h"

namespace vf::media::detail {

class OutputFile {
public:
    static std::unique_ptr<OutputFile> create(const std::string& path, FileType type, MediaError& error);

    AVFormatContext* context() const { return format_.get(); }
    bool needsGlobalHeader() const { return format_->oformat->flags & AVFMT_GLOBALHEADER; }
    // Whether the container can carry this codec.
    bool canHold(AVCodecID codec) const;
    AVStream* addStream(const AVCodecContext* encoder);
    AVStream* addCopiedStream(const AVCodecParameters* parameters, AVRational timeBase);
    // The transform shown by players (and read back as the track's preferred transform).
    static void setDisplayMatrix(AVStream* stream, const AffineTransform& transform);
    bool writeHeader(bool optimizeForNetworkUse, MediaError& error);
    // Rescales from `from` to the stream's time base and writes, interleaved.
    bool write(AVPacket* packet, AVRational from, MediaError& error);
    bool finish(MediaError& error);

private:
    OutputFormatPtr format_;
    std::string path_;
    bool headerWritten_ = false;
};

}  // namespace vf::media::detail
