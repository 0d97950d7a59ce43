#include "platform/photos/movie_probe.h"

#include "media/input_door.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <array>
#include <cmath>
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
    return {facts, {}};
}

}  // namespace vf::photos
