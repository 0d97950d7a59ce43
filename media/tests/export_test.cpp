/*
 * Runs real exports over small generated clips and checks the written files by reopening them as
 * assets or by comparing decoded pictures with the source. One temporary directory serves the
 * whole suite, and a clip is made the first time a test names it. A typical test names a source
 * and an output, builds a session, runs it to its end and only then reads status, error and file.
 * Outputs share that directory and an export refuses a path that already exists, so an output name
 * can be reused only when no file was left under it.
 */
#include "media/export_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "media/image_generator.h"
#include "media/orientation.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// Clips shared by the export tests: made once per run.
class ExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new vf::test::TempDir; }
    static void TearDownTestSuite() { delete dir_; }
    // Fixture clips are made on first use, so each test pays only for what it reads.
    static fs::path path(const std::string& name) {
        // A name not listed below comes back as a plain path with nothing made, which is how
        // outputs and missing sources are named.
        const fs::path p = *dir_ / name;
        if (fs::exists(p)) return p;
        vf::test::ClipOptions o;
        // The clip lasts 8 seconds in spite of its name, enough for the cut from 2.5 s to 7.5 s;
        // the timescale of 600 makes both ends whole: 1500 and 4500.
        if (name == "ten.mov") {
            o.seconds = 8;
            o.videoTimescale = 600;
            vf::test::makeClip(p, o);
        } else if (name == "two.mp4") {
            vf::test::makeClip(p, o);
        } else if (name == "portrait.mov") {
            // The nested call makes two.mp4 first if no test has used it yet. The matrix turns the
            // picture a quarter and carries no shift.
            test::remux(path("two.mp4"), p, {{0, 1, -1, 0, 0, 0}});
        }
        return p;
    }
    static std::shared_ptr<Asset> open(const std::string& name) { return Asset::open(path(name).string()); }
    static std::shared_ptr<ExportSession> session(const std::string& source, ExportPreset preset, const std::string& out,
                                                  FileType type) {
        // The source is opened here, before the caller can run the export; the test that deletes
        // its source after this call depends on that order.
        auto s = ExportSession::create(open(source), preset);
        s->setOutputURL(path(out).string());
        s->setOutputFileType(type);
        return s;
    }
    // Nothing but the expected files: no temporary leftovers beside the output.
    static size_t partialFiles() {
        size_t n = 0;
        // The comparison adds 1 for a leftover and 0 for another file. The whole shared directory
        // is counted, so a leftover of an earlier test shows up here too.
        for (const auto& e : fs::directory_iterator(dir_->path())) n += e.path().extension() == ".part";
        return n;
    }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* ExportTest::dir_ = nullptr;

TEST_F(ExportTest, PassthroughCutStartsOnTheAskedFrameAndLastsTheRange) {
    auto source = open("ten.mov");
    const int32_t ts = source->duration().timescale;
    // The range below is built in this timescale. At 600, a frame of 30 per second lasts 20 units,
    // so 2.5 s falls exactly on frame 75 (1500 / 20).
    ASSERT_EQ(ts, 600);
    auto s = ExportSession::create(source, ExportPreset::Passthrough);
    s->setOutputURL(path("cut.mov").string());
    ASSERT_TRUE(s->setOutputFileType("com.apple.quicktime-movie"));
    s->setTimeRange(TimeRange::make(Time::makeWithSeconds(2.5, ts), Time::makeWithSeconds(5.0, ts)));
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;

    auto cut = Asset::open(path("cut.mov").string());
    ASSERT_EQ(cut->tracksWithMediaType(MediaType::Video).size(), 1u);
    ASSERT_EQ(cut->tracksWithMediaType(MediaType::Audio).size(), 1u);
    EXPECT_NEAR(cut->tracksWithMediaType(MediaType::Video)[0].timeRange().duration.seconds(), 5.0, 1.0 / 30);
    EXPECT_NEAR(cut->tracksWithMediaType(MediaType::Audio)[0].timeRange().duration.seconds(), 5.0, 0.05);
    EXPECT_EQ(cut->tracksWithMediaType(MediaType::Video)[0].info().codecName, "h264");

    // The first picture shown is the source's picture at 2.5 s, not its neighbours.
    const QSize size(320, 240);
    const QImage first = test::ffmpegFrame(path("cut.mov"), -1, size);
    // Passthrough copies the coded pictures, so the right frame decodes almost identically and
    // must pass 60 dB, while frames one thirtieth of a second away must stay under 40 dB. A cut
    // that is off by one frame therefore fails.
    EXPECT_GT(test::psnr(first, test::ffmpegFrame(path("ten.mov"), 2.5, size)), 60);
    EXPECT_LT(test::psnr(first, test::ffmpegFrame(path("ten.mov"), 2.5 - 1.0 / 30, size)), 40);
    EXPECT_LT(test::psnr(first, test::ffmpegFrame(path("ten.mov"), 2.5 + 1.0 / 30, size)), 40);
}

