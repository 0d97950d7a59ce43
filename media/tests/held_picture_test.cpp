// Movies with a picture held much longer than the rest (a phone's slow-motion movie opens on
// one held for 0.3 s, then runs at 30 a second): cuts keep the window asked, whether copied or
// re-encoded, and every written movie declares the length its pictures show for.
#include <gtest/gtest.h>

#include <sstream>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;
using media::test::shownPictureTimes;

const QSize kSize(320, 240);

// Turns each output line of the command into a number, in order. Empty lines and those starting
// with N, such as the N/A ffprobe prints for a value it lacks, are skipped; other text that is no
// number makes std::stod throw.
std::vector<double> probeNumbers(const std::vector<std::string>& command) {
    const auto r = vf::test::runCommand(command);
    std::vector<double> values;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != 'N') values.push_back(std::stod(line));
    }
    return values;
}

// Takes the first number printed for the entry, from the container or the video stream. Without
// one it returns -1, which no window's tolerance can reach, so a missing duration fails the test.
double declaredSeconds(const fs::path& movie, const char* entry) {
    const auto v = probeNumbers({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                                 "csv=p=0", movie.string()});
    return v.empty() ? -1 : v.front();
}

TEST(HeldPicture, CutsKeepTheWindowAndDeclareWhatTheyShow) {
    vf::test::TempDir dir;
    const fs::path source = dir / "slow-motion.mov";
    vf::test::ClipOptions o;
    o.seconds = 0.7;
    // At 600 ticks a second the timestamps are exact: 0.3 s is 180 ticks and 1/30 s is 20.
    o.videoTimescale = 600;
    // Picture 0 is at 0, picture 1 at 0.3 and picture 2 at 0.333. Passthrough keeps this gap,
    // where a constant frame rate would fill it with repeats.
    o.extraOutputArgs = {"-vf", "setpts='if(eq(N,0),0,0.3+(N-1)/30)/TB'", "-fps_mode", "passthrough", "-shortest"};
    ASSERT_FALSE(vf::test::makeClip(source, o).empty());
    // Without the hold the second picture would come far earlier and the cuts below would prove
    // nothing.
    ASSERT_NEAR(shownPictureTimes(source).at(1), 0.3, 0.002);

    const double frame = 1.0 / 30;
    struct Window {
        double start, end;
    };
    int n = 0;
    for (const ExportPreset preset : {ExportPreset::Passthrough, ExportPreset::HighestQuality}) {
        // The first two windows start during the hold: from 0.131 the held picture has 0.169 s
        // left, from 0.263 only 0.037 s. The third takes the whole clip.
        for (const Window w : {Window{0.131, 0.394}, Window{0.263, 0.526}, Window{0.0, 0.7}}) {
            const fs::path out = dir / ("cut" + std::to_string(++n) + ".mov");
            const std::string label = std::string(preset == ExportPreset::Passthrough ? "copy " : "re-encode ") +
                                      std::to_string(w.start) + " to " + std::to_string(w.end);
            auto asset = Asset::open(source.string());
            auto session = ExportSession::create(asset, preset);
            session->setOutputURL(out.string());
            session->setOutputFileType(FileType::QuickTimeMovie);
            // 6000 ticks a second hold these bounds exactly: 0.131 s is 786 ticks, but would be
            // 78.6 at 600.
            session->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(w.start, 6000), Time::makeWithSeconds(w.end, 6000)));
            ASSERT_EQ(test::runExport(session), ExportStatus::Completed) << label;
            const double window = std::min(w.end, 0.7) - w.start;

            EXPECT_NEAR(declaredSeconds(out, "format=duration"), window, frame) << label;
            EXPECT_NEAR(declaredSeconds(out, "stream=duration"), window, frame) << label;
            const std::vector<double> shown = shownPictureTimes(out);
            ASSERT_FALSE(shown.empty()) << label;
            // A picture timed at or past the window's end would never show.
            EXPECT_LT(shown.back(), window) << label;
            if (preset == ExportPreset::Passthrough) {
                // The same pictures as the ffmpeg program's own stream copy of the window.
                const fs::path reference = dir / ("reference" + std::to_string(n) + ".mov");
                // With -ss ahead of -i the seek is in the source, and -t takes a length, hence end
                // minus start.
                const auto r = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss",
                                                     std::to_string(w.start), "-i", source.string(), "-t",
                                                     std::to_string(w.end - w.start), "-c", "copy", reference.string()});
                ASSERT_EQ(r.exitCode, 0) << r.output;
                EXPECT_EQ(shown.size(), shownPictureTimes(reference).size()) << label;
                EXPECT_NEAR(declaredSeconds(out, "format=duration"), declaredSeconds(reference, "format=duration"), frame)
                    << label;
            } else {
                // Re-encoded, the picture on screen at the start opens the cut.
                EXPECT_NEAR(shown.front(), 0.0, 0.001) << label;
                // For starts of 0.131 and 0.263 this is the held picture, as the next comes at
                // 0.3. Encoding is lossy, so likeness is measured instead of equality.
                EXPECT_GT(test::psnr(test::ffmpegFrame(out, -1, kSize), test::ffmpegFrameDecodedFromStart(source, w.start, kSize)), 35)
                    << label;
            }
        }
    }
}

}  // namespace
}  // namespace vf::media
