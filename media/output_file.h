#pragma once
// Internal: a movie file being written (libavformat muxer) with its streams.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/affine_transform.h"
#include "media/export_session.h"
#include "media/ffmpeg_util.h"

namespace vf::media::detail {

// Whether libavformat's `muxer` ("mov", "mp4") writes a header for a stream with these
// parameters in `timeBase`: a header is written to memory.
bool muxerAccepts(const char* muxer, const AVCodecParameters* parameters, AVRational timeBase);

class OutputFile {
public:
    static std::unique_ptr<OutputFile> create(const std::string& path, FileType type, MediaError& error);

    AVFormatContext* context() const { return format_.get(); }
    bool needsGlobalHeader() const { return format_->oformat->flags & AVFMT_GLOBALHEADER; }
    // Whether the container can carry `source`'s packets as they are. (Its codec tables are
    // not enough: the QuickTime muxer lists VP8 and Opus, then refuses them when the header
    // is written; here a header is written to memory.)
    bool canHold(const AVStream* source) const;
    AVStream* addStream(const AVCodecContext* encoder);
    // A stream for `source`'s packets as they are, in its time base, with its pixel shape.
    AVStream* addCopiedStream(const AVStream* source);
    // The transform shown by players (and read back as the track's preferred transform).
    static void setDisplayMatrix(AVStream* stream, const AffineTransform& transform);
    // The stream shows for at most `duration` from its first shown picture: its edit list is
    // cut there when the file is finished (pictures written beyond it stay hidden).
    void limitShownDuration(const AVStream* stream, const Time& duration);
    bool writeHeader(bool optimizeForNetworkUse, MediaError& error);
    // Rescales from `from` to the stream's time base and writes, interleaved.
    bool write(AVPacket* packet, AVRational from, MediaError& error);
    // Writes the index and puts every byte on the disk: the caller names the file next, and a
    // crash just after that must not leave an empty or half-written movie under its name.
    // Fails when a stream was given no packet at all.
    bool finish(MediaError& error);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

private:
    OutputFile() = default;
    void startWriteback();

    OutputFormatPtr format_;
    std::string path_;
    bool headerWritten_ = false;
    int syncFd_ = -1;            // the same file, for flushing it to disk
    int64_t writebackFrom_ = 0;  // bytes before this have been handed to the disk
    std::vector<std::optional<Time>> shownLimits_;  // by stream index
    std::vector<int64_t> packetsWritten_;             // by stream index
};

}  // namespace vf::media::detail
