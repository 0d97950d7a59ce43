// Stream-copy cuts of movies whose pictures are stored out of order (B-frames in a pyramid,
// as phones and cameras write them): the cut shows exactly the asked window.
#include <gtest/gtest.h>

#include <sstream>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// The presentation times (seconds) of the pictures ffprobe decodes, edit list applied.
std::vector<double> shownPictureTimes(const fs::path& movie) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "frame=pts_time", "-of", "csv=p=0", movie.string()});
    std::vector<double> times;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) times.push_back(std::stod(line));
    }
    return times;
}

double movieSeconds(const fs::path& movie) {
    const auto r = vf::test::runCommand(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.string()});
    return r.exitCode == 0 ? std::stod(r.output) : -1;
}

TEST(PassthroughCut, ReorderedPicturesStayInsideTheWindow) {
    vf::test::TempDir dir;
    const QSize size(320, 240);
    struct Case {
        int fps;
        double start, end;
        FileType type;
    };
    // Windows that start and end off the key frames, in both file types.
    int n = 0;
    for (const Case& c : {Case{8, 1.5, 3.25, FileType::QuickTimeMovie}, Case{8, 0.875, 4.0, FileType::MPEG4},
                          Case{30, 1.0, 2.5, FileType::QuickTimeMovie}, Case{30, 0.5, 3.9, FileType::MPEG4}}) {
        const std::string label = std::to_string(c.fps) + " fps, " + std::to_string(c.start) + " to " + std::to_string(c.end);
        const fs::path source = dir / ("pyramid" + std::to_string(c.fps) + ".mp4");
        if (!fs::exists(source)) {
            vf::test::ClipOptions o;
            o.seconds = 5;
            o.fps = c.fps;
            // Three B-frames in a pyramid on every stretch: pictures are decoded up to four
            // places before they show, and reference pictures show after the ones between.
            o.extraOutputArgs = {"-x264-params", "bframes=3:b-pyramid=normal:b-adapt=0:keyint=" + std::to_string(3 * c.fps)};
            ASSERT_FALSE(vf::test::makeClip(source, o).empty());
        }
        const fs::path out = dir / ("cut" + std::to_string(++n) + (c.type == FileType::MPEG4 ? ".mp4" : ".mov"));
        auto asset = Asset::open(source.string());
        auto s = ExportSession::create(asset, ExportPreset::Passthrough);
        s->setOutputURL(out.string());
        s->setOutputFileType(c.type);
        s->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(c.start, 600), Time::makeWithSeconds(c.end, 600)));
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << label << ": " << s->error()->localizedDescription;

        const double frame = 1.0 / c.fps;
        const double window = c.end - c.start;
        // Copied, not re-encoded: the pictures after the window are still stored, only hidden.
        auto cut = Asset::open(out.string());
        ASSERT_EQ(cut->tracksWithMediaType(MediaType::Video).size(), 1u) << label;
        EXPECT_EQ(cut->tracksWithMediaType(MediaType::Video)[0].info().codecName, "h264") << label;
        EXPECT_NEAR(movieSeconds(out), window, 0.002) << label;
        EXPECT_NEAR(cut->duration().seconds(), window, 0.002) << label;
        const std::vector<double> shown = shownPictureTimes(out);
        ASSERT_FALSE(shown.empty()) << label;
        EXPECT_NEAR(shown.front(), 0.0, 0.001) << label;
        EXPECT_NEAR(shown.back() + frame, window, frame + 0.001) << label;
        EXPECT_LT(shown.back(), window) << label;
        EXPECT_NEAR(double(shown.size()), window * c.fps, 1.0) << label;
        // The first picture shown is the source's picture at the window's start.
        const QImage first = test::ffmpegFrame(out, -1, size);
        EXPECT_GT(test::psnr(first, test::ffmpegFrame(source, c.start, size)), 60) << label;
        EXPECT_LT(test::psnr(first, test::ffmpegFrame(source, c.start + frame, size)), 40) << label;
    }
}

}  // namespace
}  // namespace vf::media
