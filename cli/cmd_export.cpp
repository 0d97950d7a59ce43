// videofilters-cli export: runs one export session from the command line.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "media/asset.h"
#include "media/export_session.h"

namespace vf::cli {
namespace {

// Turns the options into an export session, then runs it to its end and makes its result the exit
// code. Option text is parsed first, so a bad value ends the run before the input is opened.
// Set-up and run are separate: runExportSession takes a finished session, whose output path must
// already be set.
std::optional<media::ExportPreset> presetFromName(const std::string& name) {
    if (name == "highest") return media::ExportPreset::HighestQuality;
    if (name == "medium") return media::ExportPreset::MediumQuality;
    if (name == "m4a") return media::ExportPreset::AppleM4A;
    if (name == "passthrough") return media::ExportPreset::Passthrough;
    return std::nullopt;
}

// "START:END" in seconds.
std::optional<std::pair<double, double>> parseRange(const std::string& text) {
    // Splits at the first colon, so "1:30:2" leaves "30:2" as the end, which fails below because
    // stod stops after 2 of its 4 characters.
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    try {
        size_t used = 0;
        const double start = std::stod(text.substr(0, colon), &used);
        // stod stops at the first character it cannot use: for "1.5x:4" it reads 3 characters
        // while the colon is at 4.
        if (used != colon) return std::nullopt;
        const std::string endText = text.substr(colon + 1);
        const double end = std::stod(endText, &used);
        // "nan" and "inf" parse as numbers, but are not times.
        if (used != endText.size() || !std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start) {
            return std::nullopt;
        }
        return std::make_pair(start, end);
    } catch (...) {
        // stod throws on text with no number, as before the colon in ":5", and on a number outside
        // a double's range.
        return std::nullopt;
    }
}

}  // namespace

int runExport(const Args& args) {
    const std::optional<media::ExportPreset> preset = presetFromName(*args.value("preset"));
    if (!preset) return args.usageError("--preset takes highest, medium, m4a or passthrough");
    const std::optional<media::FileType> type = media::fileTypeFromIdentifier(*args.value("type"));
    if (!type) return args.usageError("--type takes mov, mp4 or m4a");
    std::optional<std::pair<double, double>> range;
    if (const auto text = args.value("range")) {
        range = parseRange(*text);
        if (!range) return args.usageError("--range wants START:END in seconds, START < END");
    }
    const std::vector<std::string>& files = args.args();

    auto asset = media::Asset::open(files[0]);
    auto session = media::ExportSession::create(asset, *preset);
    session->setOutputURL(files[1]);
    session->setOutputFileType(*type);
    if (range) {
        // Times are counted in the movie's own timescale where that is positive; with 600 instead,
        // 1.5 seconds is 900 units.
        const int32_t ts = asset->duration().timescale > 0 ? asset->duration().timescale : 600;
        session->setTimeRange(media::TimeRange::fromTimeToTime(media::Time::makeWithSeconds(range->first, ts),
                                                               media::Time::makeWithSeconds(range->second, ts)));
    }
    return runExportSession(session, "export");
}

int runExportSession(const std::shared_ptr<media::ExportSession>& session, const char* command) {
    if (!mayWriteOutput(command, session->outputPath())) return kOutputExistsExitCode;
    // The export writes beside OUT and renames over it only once complete.
    session->setReplacesExistingOutput(overwriteAllowed());
    catchInterrupts();
    // A signal that came this early ends the run before an export is started.
    if (interruptSignal()) return finishRun(command, false, {});
    Finished finished;
    session->exportAsynchronously([&finished] { finished.set(); });
    waitShowingProgress(finished, [&] { return session->progress(); }, [&] { session->cancelExport(); });
    // Status and error are read only after this wait. The callback holds a reference to the local
    // finished, which must outlive it.
    session->waitUntilFinished();
    // A cancelled export has removed its partial file: nothing is left beside OUT.
    const auto error = session->error();
    // A status other than Completed counts as failure, and the text is empty when the session has
    // no error.
    return finishRun(command, session->status() == media::ExportStatus::Completed,
                     error ? error->localizedDescription : std::string());
}

}  // namespace vf::cli
