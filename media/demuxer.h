#pragma once
// Internal: the file behind an asset, and demuxers opened on it.
//
// A movie file is opened once, when its asset is created, and the descriptor is kept for the
// asset's life. Every later reader (export, frame grab) reads through that descriptor, not
// through the path. So a caller may delete the path — as the renders do when the output is
// their own source — and the asset still reads the movie it was made from.
//
// Only regular local files are opened (a URL is refused), and every demuxer on one is opened
// by the input door (media/input_door.h): it reads the file's own bytes and nothing it names.
#include <memory>
#include <string>
#include <vector>

#include "media/ffmpeg_util.h"
#include "media/input_door.h"
#include "media/media_error.h"

namespace vf::media::detail {

class SourceFile {
public:
    // `location` is a file path or a file:// URL; any other URL is refused.
    static std::shared_ptr<SourceFile> open(const std::string& location, MediaError& error);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const std::string& location() const { return location_; }  // the path
    int fd() const { return fd_; }

    // Keeps what a full probe of the file found out about each stream. Called once, by the
    // asset that opened the file, before the file is shared with any reader.
    void keepProbedStreams(const AVFormatContext* probed);
    // What the probe found, one entry a stream; empty when nothing was kept.
    const std::vector<CodecParametersPtr>& probedStreams() const { return probed_; }
    // One stream's probed parameters, or null when none were kept for it.
    const AVCodecParameters* probedStream(int index) const {
        return index >= 0 && size_t(index) < probed_.size() ? probed_[size_t(index)].get() : nullptr;
    }

private:
    SourceFile() = default;
    std::string location_;
    int fd_ = -1;
    std::vector<CodecParametersPtr> probed_;
};

// How a demuxer learns about its streams when it opens.
enum class StreamInfo {
    // Reads and decodes the first packets of every stream, as a first look at a file needs.
    Probe,
    // Takes what the asset's probe of the same file found, where the container's header lists
    // the same streams, and probes otherwise: opening again costs no decoding.
    ReuseProbe,
};

// One demuxer on a source file, with its own read position.
class Demuxer {
public:
    static std::unique_ptr<Demuxer> open(const std::shared_ptr<SourceFile>& file, MediaError& error,
                                         StreamInfo info = StreamInfo::Probe);
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    AVFormatContext* context() const { return input_->context(); }
    const std::shared_ptr<SourceFile>& file() const { return file_; }

    // What a negative result of av_read_frame() on this demuxer means. A clean end of the
    // file gives no error. A read error does, and so does an end of file that comes before
    // the data the file's index promises for a stream being read (a truncated download or
    // copy): a short movie must not pass for the whole one.
    MediaError readFailure(int result) const;

private:
    Demuxer() = default;
    std::shared_ptr<SourceFile> file_;  // kept open while the demuxer reads its descriptor
    std::unique_ptr<door::InputFile> input_;
};

}  // namespace vf::media::detail
