#pragma once
// The one way a file the user gave reaches a libavformat demuxer: the asset's demuxers, the
// photo library's movie probe, the music library and the GIF reader all open their input here.
//
//   door::OpenFailure failure;
//   auto input = door::InputFile::open(path, {}, &failure);   // or open(fd, name, ...)
//   if (!input) report(failure.describe(fileName));
//   av_read_frame(input->context(), packet);
//
// A file is only ever read through a descriptor of its own, never by name, so:
//   - the demuxer sees the file's bytes and nothing else: every further file or address it asks
//     for (a playlist's segments, a concat list's entries, a movie's external data references)
//     is refused, and no protocol but reading that one descriptor is allowed;
//   - only the single-file movie, song and GIF formats in kReadableFormats are opened. A file
//     whose bytes say it is anything else (an HLS or DASH playlist, a concat or ffconcat list,
//     an SDP description, a text file ...) is refused before its demuxer runs, whatever its
//     name ends in.
// A path that is not a regular local file (a URL, a device, a pipe, a folder) is refused too.
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;

namespace vf::media::door {

// libavformat's names of the demuxers the app reads with: containers and elementary streams
// that hold their pictures and sound themselves.
extern const char* const kReadableFormats;

enum class Refusal {
    None,
    Missing,        // nothing at the path
    NotAFile,       // a folder, device, pipe or URL: not a regular local file
    Empty,
    Unopenable,     // the system refuses to open it (permissions, ...)
    NotReadable,    // no demuxer recognises the bytes, or the one that does fails to open them
    FormatRefused,  // recognised as a format outside kReadableFormats
};

struct OpenFailure {
    Refusal refusal = Refusal::None;
    int averror = 0;          // libavformat's or the system's error, when there was one
    std::string format;       // FormatRefused: the demuxer's name (e.g. "hls")
    std::string formatTitle;  // FormatRefused: its long name (e.g. "Apple HTTP Live Streaming"), or its name
    std::string kind = {};    // NotAFile: what it is instead ("a folder", see kindOfNonFile)

    // A sentence for the user about the file `fileName`.
    std::string describe(const std::string& fileName) const;
};

// What the thing at `path` is when it is not a regular file a movie can be read from: "a
// folder", "a named pipe (FIFO)", "a device", "a socket", or "one of the kernel's process
// files" (/proc and /sys, whose files read as empty but are not); empty for a regular file,
// or for nothing at all.
std::string kindOfNonFile(const std::string& path);

struct OpenOptions {
    // A demuxer name from kReadableFormats to use instead of recognising the format.
    const char* format = nullptr;
    // Demuxer options (e.g. the GIF demuxer's "min_delay"); entries used are removed.
    AVDictionary** demuxerOptions = nullptr;
};

// An opened demuxer and the reader behind it, with a read position of its own.
class InputFile {
public:
    // Reads through `fd`, which the caller keeps open (and a regular file) for this object's
    // life; several InputFiles may share one descriptor. `name` is the file's path: its
    // extension helps recognise the format, and it names the file to the demuxer.
    static std::unique_ptr<InputFile> open(int fd, const std::string& name, const OpenOptions& options,
                                           OpenFailure* failure);
    // Opens the regular local file at `path` (a plain path, not a URL) and keeps its descriptor.
    static std::unique_ptr<InputFile> open(const std::string& path, const OpenOptions& options, OpenFailure* failure);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    AVFormatContext* context() const { return format_; }

private:
    InputFile() = default;
    static int readPacket(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    int fd_ = -1;
    bool ownsFd_ = false;
    int64_t position_ = 0;
    AVIOContext* io_ = nullptr;  // freed after the format context that reads through it
    AVFormatContext* format_ = nullptr;
};

// Opens a regular local file for reading (O_CLOEXEC); -1 and `failure` set when `path` is
// missing, not a regular file, empty, or cannot be opened.
int openRegularFile(const std::string& path, OpenFailure* failure);

}  // namespace vf::media::door
