/*
 * Opens a local movie file once and lets many demuxers read it through the kept descriptor.
 * SourceFile turns a location into a path, opens it and owns the descriptor, and can hold the
 * stream parameters an earlier probe found. Each Demuxer shares ownership of its SourceFile and
 * opens its own input on it, either copying those parameters or probing afresh. When reading
 * stops, readFailure tells a real end of file from an error or a file cut short.
 */
#include "media/demuxer.h"

#include "media/library_log.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include <QUrl>

namespace vf::media::detail {
namespace {

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "scheme://...": a URL (http, rtmp, smb, ...). Anything else is a path, read as one.
bool isUrl(const std::string& location) {
    const auto colon = location.find("://");
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(location[0]))) return false;
    return std::all_of(location.begin(), location.begin() + std::ptrdiff_t(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Copies the stream parameters of an earlier probe into a freshly opened demuxer, if the
// header lists the same streams (and no stream can appear later).
bool reuseProbe(AVFormatContext* ctx, const std::vector<CodecParametersPtr>& probed) {
    if (probed.empty() || probed.size() != ctx->nb_streams || (ctx->ctx_flags & AVFMTCTX_NOHEADER)) return false;
    // Matroska stores no decode times: the reader works them out from how far the decoder
    // reorders pictures, which only a probe finds out.
    if (std::string_view(ctx->iformat->name).find("matroska") != std::string_view::npos) return false;
    // Every stream is compared before any is copied, so a mismatch leaves the context untouched
    // for the full probe that follows.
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
    std::string path = location;
    if (location.rfind("file:", 0) == 0) {
        path = QUrl(QString::fromStdString(location)).toLocalFile().toStdString();
    } else if (isUrl(location)) {
        error = {MediaErrorCode::CannotOpen, "\"" + location + "\" is not a file on this computer: only local files are opened."};
        return nullptr;
    }
    if (path.empty()) {
        error = {MediaErrorCode::FileNotFound, "No file was given."};
        return nullptr;
    }
    door::OpenFailure failure;
    const int fd = door::openRegularFile(path, &failure);
    if (fd < 0) {
        const std::string name = fileName(path);
        error = {failure.refusal == door::Refusal::Missing ? MediaErrorCode::FileNotFound : MediaErrorCode::CannotOpen,
                 failure.refusal == door::Refusal::NotAFile && failure.kind.empty() ? "\"" + name + "\" is not a movie file."
                                                                                    : failure.describe(name)};
        return nullptr;
    }
    // The constructor is private, so make_shared cannot be used here. Once fd_ is set, the object
    // owns the descriptor and its destructor closes it.
    std::shared_ptr<SourceFile> file(new SourceFile);
    file->location_ = path;
    file->fd_ = fd;
    return file;
}

void SourceFile::keepProbedStreams(const AVFormatContext* ctx) {
    probed_.clear();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        CodecParametersPtr p(avcodec_parameters_alloc());
        if (!p || avcodec_parameters_copy(p.get(), ctx->streams[i]->codecpar) < 0) {
            // All or nothing: a partial list would break the match between position and stream
            // index, while an empty one makes reuseProbe decline and the demuxer probe for itself.
            probed_.clear();
            return;
        }
        probed_.push_back(std::move(p));
    }
}

// Runs when the last owner lets go; each Demuxer is one, so the descriptor outlasts them all.
SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Demuxer> Demuxer::open(const std::shared_ptr<SourceFile>& file, MediaError& error, StreamInfo info) {
    std::unique_ptr<Demuxer> d(new Demuxer);
    d->file_ = file;
    setLoggedFile(file->location());  // the libraries' log lines on this thread name it
    const std::string name = fileName(file->location());
    door::OpenFailure failure;
    // The location is passed as the name so its extension still helps format detection.
    d->input_ = door::InputFile::open(file->fd(), file->location(), {}, &failure);
    if (!d->input_) {
        error = {MediaErrorCode::CannotOpen, failure.describe(name)};
        return nullptr;
    }
    AVFormatContext* ctx = d->input_->context();
    // A declined reuse is not an error: it falls through to the full probe.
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
    const AVFormatContext* ctx = context();
    const std::string name = fileName(file_->location());
    // FFmpeg can report a plain end of file after a failed read, so the I/O context's own error is
    // checked as well. If rc is the end-of-file code, this test has already shown that pb is not
    // null.
    if (rc != AVERROR_EOF || (ctx->pb && ctx->pb->error < 0 && ctx->pb->error != AVERROR_EOF)) {
        const int why = rc != AVERROR_EOF ? rc : ctx->pb->error;
        return {MediaErrorCode::DecodeFailed, "The file \"" + name + "\" could not be read (" + errorString(why) + ")."};
    }
    const int64_t size = ctx->pb ? avio_size(ctx->pb) : -1;
    // Without a known size there is nothing to compare the index with, so the end is taken as a
    // clean one.
    if (size <= 0) return {};
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        // Streams the reader has discarded do not matter to it, so missing data there is no
        // failure.
        if (st->discard == AVDISCARD_ALL) continue;
        const int entries = avformat_index_get_entries_count(st);
        for (int e = entries - 1; e >= 0; --e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            // In a file of 1000 bytes, an entry at 900 with size 200 would end at 1100 and marks
            // the file as cut short; one ending exactly at 1000 is whole. Streams without index
            // entries cannot be checked and pass.
            if (entry && entry->pos >= 0 && entry->pos + entry->size > size) {
                return {MediaErrorCode::DecodeFailed,
                        "The file \"" + name + "\" ends before its last pictures or sound: it is incomplete or damaged."};
            }
        }
    }
    return {};
}

// Members are destroyed in reverse order of declaration, so input_ goes before file_ gives up its
// hold on the descriptor.
Demuxer::~Demuxer() = default;

}  // namespace vf::media::detail
