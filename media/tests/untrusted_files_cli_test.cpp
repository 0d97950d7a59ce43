// videofilters-cli on files built to make it reach elsewhere or swell: a playlist and a file
// list named like movies are refused by probe, library import and export, with nothing they
// name fetched (a loopback server counts connections); a tiny GIF claiming a huge canvas is
// laid over a movie within bounded memory, or refused with a message (the child's peak
// resident memory is measured).
#include "testsupport/gif_writer.h"
#include "testsupport/test_support.h"
#include "testsupport/untrusted_input.h"
#include "testsupport/video_check.h"

#include <QFile>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class UntrustedFilesCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        vf::test::makeClip(*dir_ / "real.mov", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / name; }

    // The tool with a data folder (and so a photo library) of this test's own.
    vf::test::CommandResult cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"env", "XDG_DATA_HOME=" + data_.path().string(), VF_CLI_PATH});
        return vf::test::runCommand(args);
    }
    fs::path movieFolder() const { return data_.path() / "videofilters" / "Library" / "Movies"; }

    static vf::test::TempDir* dir_;
    vf::test::TempDir data_;
};
vf::test::TempDir* UntrustedFilesCli::dir_ = nullptr;

TEST_F(UntrustedFilesCli, PlaylistsAndFileListsAreRefusedByEveryCommandAndFetchNothing) {
    vf::test::LoopbackListener server;
    ASSERT_NE(server.port(), 0);
    vf::test::writeHlsPlaylist(path("holiday.mov"), server.url("seg.ts"));
    vf::test::writeConcatList(path("trip.mov"), path("real.mov"));
    ASSERT_EQ(cli({"probe", path("real.mov").string()}).exitCode, 0);

    for (const char* name : {"holiday.mov", "trip.mov"}) {
        SCOPED_TRACE(name);
        const std::string file = path(name).string();
        const auto probed = cli({"probe", file});
        EXPECT_NE(probed.exitCode, 0) << probed.output;
        EXPECT_NE(probed.output.find(name), std::string::npos) << probed.output;

        const auto imported = cli({"library", "import", file});
        EXPECT_NE(imported.exitCode, 0) << imported.output;
        EXPECT_NE(imported.output.find("playlists and lists of other files are refused"), std::string::npos)
            << imported.output;
        EXPECT_TRUE(!fs::exists(movieFolder()) || fs::is_empty(movieFolder()));

        const fs::path out = path("out.mp4");
        const auto exported = cli({"export", "--preset", "highest", "--type", "mp4", file, out.string()});
        EXPECT_NE(exported.exitCode, 0) << exported.output;
        EXPECT_NE(exported.output.find(name), std::string::npos) << exported.output;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(server.connections(), 0);
}

// A few hundred bytes claiming a big canvas: 12 one-pixel frames on 4000 x 4000 (64 MB a
// frame if every frame were kept whole), and a canvas of 30000 x 30000.
TEST_F(UntrustedFilesCli, AGifClaimingAHugeCanvasIsOverlaidInBoundedMemoryOrRefused) {
    std::vector<vf::test::GifFrame> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(vf::test::gifFrame(i, i, 1, 1, uint8_t(i % 3), 10));
    struct Case {
        const char* name;
        int side;
        bool overlaid;
    };
    const Case cases[] = {{"small.gif", 40, true}, {"canvas.gif", 4000, true}, {"giant.gif", 30000, false}};
    long smallPeak = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = vf::test::writeGif(c.side, c.side, frames);
        ASSERT_LT(bytes.size(), 400);
        QFile f(QString::fromStdString(path(c.name).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        const fs::path out = path("overlaid.mov");
        fs::remove(out);
        const auto run = cli({"gif-overlay", "--gif", path(c.name).string(), path("real.mov").string(), out.string()});
        if (c.overlaid) {
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const auto video = vf::test::decodeFrames(out);
            EXPECT_EQ(video.width, 160);
            EXPECT_EQ(video.height, 120);
            EXPECT_NEAR(double(video.frames.size()), 30.0, 2.0);
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find("too large"), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(out));
        }
        if (c.side == 40) smallPeak = run.peakKilobytes;
        // The canvas the file claims costs at most a few pictures of its size while decoding
        // (the decoder's and one to scale from), not one per frame: a 4000 x 4000 canvas is
        // 62 500 KiB, twelve of them 750 000 KiB. (Measured: about 145 000 KiB more than the
        // small GIF in the sanitizer build.)
        EXPECT_LT(run.peakKilobytes - smallPeak, 256 * 1024) << "peak " << run.peakKilobytes << " KiB, small GIF "
                                                            << smallPeak << " KiB";
    }
}

}  // namespace
