#include "media/input_door.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace vf::media::door {

// mov: also mp4, m4a, m4v, 3gp; matroska: also webm and mka; mpeg: program streams (.mpg,
// .vob); asf: wmv and wma; ogg: also opus.
const char* const kReadableFormats =
    "mov,matroska,avi,mpegts,mpeg,flv,nut,asf,mp3,aac,ac3,eac3,wav,w64,aiff,caf,flac,ogg,amr,gif";

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr size_t kMaxLibraryAllocation = size_t(256) << 20;

// Every stream a demuxer asks for beyond the one it was given: refused. The app reads the
// file it was handed, never what the file names.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

bool isReadableFormat(const AVInputFormat* format) {
    return format && av_match_list(format->name, kReadableFormats, ',') > 0;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void setFailure(OpenFailure* failure, OpenFailure value) {
    if (failure) *failure = std::move(value);
}

// The file systems whose files the kernel makes up as they are read: they list a size of 0.
bool isKernelFileSystem(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return false;
    constexpr long kProc = 0x9fa0, kSys = 0x62656572, kDebug = 0x64626720, kSecurity = 0x73636673;
    return fs.f_type == kProc || fs.f_type == kSys || fs.f_type == kDebug || fs.f_type == kSecurity;
}

std::string kindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

}  // namespace

std::string kindOfNonFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (std::string kind = kindOf(st); !kind.empty()) return kind;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    const bool kernel = isKernelFileSystem(fd);
    ::close(fd);
    return kernel ? "one of the kernel's process files" : std::string();
}

std::string OpenFailure::describe(const std::string& fileName) const {
    const std::string quoted = "\"" + fileName + "\"";
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::Missing: return "The file " + quoted + " does not exist.";
    case Refusal::NotAFile:
        return kind.empty() ? quoted + " is not a file on this computer." : quoted + " is " + kind + ", not a movie file.";
    case Refusal::Empty: return "The file " + quoted + " is empty.";
    case Refusal::Unopenable: return "The file " + quoted + " could not be opened: " + errorText(averror) + ".";
    case Refusal::NotReadable:
        return "The file " + quoted + " is not a movie, song or GIF that can be read (" + errorText(averror) + ").";
    case Refusal::FormatRefused:
        return "The file " + quoted + " is not opened: it is " + formatTitle +
               " (" + format + "), not a movie, song or GIF held in the file itself. Playlists and lists of " +
               "other files are never read, as they make the app fetch other files or network addresses.";
    }
    return {};
}

int openRegularFile(const std::string& path, OpenFailure* failure) {
    if (path.empty()) {
        setFailure(failure, {Refusal::Missing, AVERROR(ENOENT), {}, {}});
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        setFailure(failure, {err == ENOENT || err == ENOTDIR ? Refusal::Missing : Refusal::Unopenable, AVERROR(err), {}, {}});
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        OpenFailure why{S_ISREG(st.st_mode) ? Refusal::Empty : Refusal::NotAFile, AVERROR(EINVAL), {}, {}, kindOf(st)};
        // A kernel's file lists no size although it reads as text: it is not empty, and no movie.
        if (why.refusal == Refusal::Empty && isKernelFileSystem(fd)) {
            why.refusal = Refusal::NotAFile;
            why.kind = "one of the kernel's process files";
        }
        setFailure(failure, std::move(why));
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK only kept a pipe or device from blocking the open; a regular file reads alike.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<InputFile> InputFile::open(const std::string& path, const OpenOptions& options, OpenFailure* failure) {
    const int fd = openRegularFile(path, failure);
    if (fd < 0) return nullptr;
    auto input = open(fd, path, options, failure);
    if (!input) {
        ::close(fd);
        return nullptr;
    }
    input->ownsFd_ = true;
    return input;
}

std::unique_ptr<InputFile> InputFile::open(int fd, const std::string& name, const OpenOptions& options,
                                           OpenFailure* failure) {
    // No single allocation of the libraries may exceed kMaxLibraryAllocation: a damaged or
    // hostile header can claim a table of a billion entries (a 3 KB MP4 made the demuxer take
    // 600 MB and seconds before failing), while the largest real one, a plane of a 16-bit 8K
    // picture, takes 66 MB. Set before the first file of any kind is read.
    static std::once_flag capAllocations;
    std::call_once(capAllocations, [] { av_max_alloc(kMaxLibraryAllocation); });
    std::unique_ptr<InputFile> input(new InputFile);
    input->fd_ = fd;
    AVFormatContext* ctx = avformat_alloc_context();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    input->io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, input.get(), &InputFile::readPacket, nullptr,
                                             &InputFile::seek)
                        : nullptr;
    if (!ctx || !input->io_) {
        if (!input->io_) av_free(buffer);
        avformat_free_context(ctx);
        setFailure(failure, {Refusal::NotReadable, AVERROR(ENOMEM), {}, {}});
        return nullptr;
    }
    ctx->pb = input->io_;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Nested demuxers (a concat list's entries, a playlist's variants) inherit these.
    ctx->io_open = &refuseNestedOpen;
    if (av_opt_set(ctx, "protocol_whitelist", "file", 0) < 0 || av_opt_set(ctx, "format_whitelist", kReadableFormats, 0) < 0) {
        avformat_free_context(ctx);
        setFailure(failure, {Refusal::NotReadable, AVERROR(ENOMEM), {}, {}});
        return nullptr;
    }

    // Recognised here rather than inside avformat_open_input, so a refused format is named.
    const AVInputFormat* format = options.format ? av_find_input_format(options.format) : nullptr;
    if (!options.format) {
        const int probed = av_probe_input_buffer2(input->io_, &format, name.c_str(), ctx, 0, 0);
        if (probed < 0) {
            avformat_free_context(ctx);
            setFailure(failure, {Refusal::NotReadable, probed, {}, {}});
            return nullptr;
        }
    }
    if (!isReadableFormat(format)) {
        OpenFailure refused{Refusal::FormatRefused, AVERROR(EPERM), format ? format->name : "unknown", {}};
        refused.formatTitle = format && format->long_name ? format->long_name : refused.format;
        avformat_free_context(ctx);
        setFailure(failure, std::move(refused));
        return nullptr;
    }
    const int opened = avformat_open_input(&ctx, name.c_str(), format, options.demuxerOptions);
    if (opened < 0) {  // ctx was freed by avformat_open_input
        setFailure(failure, {Refusal::NotReadable, opened, {}, {}});
        return nullptr;
    }
    input->format_ = ctx;
    return input;
}

InputFile::~InputFile() {
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (ownsFd_) ::close(fd_);
}

int InputFile::readPacket(void* opaque, uint8_t* buf, int size) {
    auto* input = static_cast<InputFile*>(opaque);
    const ssize_t n = ::pread(input->fd_, buf, size_t(size), input->position_);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    input->position_ += n;
    return int(n);
}

int64_t InputFile::seek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<InputFile*>(opaque);
    struct stat st {};
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return fstat(input->fd_, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    case SEEK_SET: input->position_ = offset; break;
    case SEEK_CUR: input->position_ += offset; break;
    case SEEK_END:
        if (fstat(input->fd_, &st) != 0) return AVERROR(errno);
        input->position_ = st.st_size + offset;
        break;
    default: return AVERROR(EINVAL);
    }
    return input->position_;
}

}  // namespace vf::media::door
