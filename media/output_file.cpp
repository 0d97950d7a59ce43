#include "media/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "media/library_log.h"
#include "media/movie_index.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace vf::media::detail {
namespace {

const char* muxerName(FileType type) {
    switch (type) {
    case FileType::QuickTimeMovie: return "mov";
    case FileType::MPEG4: return "mp4";
    case FileType::AppleM4A: return "ipod";  // the .m4a flavour of MPEG-4
    }
    return "mov";
}

// How much written data may pile up before the disk is asked to start writing it.
constexpr int64_t kWritebackChunk = 8 << 20;

// What went wrong in the user's terms; FFmpeg's own words go to the app's log.
MediaError writeError(int rc, const std::string& path, const char* what = "The movie could not be written.") {
    logLibraryDetail(std::string(what) + " (" + errorString(rc) + ")");
    // A full disk does not always say so (a flush can end in "Input/output error"): the room
    // left on the output's disk decides.
    bool full = rc == AVERROR(ENOSPC) || rc == AVERROR(EDQUOT);
    if (!full && rc == AVERROR(EIO)) {
        std::error_code ec;
        const auto room = std::filesystem::space(std::filesystem::path(path).parent_path(), ec);
        full = !ec && room.available < (1u << 20);
    }
    if (full) return {MediaErrorCode::CannotWrite, "The disk is full: the movie was not saved. Make room on it, then try again."};
    if (rc == AVERROR(EACCES) || rc == AVERROR(EPERM) || rc == AVERROR(EROFS)) {
        return {MediaErrorCode::CannotWrite, "The movie cannot be written in that folder: it may not be writable."};
    }
    return {MediaErrorCode::CannotWrite, what};
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, FileType type, MediaError& error) {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->path_ = path;
    AVFormatContext* ctx = nullptr;
    int rc = avformat_alloc_output_context2(&ctx, nullptr, muxerName(type), path.c_str());
    if (rc < 0 || !ctx) {
        error = writeError(rc, path);
        return nullptr;
    }
    out->format_.reset(ctx);
    rc = avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        error = writeError(rc, path);
        return nullptr;
    }
    out->syncFd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (out->syncFd_ < 0) {
        error = writeError(AVERROR(errno), path);
        return nullptr;
    }
    return out;
}

OutputFile::~OutputFile() {
    if (syncFd_ >= 0) ::close(syncFd_);
}

// Has the disk start writing what the muxer has written so far, without waiting for it: by
// the time finish() flushes the file, only the last few megabytes and the index are left.
void OutputFile::startWriteback() {
    const int64_t written = avio_tell(format_->pb);
    if (written - writebackFrom_ < kWritebackChunk) return;
    ::sync_file_range(syncFd_, writebackFrom_, written - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written;
}

bool muxerAccepts(const char* muxer, const AVCodecParameters* parameters, AVRational timeBase) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, muxer, nullptr) < 0 || !out) return false;
    bool accepted = false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (stream && avcodec_parameters_copy(stream->codecpar, parameters) >= 0 && avio_open_dyn_buf(&out->pb) >= 0) {
        stream->codecpar->codec_tag = 0;
        stream->time_base = timeBase.num > 0 && timeBase.den > 0 ? timeBase : AVRational{1, 90000};
        accepted = avformat_write_header(out, nullptr) >= 0;
        uint8_t* bytes = nullptr;
        avio_close_dyn_buf(out->pb, &bytes);
        av_free(bytes);
        out->pb = nullptr;
    }
    avformat_free_context(out);
    return accepted;
}

