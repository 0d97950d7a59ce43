// videofilters-cli probe and the engine's renders (speed, concat, effect, place, transition,
// trim-audio) on small stereo clips: the written files decoded back.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/tests/cli_run.h"
#include "testsupport/video_check.h"

namespace vf::cli {
namespace {

using namespace vf::cli::test;

// The tests share one folder and one stereo clip of 1 s at 160x120, made once for the whole suite.
// They read small.mov and give their own files other names, so they do not depend on the order
// they run in.
class Commands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        o.extraOutputArgs = {"-ac", "2"};
        // The clip is the input of most of the tests, so a failure to make it is reported here and
        // not only as a failed command later.
        ASSERT_FALSE(vf::test::makeClip(path("small.mov"), o).empty());
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / name; }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* Commands::dir_ = nullptr;

TEST_F(Commands, ProbeDescribesTheTracks) {
    const auto r = cli({"probe", path("small.mov").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The whole output has to be one JSON document. With any other text mixed in, fromJson returns
    // a null document, the object is empty and the checks below fail.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object();
    EXPECT_NEAR(json["duration"].toDouble(), 1.0, 0.05);
    const QJsonArray tracks = json["tracks"].toArray();
    // Must stop the test when it fails, because the lines below index both tracks. The order
    // counts too: video first, then audio.
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].toObject()["type"].toString(), "video");
    EXPECT_EQ(tracks[0].toObject()["naturalSize"].toArray(), (QJsonArray{160, 120}));
    EXPECT_EQ(tracks[1].toObject()["type"].toString(), "audio");
    EXPECT_NE(cli({"probe", path("none.mov").string()}).exitCode, 0);
}

TEST_F(Commands, EngineRendersWriteTheirMovie) {
    const std::string in = path("small.mov").string();
    struct Case {
        std::vector<std::string> args;  // OUT follows
        const char* out;
        double seconds;
        bool picture;  // a 160x120 picture besides the stereo sound
    };
    // The expected lengths follow from the 1 s clip: 1 / 2 = 0.5 and 1 / 0.5 = 2 for speed, 1 + 1
    // = 2 for concat, 0.75 - 0.25 = 0.5 for trim-audio. The other renders keep the length.
    const Case cases[] = {
        {{"speed", "--factor", "2", in}, "fast.mov", 0.5, true},
        {{"speed", "--factor", "0.5", in}, "slow.mov", 2.0, true},
        {{"concat", in, in}, "twice.mov", 2.0, true},
        {{"effect", "--name", "ColorInvert", in}, "effect.mov", 1.0, true},
        {{"place", "--position", "0", "--text", "Hi", in}, "caption.mov", 1.0, true},
        {{"transition", "--type", "0", in}, "slide.mov", 1.0, true},
        {{"trim-audio", "--start", "0.25", "--end", "0.75", in}, "sound.m4a", 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.out);
        auto args = c.args;
        args.push_back(path(c.out).string());
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // There is no file to examine after a failed run, but the remaining rows are still worth
        // trying.
        if (r.exitCode != 0) continue;
        EXPECT_NEAR(probeDuration(path(c.out)), c.seconds, 0.1);
        EXPECT_EQ(probe(path(c.out), "stream=channels", "a"), "2\n");
        // For a file without a video stream ffprobe selects nothing and prints nothing, so the
        // empty string is how sound.m4a proves that it holds no picture.
        EXPECT_EQ(probe(path(c.out), "stream=width,height", "v"), c.picture ? "160,120\n" : "");
        if (c.picture) {
            // The size above comes from the stream's description; decoding shows that there are
            // real frames behind it.
            EXPECT_FALSE(vf::test::decodeFrames(path(c.out)).frames.empty());
        }
    }
}

// The mean brightness (0-255) of a frame.
double mean(const vf::test::DecodedVideo& video, size_t frame) {
    // Every byte of the frame counts alike, whatever its channel. The index is not checked here,
    // so the caller must make sure that the frame exists.
    double sum = 0;
    for (uint8_t v : video.frames[frame]) sum += v;
    return sum / double(video.frames[frame].size());
}

TEST_F(Commands, TransitionFadesInFromBlack) {
    const auto out = path("fade.mov");
    const auto r = cli({"transition", "--type", "6", path("small.mov").string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto video = vf::test::decodeFrames(out);
    // Also protects the index below: on an empty list, size() - 1 would wrap round to a huge
    // number.
    ASSERT_GT(video.frames.size(), 20u);
    // Both ends are needed: a dark first frame alone would also pass for a film that stays black,
    // and a bright last one alone for a film with no fade.
    EXPECT_LT(mean(video, 0), 20);
    EXPECT_GT(mean(video, video.frames.size() - 1), 60);
}

TEST_F(Commands, PlaceLaysAPictureFileInItsCell) {
    // The background is black so that any light in the result must come from the placed picture.
    const auto black = path("black.mov");
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=black:s=160x120:r=30:d=1",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", black.string()})
                  .exitCode,
              0);
    // The same red square in two file formats, to show that both are read; each gets its own
    // output name, so neither run meets the other's file.
    for (const char* picture : {"red.png", "red.jpg"}) {
        SCOPED_TRACE(picture);
        ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32",
                                        "-frames:v", "1", path(picture).string()})
                      .exitCode,
                  0);
        const auto out = path(std::string("placed-") + picture + ".mov");
        const auto r = cli({"place", "--position", "4", "--image", path(picture).string(), black.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(probe(out, "stream=channels", "a"), "2\n");
        // Cell 4 is the middle one: the sticker, a sixth of the width wide, covers x 67-93 and
        // y 53-80 (top down) at 90 %; the rest stays black.
        const auto video = vf::test::decodeFrames(out);
        ASSERT_FALSE(video.frames.empty());
        // The middle of the covered square: x (67 + 93) / 2 = 80 and y (53 + 80) / 2, about 67.
        // Full red at 90 % over black would be about 230, so the limit of 180 leaves room for
        // losses in encoding.
        const auto inside = video.pixel(0, 80, 67);
        EXPECT_GT(inside.r, 180);
        EXPECT_LT(inside.g, 60);
        // Two points lie towards opposite corners. The third is in the sticker's own column but
        // above its top edge at 53, so it catches a picture placed too high or drawn too tall.
        for (const auto& [x, y] : {std::pair{20, 20}, std::pair{140, 100}, std::pair{80, 30}}) {
            const auto outside = video.pixel(0, x, y);
            EXPECT_LT(outside.r + outside.g + outside.b, 40) << x << "," << y;
        }
    }
    // A file that is not a picture is refused before anything is written.
    std::ofstream(path("words.png")) << "not a picture";
    const auto out = path("never.mov");
    const auto r = cli({"place", "--position", "4", "--image", path("words.png").string(), black.string(), out.string()});
    // The command line itself is well formed, hence 1 and not the 2 of a usage error. The .png
    // name does not help: the content decides.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("not a picture"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace vf::cli
