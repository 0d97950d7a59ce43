/*
 * Generates test clips, opens them as assets and runs an export to its end. A test goes through
 * these in that order, since each step reads the file written before it. Failures are recorded
 * with EXPECT because ASSERT cannot be used in a function that returns a value, so the caller
 * still gets the path after a failure.
 */
#include "media/compose/tests/export_fixtures.h"

#include <gtest/gtest.h>

#include "testsupport/test_support.h"

namespace vf::compose::testing {

namespace fs = std::filesystem;

fs::path colourClip(const fs::path& out, const std::string& colour, double seconds, const std::string& size) {
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=" + colour + ":s=" + size + ":r=30:d=" + std::to_string(seconds),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

fs::path patternClip(const fs::path& out, double seconds) {
    test::ClipOptions clip;
    clip.seconds = seconds;
    clip.audio = false;
    const fs::path made = test::makeClip(out, clip);
    EXPECT_FALSE(made.empty());
    return out;
}

std::shared_ptr<media::Asset> open(const fs::path& p) {
    return media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(p.string())));
}

fs::path exportThrough(const std::shared_ptr<media::Asset>& asset, std::shared_ptr<media::VideoCompositing> composition,
                       const fs::path& out, std::optional<media::TimeRange> range) {
    auto session = media::ExportSession::create(asset, media::ExportPreset::HighestQuality);
    session->setOutputURL(out.string());
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setVideoComposition(std::move(composition));
    if (range) session->setTimeRange(*range);
    // The export runs asynchronously and the callback has nothing to do; the wait below is what
    // makes the status final before it is checked and the path returned.
    session->exportAsynchronously([] {});
    session->waitUntilFinished();
    EXPECT_EQ(session->status(), media::ExportStatus::Completed)
        << (session->error() ? session->error()->localizedDescription : "");
    return out;
}

}  // namespace vf::compose::testing