bool OutputFile::canHold(const AVStream* source) const {
    return avformat_query_codec(format_->oformat, source->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1 &&
           muxerAccepts(format_->oformat->name, source->codecpar, source->time_base);
}

AVStream* OutputFile::addStream(const AVCodecContext* enc) {
    AVStream* st = avformat_new_stream(format_.get(), nullptr);
    if (!st) return nullptr;
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    return st;
}

AVStream* OutputFile::addCopiedStream(const AVStream* source) {
    const AVCodecParameters* par = source->codecpar;
    AVStream* st = avformat_new_stream(format_.get(), nullptr);
    if (!st) return nullptr;
    avcodec_parameters_copy(st->codecpar, par);
    st->codecpar->codec_tag = 0;
    // What the source states about the stream beside its packets (an HDR picture's mastering
    // display and light levels, a Dolby Vision configuration) goes with them; the turn is
    // set apart (setDisplayMatrix).
    for (int i = 0; i < source->nb_side_data; ++i) {
        const AVPacketSideData& side = source->side_data[i];
        if (side.type == AV_PKT_DATA_DISPLAYMATRIX) continue;
        if (uint8_t* data = av_stream_new_side_data(st, side.type, side.size)) std::memcpy(data, side.data, side.size);
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The pixel shape the source's container states (some codecs, VP9 among them, carry
        // none in the stream), else the stream's own; reduced, as a 65536:65536 box means 1:1.
        AVRational sar = source->sample_aspect_ratio.num > 0 && source->sample_aspect_ratio.den > 0
                             ? source->sample_aspect_ratio
                             : par->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0) {
            av_reduce(&sar.num, &sar.den, sar.num, sar.den, INT_MAX);
        } else {
            sar = AVRational{0, 1};
        }
        st->codecpar->sample_aspect_ratio = sar;
        st->sample_aspect_ratio = sar;
    }
    // Players on phones want HEVC tagged as 'hvc1' in QuickTime and MPEG-4 files.
    if (par->codec_id == AV_CODEC_ID_HEVC) st->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    st->time_base = source->time_base;
    return st;
}

void OutputFile::setDisplayMatrix(AVStream* st, const AffineTransform& t) {
    if (t.isIdentity()) return;
    auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (m) displayMatrixFromTransform(t, m);
}

void OutputFile::limitShownDuration(const AVStream* st, const Time& duration) {
    if (size_t(st->index) >= shownLimits_.size()) shownLimits_.resize(size_t(st->index) + 1);
    shownLimits_[size_t(st->index)] = duration;
}

bool OutputFile::writeHeader(bool optimizeForNetworkUse, MediaError& error) {
    AVDictionary* options = nullptr;
    if (optimizeForNetworkUse) av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = writeError(rc, path_, "The movie's picture or sound cannot be stored in this kind of movie file.");
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool OutputFile::write(AVPacket* pkt, AVRational from, MediaError& error) {
    if (size_t(pkt->stream_index) >= packetsWritten_.size()) packetsWritten_.resize(size_t(pkt->stream_index) + 1);
    ++packetsWritten_[size_t(pkt->stream_index)];
    av_packet_rescale_ts(pkt, from, format_->streams[pkt->stream_index]->time_base);
    const int rc = av_interleaved_write_frame(format_.get(), pkt);
    if (rc < 0) {
        error = writeError(rc, path_);
        return false;
    }
    startWriteback();
    return true;
}

bool OutputFile::finish(MediaError& error) {
    if (!headerWritten_) return false;
    // A stream that got nothing would be left out of the file: a movie without its picture
    // or sound (or with no stream at all) is a failed render, never a finished one.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (i < packetsWritten_.size() && packetsWritten_[i] > 0) continue;
        const bool picture = format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        error = {MediaErrorCode::DecodeFailed, picture ? "No picture could be decoded from the source, so no movie was saved."
                                                       : "No sound could be decoded from the source, so no movie was saved."};
        return false;
    }
    int rc = av_write_trailer(format_.get());
    if (rc >= 0) rc = avio_closep(&format_->pb);
    if (rc < 0) {
        error = writeError(rc, path_);
        return false;
    }
    std::string why;
    if (!limitTrackDurations(syncFd_, shownLimits_, why)) {
        error = {MediaErrorCode::CannotWrite, "The movie could not be written (" + why + ")."};
        return false;
    }
    if (::fsync(syncFd_) != 0) {
        error = writeError(AVERROR(errno), path_);
        return false;
    }
    return true;
}

}  // namespace vf::media::detail