TEST_F(ExportTest, ReEncodeKeepsDurationSizeSoundAndPicture) {
    for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::MediumQuality}) {
        const std::string out = preset == ExportPreset::HighestQuality ? "high.mp4" : "medium.mp4";
        auto s = session("two.mp4", preset, out, FileType::MPEG4);
        s->setShouldOptimizeForNetworkUse(true);
        std::atomic<int> calls{0};
        std::thread::id completionThread;
        s->exportAsynchronously([&] {
            // This plain variable is written on the completion thread and read only after
            // waitUntilFinished, so the wait must not return before the callback has ended.
            completionThread = std::this_thread::get_id();
            ++calls;
        });
        s->waitUntilFinished();
        ASSERT_EQ(s->status(), ExportStatus::Completed) << s->error()->localizedDescription;
        EXPECT_EQ(calls.load(), 1);
        EXPECT_NE(completionThread, std::this_thread::get_id());
        EXPECT_FLOAT_EQ(s->progress(), 1.0f);
        // An ordinary file, readable by others like any file the user saves.
        EXPECT_NE(fs::status(path(out)).permissions() & fs::perms::others_read, fs::perms::none);

        auto result = Asset::open(path(out).string());
        const auto video = result->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(video.size(), 1u);
        ASSERT_EQ(result->tracksWithMediaType(MediaType::Audio).size(), 1u);
        EXPECT_EQ(video[0].naturalSize(), QSize(320, 240));
        EXPECT_EQ(video[0].info().codecName, "h264");
        EXPECT_NEAR(video[0].timeRange().duration.seconds(), 2.0, 1.0 / 30);
        EXPECT_NEAR(result->tracksWithMediaType(MediaType::Audio)[0].timeRange().duration.seconds(), 2.0, 0.05);
        EXPECT_NEAR(video[0].nominalFrameRate(), 30.0, 0.5);
        // Both presets encode again with loss, so the limit is lower than for a copy: 38 dB for
        // the highest quality and 30 dB for the medium one.
        EXPECT_GT(test::psnr(test::ffmpegFrame(path(out), 1.0, {320, 240}), test::ffmpegFrame(path("two.mp4"), 1.0, {320, 240})),
                  preset == ExportPreset::HighestQuality ? 38 : 30);
        // Index at the front for network use.
        std::ifstream in(path(out), std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), 4096);
        // A marker not found gives npos, the largest size_t. An index at the front passes even
        // when mdat lies beyond these 4096 bytes, and a missing moov fails since npos is not less
        // than another position.
        EXPECT_LT(head.find("moov"), head.find("mdat")) << out;
    }
}

TEST_F(ExportTest, AppleM4AHasOnlySound) {
    auto s = session("two.mp4", ExportPreset::AppleM4A, "sound.m4a", FileType::AppleM4A);
    // 150/100 is 1.5 s, shorter than the two-second source, so the duration check also shows that
    // the sound-only preset keeps to the range.
    s->setTimeRange(TimeRange::fromTimeToTime(Time::make(0, 100), Time::make(150, 100)));
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
    auto result = Asset::open(path("sound.m4a").string());
    EXPECT_TRUE(result->tracksWithMediaType(MediaType::Video).empty());
    ASSERT_EQ(result->tracksWithMediaType(MediaType::Audio).size(), 1u);
    EXPECT_EQ(result->tracksWithMediaType(MediaType::Audio)[0].info().codecName, "aac");
    EXPECT_NEAR(result->duration().seconds(), 1.5, 0.05);
}

