#include "platform/photos/movie_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <array>
#include <cmath>
#include <memory>
#include <string_view>

namespace vf::photos {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

std::string averror(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// Demuxers that open still pictures or text: they show a "video stream" but are no movie.
bool isStillOrTextFormat(std::string_view name) {
    return name == "image2" || name == "tty" || name == "gif" || name == "apng" || name == "webp_pipe" ||
           (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

int quarterTurns(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double degrees = av_display_rotation_get(matrix);
    if (std::isnan(degrees)) return 0;
    return int(std::lround(degrees / 90.0)) & 3;
}

}  // namespace

ProbeOutcome probeMovie(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {std::nullopt, "there is no file at " + file.string()};

    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (rc < 0) return {std::nullopt, "the file cannot be read as a movie (" + averror(rc) + ")"};
    InputPtr input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) return {std::nullopt, "the file's streams cannot be read (" + averror(rc) + ")"};

    if (isStillOrTextFormat(input->iformat->name))
        return {std::nullopt, std::string("the file is a picture or text (") + input->iformat->name + "), not a movie"};

    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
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
    return {facts, {}};
}

}  // namespace vf::photos
