// The engine's trim and sound merge, the upright thumbnail and the library's albums from the
// command line, on small clips made here: the files written are decoded back.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/tests/cli_run.h"
#include "testsupport/quadrant_clip.h"
#include "testsupport/video_check.h"

namespace vf::cli {
namespace {

using namespace vf::cli::test;

class MediaBrowserCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 2;
        o.width = 160;
        o.height = 120;
        ASSERT_FALSE(vf::test::makeClip(path("stereo.mov"), o).empty());
        // The options carry over from the first clip, so silent.mov keeps the 160x120 size and
        // differs only in length and sound.
        o.seconds = 1;
        o.audio = false;
        ASSERT_FALSE(vf::test::makeClip(path("silent.mov"), o).empty());
    }
    static void TearDownTestSuite() { delete dir_; }
    // Dereferences dir_, so it may be called only between SetUpTestSuite and TearDownTestSuite.
    static fs::path path(const std::string& name) { return *dir_ / name; }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* MediaBrowserCommands::dir_ = nullptr;

TEST_F(MediaBrowserCommands, TrimVideoWritesTheWindow) {
    const fs::path out = path("window.m4v");
    const auto r = cli({"trim-video", "--start", "0.5", "--end", "1.5", path("stereo.mov").string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // From 0.5 to 1.5 is one second, while the source has two, so an untrimmed copy fails here.
    EXPECT_NEAR(probeDuration(out), 1.0, 0.1);
    EXPECT_EQ(probe(out, "stream=width,height", "v"), "160,120\n");
    EXPECT_EQ(probe(out, "stream=channels", "a"), "2\n");
    // One second is expected to decode to about 30 frames. Counting decoded frames checks the
    // pictures themselves, not just the length the container states.
    EXPECT_NEAR(double(vf::test::decodeFrames(out).frames.size()), 30.0, 3.0);
}

// The file after --audio gives the sound and the first plain path gives the picture.
TEST_F(MediaBrowserCommands, MergeVideoAudioGivesThePictureTheOtherSound) {
    const fs::path out = path("merged.m4v");
    const auto r = cli({"merge-video-audio", "--audio", path("stereo.mov").string(), path("silent.mov").string(),
                        out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The picture's length, not the two-second sound's.
    EXPECT_NEAR(probeDuration(out), 1.0, 0.1);
    EXPECT_EQ(probe(out, "stream=width,height", "v"), "160,120\n");
    // silent.mov has no sound stream, so two channels can only have come from the other file.
    EXPECT_EQ(probe(out, "stream=channels", "a"), "2\n");
    EXPECT_FALSE(vf::test::decodeFrames(out).frames.empty());
}

TEST_F(MediaBrowserCommands, ThumbnailIsUprightAtTheTimeAsked) {
    struct Case {
        const char* orientation;
        const char* time;
    };
    // A null time leaves --time out and so tests the default. The other times lie inside the
    // one-second clip.
    const Case cases[] = {{"not turned", nullptr}, {"quarter turn", "0.5"}, {"half turn", "0.9"}, {"quarter turn the other way", "0"}};
    const auto& orientations = vf::test::storedOrientations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The match is by substring, and "quarter turn" is also part of "quarter turn the other
        // way": that case takes whichever entry comes first in storedOrientations().
        const auto found = std::find_if(orientations.begin(), orientations.end(), [&](const auto& o) {
            return std::string(o.name).find(c.orientation) != std::string::npos;
        });
        ASSERT_NE(found, orientations.end());
        const fs::path movie = path(std::string(found->name) + ".mov");
        ASSERT_FALSE(vf::test::makeQuadrantClip(movie, *found, 96, 160, 1.0).empty());
        const fs::path png = path(std::string(found->name) + ".png");
        std::vector<std::string> args = {"thumbnail", movie.string(), png.string()};
        // Inserted after the command's name, giving for example: thumbnail --time 0.5 movie png.
        if (c.time) args.insert(args.begin() + 1, {"--time", c.time});
        const auto r = cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const QImage picture(QString::fromStdString(png.string()));
        ASSERT_FALSE(picture.isNull());
        // A quarter turn left unapplied would come out as 160x96.
        EXPECT_EQ(picture.size(), QSize(96, 160));
        // Red top left, green top right, blue bottom left, white bottom right.
        const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
        // The middle of each quadrant, at 96/4 = 24 and 72 across and 160/4 = 40 and 120 down,
        // well away from the edges where compression blends the colours.
        const QPoint at[] = {{24, 40}, {72, 40}, {24, 120}, {72, 120}};
        for (int i = 0; i < 4; ++i) {
            const QColor got = picture.pixelColor(at[i]);
            // The three channel differences are added up. Any two of the expected colours are 510
            // apart, so 60 allows for coding loss but never for a swapped quadrant.
            EXPECT_LE(std::abs(got.red() - expected[i].red()) + std::abs(got.green() - expected[i].green()) +
                          std::abs(got.blue() - expected[i].blue()),
                      60)
                << "quadrant " << i;
        }
    }
    EXPECT_EQ(cli({"thumbnail", path("none.mov").string(), path("none.png").string()}).exitCode, 1);
    EXPECT_FALSE(fs::exists(path("none.png")));
}

TEST_F(MediaBrowserCommands, SaveToAnAlbumFindsOrMakesIt) {
    // A data folder of this test's own starts the library empty, which the counts below rely on.
    vf::test::TempDir data;
    auto library = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "XDG_DATA_HOME=" + data.path().string(), "XDG_CONFIG_HOME=" +
                                   data.path().string(), VF_CLI_PATH, "library"});
        return vf::test::runCommand(args);
    };
    auto json = [](const vf::test::CommandResult& r) {
        // The log shares the output: the JSON is from the first brace or bracket on.
        const size_t from = r.output.find_first_of("[{");
        return QJsonDocument::fromJson(QByteArray::fromStdString(from == std::string::npos ? "" : r.output.substr(from)));
    };
    const std::string movie = path("stereo.mov").string();
    // Without access the library refuses, and nothing is added.
    EXPECT_EQ(library({"save", movie, "--album", "Trips"}).exitCode, 1);
    ASSERT_EQ(library({"access", "allow"}).exitCode, 0);

    const auto created = library({"album", "create", "Trips"});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    // True also shows that the refused save above did not leave a "Trips" album behind.
    EXPECT_TRUE(json(created).object()["created"].toBool()) << created.output;
    const auto again = library({"album", "create", "Trips"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_FALSE(json(again).object()["created"].toBool()) << again.output;

    // "Trips" exists by now and must be found both times; "Family" does not, so saving has to make
    // it.
    for (const char* album : {"Trips", "Trips", "Family"}) {
        const auto saved = library({"save", movie, "--album", album});
        ASSERT_EQ(saved.exitCode, 0) << saved.output;
        EXPECT_EQ(json(saved).object()["albums"].toArray(), QJsonArray{album}) << saved.output;
    }
    const auto listed = library({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const QJsonArray movies = json(listed).array();
    // Three saves succeeded; a fourth entry would mean the refused one was added after all.
    ASSERT_EQ(movies.size(), 3);
    int inTrips = 0;
    for (const auto& m : movies) {
        const QJsonObject entry = m.toObject();
        // One album per title: a movie is never in two albums of the same name.
        EXPECT_EQ(entry["albums"].toArray().size(), 1);
        // The comparison counts as 0 or 1, so the sum is the number of movies in "Trips".
        inTrips += entry["albums"].toArray() == QJsonArray{"Trips"};
        const fs::path file = entry["file"].toString().toStdString();
        EXPECT_NEAR(probeDuration(file), 2.0, 0.1);
        EXPECT_EQ(probe(file, "stream=channels", "a"), "2\n");
    }
    EXPECT_EQ(inTrips, 2);
}

}  // namespace
}  // namespace vf::cli