TEST_F(ExportTest, PortraitMovieKeepsItsTransformThroughEveryExport) {
    auto source = open("portrait.mov");
    // With a height of 240 the matrix sends (x, y) to (240 - y, x), so the 320x240 picture lands
    // in a 240x320 frame at the origin. The fixture is asked for a matrix without the 240, so the
    // shift has to be added before the asset reports it.
    const AffineTransform upright{0, 1, -1, 0, 240, 0};
    ASSERT_EQ(source->tracksWithMediaType(MediaType::Video)[0].preferredTransform(), upright);
    for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough}) {
        const std::string out = preset == ExportPreset::Passthrough ? "portrait-copy.mov" : "portrait-high.mov";
        auto s = session("portrait.mov", preset, out, FileType::QuickTimeMovie);
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
        auto result = Asset::open(path(out).string());
        const auto video = result->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].preferredTransform(), upright) << out;
        // The turn stays in the transform and is not drawn into the pixels, even on a re-encode,
        // so the stored size remains landscape.
        EXPECT_EQ(video[0].naturalSize(), QSize(320, 240)) << out;
        EXPECT_EQ(videoOrientationCode(video[0].naturalSize(), video[0].preferredTransform()), 0);
    }
    // The still comes upright.
    ImageGenerator generator(source);
    generator.setAppliesPreferredTrackTransform(true);
    MediaError error;
    const QImage still = generator.copyImageAtTime(Time::make(1, 1), nullptr, &error);
    ASSERT_EQ(still.size(), QSize(240, 320)) << error.localizedDescription;
    EXPECT_EQ(still.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_GT(test::psnr(still, test::ffmpegFrame(path("portrait.mov"), 1.0, {240, 320}, true)), 35);
}

TEST_F(ExportTest, BadSourcesFailCleanlyAndLeaveNothing) {
    std::ofstream(path("empty.mov")).close();
    std::ofstream(path("words.mov")) << "not a movie\n";
    {
        std::ifstream in(path("two.mp4"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(path("cutshort.mp4"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
    }
    for (const char* name : {"missing.mov", "empty.mov", "words.mov", "cutshort.mp4"}) {
        // All twelve runs aim at one output name; this works only because a failed export leaves
        // no file there.
        for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough, ExportPreset::AppleM4A}) {
            auto s = session(name, preset, "bad-out.mov", FileType::QuickTimeMovie);
            EXPECT_EQ(test::runExport(s), ExportStatus::Failed) << name;
            ASSERT_TRUE(s->error());
            EXPECT_FALSE(s->error()->localizedDescription.empty());
            EXPECT_FALSE(fs::exists(path("bad-out.mov"))) << name;
        }
        ImageGenerator generator(open(name));
        MediaError error;
        EXPECT_TRUE(generator.copyImageAtTime(Time::zero(), nullptr, &error).isNull());
        EXPECT_TRUE(error) << name;
    }
    EXPECT_EQ(partialFiles(), 0u);
}

TEST_F(ExportTest, SoundOnlyMovieHasNoStillButExportsItsSound) {
    ASSERT_FALSE(vf::test::makeClip(path("noise.mp4"), {}).empty());
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-v", "error", "-y", "-i", path("noise.mp4").string(), "-vn", "-c", "copy",
                                    path("soundonly.mp4").string()}).exitCode, 0);
    ImageGenerator generator(open("soundonly.mp4"));
    MediaError error;
    EXPECT_TRUE(generator.copyImageAtTime(Time::zero(), nullptr, &error).isNull());
    EXPECT_EQ(error.code, MediaErrorCode::NoMediaTracks);
    auto s = session("soundonly.mp4", ExportPreset::HighestQuality, "soundonly-out.mp4", FileType::MPEG4);
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed);
    EXPECT_EQ(open("soundonly-out.mp4")->tracksWithMediaType(MediaType::Audio).size(), 1u);
}

