#include "platform/photos/movie_probe.h"

#include "media/input_door.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <array>
#include <cmath>
#include <memory>
#include <string_view>

namespace vf::photos {
namespace {

std::string averror(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// The one readable format (see media/input_door.h) that shows a "video stream" but is a
// picture, not a movie.
bool isPictureFormat(std::string_view name) { return name == "gif"; }

int quarterTurns(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double degrees = av_display_rotation_get(matrix);
    if (std::isnan(degrees)) return 0;
    return int(std::lround(degrees / 90.0)) & 3;
}

// The index of a movie cut short (a copy that stopped, the first bytes of a longer file) still
// claims every picture and sound, placed beyond the end of the file: such a movie opens and
// tells its whole length, and fails only once a render reaches the missing part.
bool indexReachesBeyondFile(AVFormatContext* input) {
    const int64_t size = input->pb ? avio_size(input->pb) : -1;
    if (size <= 0) return false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO && stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const int entries = avformat_index_get_entries_count(stream);
        for (int e = entries - 1; e >= 0; --e) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, e);
            if (entry && entry->pos >= 0 && entry->pos + entry->size > size) return true;
        }
    }
    return false;
}

// Reads the stream's packets until one picture decodes, as the first render would. Empty when
// a picture came out; otherwise why not.
std::string firstPictureProblem(AVFormatContext* input, int index) {
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return "its pictures are in a format that cannot be decoded";
    struct Free {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
        void operator()(AVPacket* p) const { av_packet_free(&p); }
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    std::unique_ptr<AVCodecContext, Free> decoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, Free> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Free> frame(av_frame_alloc());
    if (!decoder || !packet || !frame) return "there is not enough memory to read it";
    if (avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return "its pictures cannot be decoded";
    const std::string damaged = "no picture of it can be decoded: it is incomplete or damaged";
    // A picture comes within the first few hundred packets of any movie a camera or an editor
    // writes; a file that gives none by then is taken as having none.
    constexpr int kMaxPackets = 600;
    bool draining = false;
    for (int read = 0; read < kMaxPackets;) {
        const int got = avcodec_receive_frame(decoder.get(), frame.get());
        if (got == 0) return {};
        if (got == AVERROR_EOF) return damaged;
        if (got != AVERROR(EAGAIN)) return damaged;
        if (draining) return damaged;
        const int rc = av_read_frame(input, packet.get());
        if (rc < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == index) {
            ++read;
            avcodec_send_packet(decoder.get(), packet.get());  // a damaged packet: try the next
        }
        av_packet_unref(packet.get());
    }
    return damaged;
}

}  // namespace

ProbeOutcome probeMovie(const std::filesystem::path& file) {
    media::door::OpenFailure failure;
    const auto opened = media::door::InputFile::open(file.string(), {}, &failure);
    if (!opened) {
        switch (failure.refusal) {
        case media::door::Refusal::Missing: return {std::nullopt, "there is no file at " + file.string()};
        case media::door::Refusal::NotAFile:
            return {std::nullopt, failure.kind.empty() ? "it is not a regular file" : "it is " + failure.kind};
        case media::door::Refusal::Empty: return {std::nullopt, "the file is empty"};
        case media::door::Refusal::FormatRefused:
            return {std::nullopt, "its format, " + failure.formatTitle + " (" + failure.format +
                                      "), is not one movies are read from; playlists and lists of other files "
                                      "are refused, as they would make the app read other files or addresses"};
        default: return {std::nullopt, "the file cannot be read as a movie (" + averror(failure.averror) + ")"};
        }
    }
    AVFormatContext* input = opened->context();
    const int rc = avformat_find_stream_info(input, nullptr);
    if (rc < 0) return {std::nullopt, "the file's streams cannot be read (" + averror(rc) + ")"};

    if (isPictureFormat(input->iformat->name))
        return {std::nullopt, std::string("the file is a picture (") + input->iformat->name + "), not a movie"};

    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {std::nullopt, "the file has no video track"};
    const AVStream* stream = input->streams[index];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return {std::nullopt, "the file has no video track"};

    MovieFacts facts;
    facts.pixelWidth = stream->codecpar->width;
    facts.pixelHeight = stream->codecpar->height;
    if (facts.pixelWidth <= 0 || facts.pixelHeight <= 0) return {std::nullopt, "the video track has no picture size"};
    if (quarterTurns(stream) % 2 == 1) std::swap(facts.pixelWidth, facts.pixelHeight);

    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        facts.duration = double(input->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        facts.duration = double(stream->duration) * av_q2d(stream->time_base);
    if (!(facts.duration > 0.0)) return {std::nullopt, "the movie has no duration"};
    // What the first render would find, found now: the whole length can be read, and a
    // picture can be decoded.
    if (indexReachesBeyondFile(input))
        return {std::nullopt, "it ends before its last pictures or sound: it is incomplete or damaged"};
    if (std::string problem = firstPictureProblem(input, index); !problem.empty()) return {std::nullopt, problem};
    return {facts, {}};
}

}  // namespace vf::photos
