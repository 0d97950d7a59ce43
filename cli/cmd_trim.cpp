// videofilters-cli trim --start S --end E IN OUT: the trim screen's cut from the command line.
// The window is copied without re-encoding (a passthrough export) into the container OUT's
// name says: MPEG-4 for .mp4 or .m4v, QuickTime for .mov.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "media/asset.h"
#include "media/export_session.h"

namespace vf::cli {
namespace {

std::optional<double> parseSeconds(const std::string& text) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        // "nan" and "inf" parse as numbers, but are not times.
        if (used != text.size() || !std::isfinite(v) || v < 0) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

int runTrim(const Args& args) {
    const auto start = parseSeconds(*args.value("start"));
    const auto end = parseSeconds(*args.value("end"));
    if (!start || !end) return args.usageError("--start and --end want a time in seconds, 0 or more");
    if (*end <= *start) return args.usageError("--end must come after --start");
    const std::vector<std::string>& files = args.args();
    const std::string& out = files[1];
    if (args.refusesMovieName(out)) return kUsageExitCode;
    const media::FileType type = *media::movieFileTypeForPath(out);

    auto asset = media::Asset::open(files[0]);
    auto session = media::ExportSession::create(asset, media::ExportPreset::Passthrough);
    session->setOutputURL(out);
    session->setOutputFileType(type);
    // The window in the movie's own timescale, as the trim screen sets it.
    const int32_t ts = asset->duration().timescale > 0 ? asset->duration().timescale : 600;
    session->setTimeRange(media::TimeRange::make(media::Time::makeWithSeconds(*start, ts),
                                                 media::Time::makeWithSeconds(*end - *start, ts)));
    const int code = runExportSession(session, "trim");
    if (code == 0 && !session->copiedStreams()) {
        std::fprintf(stderr,
                     "videofilters-cli trim: the streams cannot be copied into %s; the window was re-encoded "
                     "at the highest quality instead\n",
                     type == media::FileType::MPEG4 ? "an MPEG-4 file" : "a QuickTime movie");
    }
    return code;
}

}  // namespace vf::cli
