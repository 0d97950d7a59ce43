#include "media/demuxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QUrl>

namespace vf::media::detail {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isNetworkUrl(const std::string& location) {
    const auto colon = location.find("://");
    return colon != std::string::npos && location.compare(0, colon, "file") != 0;
}

// Copies the stream parameters of an earlier probe into a freshly opened demuxer, if the
// header lists the same streams (and no stream can appear later).
bool reuseProbe(AVFormatContext* ctx, const std::vector<CodecParametersPtr>& probed) {
    if (probed.empty() || probed.size() != ctx->nb_streams || (ctx->ctx_flags & AVFMTCTX_NOHEADER)) return false;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* p = ctx->streams[i]->codecpar;
        if (p->codec_type != probed[i]->codec_type || p->codec_id != probed[i]->codec_id) return false;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (avcodec_parameters_copy(ctx->streams[i]->codecpar, probed[i].get()) < 0) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<SourceFile> SourceFile::open(const std::string& location, MediaError& error) {
    std::shared_ptr<SourceFile> file(new SourceFile);
    if (isNetworkUrl(location)) {
        file->location_ = location;
        return file;
    }
    std::string path = location;
    if (location.rfind("file:", 0) == 0) path = QUrl(QString::fromStdString(location)).toLocalFile().toStdString();
    file->location_ = path;
    const std::string name = fileName(path);
    if (path.empty()) {
        error = {MediaErrorCode::FileNotFound, "No file was given."};
        return nullptr;
    }
    file->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd_ < 0) {
        const int err = errno;
        error = {err == ENOENT ? MediaErrorCode::FileNotFound : MediaErrorCode::CannotOpen,
                 err == ENOENT ? "The file \"" + name + "\" does not exist."
                               : "The file \"" + name + "\" could not be opened: " + std::strerror(err) + "."};
        return nullptr;
    }
    struct stat st {};
    if (fstat(file->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = {MediaErrorCode::CannotOpen, "\"" + name + "\" is not a movie file."};
        return nullptr;
    }
    if (st.st_size == 0) {
        error = {MediaErrorCode::CannotOpen, "The file \"" + name + "\" is empty."};
        return nullptr;
    }
    return file;
}

void SourceFile::keepProbedStreams(const AVFormatContext* ctx) {
    probed_.clear();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        CodecParametersPtr p(avcodec_parameters_alloc());
        if (!p || avcodec_parameters_copy(p.get(), ctx->streams[i]->codecpar) < 0) {
            probed_.clear();
            return;
        }
        probed_.push_back(std::move(p));
    }
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Demuxer> Demuxer::open(const std::shared_ptr<SourceFile>& file, MediaError& error, StreamInfo info) {
    std::unique_ptr<Demuxer> d(new Demuxer);
    d->file_ = file;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        error = {MediaErrorCode::CannotOpen, "Out of memory."};
        return nullptr;
    }
    if (file->fd() >= 0) {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        d->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, d.get(), &Demuxer::readPacket, nullptr, &Demuxer::seek);
        if (!d->io_) {
            av_free(buffer);
            avformat_free_context(ctx);
            error = {MediaErrorCode::CannotOpen, "Out of memory."};
            return nullptr;
        }
        ctx->pb = d->io_;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The location is passed as the name so its extension still helps format detection.
    const int rc = avformat_open_input(&ctx, file->location().c_str(), nullptr, nullptr);
    const std::string name = fileName(file->location());
    if (rc < 0) {  // ctx was freed by avformat_open_input
        error = {MediaErrorCode::CannotOpen,
                 "The file \"" + name + "\" is not a movie that can be read (" + errorString(rc) + ")."};
        return nullptr;
    }
    d->format_.reset(ctx);
    if (info == StreamInfo::ReuseProbe && reuseProbe(ctx, file->probedStreams())) return d;
    const int probed = avformat_find_stream_info(ctx, nullptr);
    if (probed < 0) {
        error = {MediaErrorCode::CannotOpen,
                 "The file \"" + name + "\" is damaged and could not be read (" + errorString(probed) + ")."};
        return nullptr;
    }
    return d;
}

MediaError Demuxer::readFailure(int rc) const {
    const AVFormatContext* ctx = format_.get();
    const std::string name = fileName(file_->location());
    if (rc != AVERROR_EOF || (ctx->pb && ctx->pb->error < 0 && ctx->pb->error != AVERROR_EOF)) {
        const int why = rc != AVERROR_EOF ? rc : ctx->pb->error;
        return {MediaErrorCode::DecodeFailed, "The file \"" + name + "\" could not be read (" + errorString(why) + ")."};
    }
    const int64_t size = ctx->pb ? avio_size(ctx->pb) : -1;
    if (size <= 0) return {};
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->discard == AVDISCARD_ALL) continue;
        const int entries = avformat_index_get_entries_count(st);
        for (int e = entries - 1; e >= 0; --e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (entry && entry->pos >= 0 && entry->pos + entry->size > size) {
                return {MediaErrorCode::DecodeFailed,
                        "The file \"" + name + "\" ends before its last pictures or sound: it is incomplete or damaged."};
            }
        }
    }
    return {};
}

Demuxer::~Demuxer() {
    format_.reset();
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int Demuxer::readPacket(void* opaque, uint8_t* buf, int size) {
    auto* d = static_cast<Demuxer*>(opaque);
    const ssize_t n = ::pread(d->file_->fd(), buf, size_t(size), d->position_);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    d->position_ += n;
    return int(n);
}

int64_t Demuxer::seek(void* opaque, int64_t offset, int whence) {
    auto* d = static_cast<Demuxer*>(opaque);
    struct stat st {};
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return fstat(d->file_->fd(), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    case SEEK_SET: d->position_ = offset; break;
    case SEEK_CUR: d->position_ += offset; break;
    case SEEK_END:
        if (fstat(d->file_->fd(), &st) != 0) return AVERROR(errno);
        d->position_ = st.st_size + offset;
        break;
    default: return AVERROR(EINVAL);
    }
    return d->position_;
}

}  // namespace vf::media::detail