TEST_F(ExportTest, ExistingOutputIsNeverOverwritten) {
    std::ofstream(path("taken.mov")) << "keep me";
    for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough}) {
        auto s = session("two.mp4", preset, "taken.mov", FileType::QuickTimeMovie);
        EXPECT_EQ(test::runExport(s), ExportStatus::Failed);
        EXPECT_NE(s->error()->localizedDescription.find("already exists"), std::string::npos);
        std::ifstream in(path("taken.mov"));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "keep me");
    }
    EXPECT_EQ(partialFiles(), 0u);
}

TEST_F(ExportTest, SourceThatIsAlsoTheOutputStillRenders) {
    // As the crop render does: open the working file, delete it, export onto its name.
    for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough}) {
        fs::copy_file(path("two.mp4"), path("croppedvideo1.mp4"), fs::copy_options::overwrite_existing);
        auto s = session("croppedvideo1.mp4", preset, "croppedvideo1.mp4", FileType::QuickTimeMovie);
        // The session opened its source above, so the removal takes away only the name and the
        // export must still get at the data. Without it the output would already exist and the
        // export would fail.
        fs::remove(path("croppedvideo1.mp4"));
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
        auto result = open("croppedvideo1.mp4");
        ASSERT_TRUE(result->isReadable());
        EXPECT_NEAR(result->duration().seconds(), 2.0, 0.05);
        fs::remove(path("croppedvideo1.mp4"));
    }
}

TEST_F(ExportTest, CancelEndsCancelledWithNothingWritten) {
    auto s = session("two.mp4", ExportPreset::HighestQuality, "cancelled.mov", FileType::QuickTimeMovie);
    std::atomic<int> calls{0};
    s->exportAsynchronously([&] { ++calls; });
    // The cancel comes right after the start and may find the export at any stage; the checks wait
    // for the end, and the callback must still have run exactly once.
    s->cancelExport();
    s->waitUntilFinished();
    EXPECT_EQ(s->status(), ExportStatus::Cancelled);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(fs::exists(path("cancelled.mov")));
    EXPECT_EQ(partialFiles(), 0u);
}

TEST_F(ExportTest, MissingSettingsFail) {
    // Each session lacks one of the two required settings and keeps the other, so each failure
    // comes from the missing one.
    auto noUrl = ExportSession::create(open("two.mp4"), ExportPreset::HighestQuality);
    noUrl->setOutputFileType(FileType::MPEG4);
    EXPECT_EQ(test::runExport(noUrl), ExportStatus::Failed);
    auto noType = ExportSession::create(open("two.mp4"), ExportPreset::HighestQuality);
    noType->setOutputURL(path("never.mp4").string());
    EXPECT_EQ(test::runExport(noType), ExportStatus::Failed);
    EXPECT_FALSE(fs::exists(path("never.mp4")));
    EXPECT_FALSE(noType->setOutputFileType("public.jpeg"));
    // An end before the start, a range past the end, and a start that is not a number (it must
    // not read as "the whole movie").
    for (const TimeRange& bad : {TimeRange::fromTimeToTime(Time::make(5, 1), Time::make(1, 1)),
                                 TimeRange::make(Time::make(60, 1), Time::make(1, 1)),
                                 TimeRange::fromTimeToTime(Time::makeWithSeconds(std::nan(""), 600), Time::make(1, 1))}) {
        auto s = session("two.mp4", ExportPreset::Passthrough, "badrange.mov", FileType::QuickTimeMovie);
        // The clip lasts 2 s. The first range ends 4 s before it starts (5 s to 1 s), and the
        // second starts at 60 s, well past the end.
        s->setTimeRange(bad);
        EXPECT_EQ(test::runExport(s), ExportStatus::Failed);
        EXPECT_FALSE(fs::exists(path("badrange.mov")));
    }
    const auto presets = ExportSession::exportPresetsCompatibleWithAsset(*open("two.mp4"));
    EXPECT_NE(std::find(presets.begin(), presets.end(), ExportPreset::MediumQuality), presets.end());
    // An asset that cannot be read is offered no preset at all.
    EXPECT_TRUE(ExportSession::exportPresetsCompatibleWithAsset(*open("missing.mov")).empty());
}

}  // namespace
}  // namespace vf::media
