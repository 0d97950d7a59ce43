// What a movie file may make the media layer read: its own bytes only. Playlists and file
// lists are refused whatever their name, URLs and other non-files are refused, and nothing
// a file names is fetched (a loopback server counts connections). Real movies and songs in
// every format the app reads still open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>

#include "media/asset.h"
#include "media/export_session.h"
#include "media/image_generator.h"
#include "media/input_door.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"
#include "testsupport/untrusted_input.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

class InputDoorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.width = 160;
        o.height = 120;
        vf::test::makeClip(*dir_ / "real.mp4", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / name; }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* InputDoorTest::dir_ = nullptr;

// Every way a movie is read (asset, export, frame grab) refuses the file, says why, and
// nothing it names is fetched.
TEST_F(InputDoorTest, FilesThatPointElsewhereAreRefusedAndNothingIsFetched) {
    vf::test::LoopbackListener server;
    ASSERT_NE(server.port(), 0);
    vf::test::writeHlsPlaylist(path("holiday.mov"), server.url("seg.ts"));
    vf::test::writeHlsPlaylist(path("clip.mp4"), server.url("clip.mp4"));
    vf::test::writeConcatList(path("trip.mp4"), path("real.mp4"));
    ASSERT_TRUE(Asset::open(path("real.mp4").string())->isReadable());

    // The playlist is live: a reader allowed to fetch does connect.
    const auto fetched = vf::test::runCommand(
        {"ffprobe", "-v", "error", "-protocol_whitelist", "file,http,tcp", path("holiday.mov").string()});
    ASSERT_GE(server.connections(), 1) << fetched.output;
    const int before = server.connections();

    ASSERT_EQ(mkfifo(path("pipe.mov").c_str(), 0600), 0);
    fs::create_directory(path("folder.mov"));
    struct Case {
        std::string location;  // as given to the asset
        std::string named;     // what the error names
    };
    const Case cases[] = {
        {path("holiday.mov").string(), "holiday.mov"},
        {path("clip.mp4").string(), "clip.mp4"},
        {path("trip.mp4").string(), "trip.mp4"},
        {QUrl::fromLocalFile(QString::fromStdString(path("holiday.mov").string())).toString().toStdString(),
         "holiday.mov"},
        {server.url("movie.mov"), server.url("movie.mov")},
        {path("pipe.mov").string(), "pipe.mov"},
        {path("folder.mov").string(), "folder.mov"},
        {"/dev/zero", "zero"},
    };
    for (const auto& c : cases) {
        const auto asset = Asset::open(c.location);
        EXPECT_FALSE(asset->isReadable()) << c.location;
        EXPECT_EQ(asset->error().code, MediaErrorCode::CannotOpen) << c.location;
        EXPECT_NE(asset->error().localizedDescription.find(c.named), std::string::npos)
            << asset->error().localizedDescription;
        EXPECT_TRUE(asset->tracks().empty()) << c.location;

        for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough}) {
            auto session = ExportSession::create(asset, preset);
            session->setOutputURL(path("out.mov").string());
            session->setOutputFileType(FileType::QuickTimeMovie);
            EXPECT_EQ(test::runExport(session), ExportStatus::Failed) << c.location;
            EXPECT_FALSE(fs::exists(path("out.mov"))) << c.location;
        }
        ImageGenerator generator(asset);
        MediaError error;
        EXPECT_TRUE(generator.copyImageAtTime(Time::zero(), nullptr, &error).isNull()) << c.location;
        EXPECT_TRUE(error) << c.location;
    }
    // The refusal names the kind of file, not only that it failed.
    EXPECT_NE(Asset::open(path("holiday.mov").string())->error().localizedDescription.find("HTTP Live Streaming"),
              std::string::npos);
    EXPECT_EQ(server.connections(), before);
}

// The single-file formats movies and songs come in still open, with their pictures and sound.
// What is not a movie file says what it is: a folder, pipe or device read "does not exist" or
// "is not a movie file", and a kernel's process file "is empty".
TEST_F(InputDoorTest, AThingThatIsNoFileSaysWhatItIs) {
    fs::create_directory(path("folder.mov"));
    ASSERT_EQ(::mkfifo(path("pipe.mov").c_str(), 0600), 0);
    struct Case { std::string file; const char* says; };
    const Case cases[] = {
        {path("folder.mov").string(), "is a folder, not a movie file."},
        {path("pipe.mov").string(), "is a named pipe (FIFO), not a movie file."},
        {"/dev/zero", "is a device, not a movie file."},
        {"/proc/self/status", "is one of the kernel's process files, not a movie file."},
    };
    for (const Case& c : cases) {
        const auto asset = Asset::open(c.file);
        EXPECT_FALSE(asset->isReadable()) << c.file;
        EXPECT_NE(asset->error().localizedDescription.find(c.says), std::string::npos)
            << c.file << ": " << asset->error().localizedDescription;
        EXPECT_EQ(door::kindOfNonFile(c.file).empty(), false) << c.file;
    }
    EXPECT_TRUE(door::kindOfNonFile(path("real.mp4").string()).empty());
}

TEST_F(InputDoorTest, MoviesAndSongsOfTheReadFormatsOpen) {
    struct Case {
        const char* name;
        std::vector<std::string> codecs;  // the ffmpeg program's output options
        bool picture;
    };
    const Case cases[] = {
        {"movie.mov", {"-c:v", "libx264", "-c:a", "aac"}, true},
        {"movie.mkv", {"-c:v", "libx264", "-c:a", "aac"}, true},
        {"movie.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, true},
        {"movie.ts", {"-c:v", "libx264", "-c:a", "aac"}, true},
        {"movie.3gp", {"-c:v", "libx264", "-c:a", "aac"}, true},
        {"song.m4a", {"-vn", "-c:a", "aac"}, false},
        {"song.mp3", {"-vn", "-c:a", "libmp3lame"}, false},
        {"song.wav", {"-vn", "-c:a", "pcm_s16le"}, false},
        {"song.flac", {"-vn", "-c:a", "flac"}, false},
        {"song.ogg", {"-vn", "-c:a", "flac"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-y", "-i", path("real.mp4").string()};
        cmd.insert(cmd.end(), c.codecs.begin(), c.codecs.end());
        cmd.push_back(path(c.name).string());
        const auto made = vf::test::runCommand(cmd);
        ASSERT_EQ(made.exitCode, 0) << c.name << ": " << made.output;

        const auto asset = Asset::open(path(c.name).string());
        ASSERT_TRUE(asset->isReadable()) << c.name << ": " << asset->error().localizedDescription;
        EXPECT_NEAR(asset->duration().seconds(), 1.0, 0.1) << c.name;
        EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), 1u) << c.name;
        const auto pictures = asset->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(pictures.size(), c.picture ? 1u : 0u) << c.name;
        if (!c.picture) continue;
        EXPECT_EQ(pictures[0].naturalSize(), QSize(160, 120)) << c.name;
        ImageGenerator generator(asset);
        MediaError error;
        const QImage still = generator.copyImageAtTime(Time::zero(), nullptr, &error);
        ASSERT_EQ(still.size(), QSize(160, 120)) << c.name << ": " << error.localizedDescription;
        EXPECT_GT(test::psnr(still, test::ffmpegFrame(path(c.name), -1, {160, 120})), 30) << c.name;
    }
}

}  // namespace
}  // namespace vf::media
