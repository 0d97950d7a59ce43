// videofilters-cli gif-overlay on a generated clip: a GIF file or one of the app's GIFs by
// name over the picture; the exit codes of failures.
#include "testsupport/gif_writer.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <QFile>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

vf::test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), VF_CLI_PATH);
    return vf::test::runCommand(args);
}

std::string probe(const fs::path& file, const std::string& entries, const std::string& streams) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries", entries, "-of",
                                 "csv=p=0", file.string()})
        .output;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mean of all channels of every pixel of the first frame.
double firstFrameMean(const fs::path& movie) {
    const auto video = vf::test::decodeFrames(movie);
    if (video.frames.empty()) return -1;
    double sum = 0;
    for (uint8_t v : video.frames.front()) sum += v;
    return sum / double(video.frames.front().size());
}

TEST(GifOverlayCommand, LaysAGifFileOrAnAppGifOverTheMovie) {
    vf::test::TempDir dir;
    const auto movie = dir / "black.mov";
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=black:s=160x120:r=30:d=1",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", "-c:a", "aac", movie.string()})
                  .exitCode,
              0);
    const auto red = dir / "red.gif";
    {
        QFile f(QString::fromStdString(red.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vf::test::writeGif(8, 8, {vf::test::gifFrame(0, 0, 8, 8, vf::test::GifRed, 10)}));
    }
    for (const std::string& gif : {red.string(), std::string("gif_3.gif")}) {
        SCOPED_TRACE(gif);
        const auto out = dir / "out.mov";
        const auto r = cli({"gif-overlay", "--overwrite", "--gif", gif, movie.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(probe(out, "stream=codec_type", "a"), "audio\n");
        EXPECT_EQ(probe(out, "stream=avg_frame_rate", "v"), "30/1\n");
        EXPECT_NEAR(std::atof(probe(out, "format=duration", "v").c_str()), 1.0, 0.05);
        // Over black, only the GIF at 40 % lights the picture (the app's GIF is confetti on
        // a see-through ground, so only a little of it).
        EXPECT_GT(firstFrameMean(out), firstFrameMean(movie) + 1.0);
        if (gif == red.string()) {
            const auto px = vf::test::decodeFrames(out).pixel(0, 80, 60);
            EXPECT_NEAR(px.r, 102, 14);
            EXPECT_LT(px.g, 14);
        }
    }

    // Failures: exit 1 with a message and the output it was to replace untouched; 2 for a wrong
    // command line.
    const auto out = dir / "kept.mov";
    std::ofstream(out) << "earlier";
    for (const std::string& gif : {std::string("gif_11.gif"), (dir / "none.gif").string()}) {
        const auto r = cli({"gif-overlay", "--overwrite", "--gif", gif, movie.string(), out.string()});
        EXPECT_EQ(r.exitCode, 1) << gif;
        EXPECT_NE(r.output.find("gif-overlay"), std::string::npos) << r.output;
    }
    const auto notMovie =
        cli({"gif-overlay", "--overwrite", "--gif", red.string(), (dir / "none.mov").string(), out.string()});
    EXPECT_EQ(notMovie.exitCode, 1) << notMovie.output;
    EXPECT_EQ(readAll(out), "earlier");
    EXPECT_EQ(cli({"gif-overlay", movie.string(), out.string()}).exitCode, 2);
    EXPECT_EQ(cli({"gif-overlay", "--gif", red.string(), movie.string()}).exitCode, 2);
}

}  // namespace
