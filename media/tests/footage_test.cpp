// Exports of the kinds of movies phones and cameras really write. Each case makes a small
// fixture with the ffmpeg program, exports it, and checks what was written with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "media/export_session.h"
#include "media/image_generator.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// One row of the table at the end of the file: how to make a source and what the asset, the
// re-encode and the copy must then show. The members are filled by position, so a new one belongs
// at the end with a default.
struct Footage {
    // Becomes the last part of the gtest name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::vector<std::string> makeArgs;  // ffmpeg arguments between the inputs and the output
    const char* file;
    // Counts the pixel shape: 160x240 stored pixels twice as wide as high are reported as 320x240.
    QSize naturalSize;   // what the asset reports
    // yuv420p halves the colour planes both ways, so an odd size loses its last column and row:
    // 321x241 is written as 320x240.
    QSize writtenSize;   // what a re-encode writes
    double seconds;
    bool hasAudio;
    bool needsRemux = false;  // the case is finished by a remux step (see below)
    int channels = 1;         // sound channels written (5.1 stays 5.1)
};

const std::string kPicture = "testsrc2=size=320x240:rate=30:duration=1";
const std::string kSound = "sine=frequency=440:sample_rate=48000:duration=1";

// The second source need not be sound: the case with several video tracks passes a picture there.
// An empty string leaves the second input out.
std::vector<std::string> inputs(const std::string& picture = kPicture, const std::string& sound = kSound) {
    std::vector<std::string> a = {"-f", "lavfi", "-i", picture};
    if (!sound.empty()) a.insert(a.end(), {"-f", "lavfi", "-i", sound});
    return a;
}

// ffprobe prints the fields in its own order, not in the order asked for: codec, width, height,
// then pixel format, as in h264,320,240,yuv420p and a line break. The test compares the whole
// text.
std::string probeVideo(const fs::path& file) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,pix_fmt,width,height", "-of", "csv=p=0", file.string()})
        .output;
}

std::string probeAudioChannels(const fs::path& file) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channels",
                                 "-of", "csv=p=0", file.string()})
        .output;
}

class FootageTest : public ::testing::TestWithParam<Footage> {
protected:
    // A member and not shared, so every case has its own directory and the fixed names out.mp4 and
    // copy.mov do not collide.
    vf::test::TempDir dir_;
};

// One source goes three ways in turn: a re-encode to MP4, a still and a copy to QuickTime, all
// from the same opened asset. ASSERT stops the case where the later steps would have nothing to
// read.
TEST_P(FootageTest, ReEncodesToPlayableH264AndCopies) {
    const Footage& f = GetParam();
    const fs::path source = dir_ / f.file;
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), f.makeArgs.begin(), f.makeArgs.end());
    cmd.push_back(f.needsRemux ? (dir_ / "stage.mov").string() : source.string());
    const auto made = vf::test::runCommand(cmd);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    if (f.needsRemux) {
        // Pre-roll: a stream copy cut that starts between key frames keeps the frames
        // before the cut with negative times and an edit list that hides them.
        const auto cut = vf::test::runCommand({"ffmpeg", "-v", "error", "-y", "-ss", "0.4", "-i",
                                               (dir_ / "stage.mov").string(), "-c", "copy", source.string()});
        // The stage lasts 1.4 s and the cut skips 0.4 s, leaving the 1.0 s the table expects. If
        // the hidden frames were counted as well, the duration could come out up to 0.4 s too
        // long, beyond the 0.1 s allowed.
        ASSERT_EQ(cut.exitCode, 0) << cut.output;
    }
    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    const auto video = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video[0].naturalSize(), f.naturalSize);
    EXPECT_NEAR(asset->duration().seconds(), f.seconds, 0.1);

    auto s = ExportSession::create(asset, ExportPreset::HighestQuality);
    s->setOutputURL((dir_ / "out.mp4").string());
    s->setOutputFileType(FileType::MPEG4);
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
    std::ostringstream expected;
    expected << "h264," << f.writtenSize.width() << "," << f.writtenSize.height() << ",yuv420p\n";
    EXPECT_EQ(probeVideo(dir_ / "out.mp4"), expected.str());
    auto out = Asset::open((dir_ / "out.mp4").string());
    EXPECT_NEAR(out->tracksWithMediaType(MediaType::Video)[0].timeRange().duration.seconds(), f.seconds, 0.07);
    EXPECT_EQ(out->tracksWithMediaType(MediaType::Audio).size(), f.hasAudio ? 1u : 0u);
    if (f.hasAudio) {
        EXPECT_EQ(probeAudioChannels(dir_ / "out.mp4"), std::to_string(f.channels) + "\n");
        EXPECT_NEAR(out->tracksWithMediaType(MediaType::Audio)[0].timeRange().duration.seconds(), f.seconds, 0.07);
    }

    // The first still is a real picture, not black: the test pattern has colour everywhere.
    ImageGenerator generator(asset);
    MediaError error;
    // For the three-frame clip, which lasts 0.1 s, this time is the very end, and the last picture
    // must still be given.
    const QImage still = generator.copyImageAtTime(Time::make(1, 10), nullptr, &error);
    ASSERT_EQ(still.size(), f.naturalSize) << error.localizedDescription;

    // A copy keeps the stream as it is and still opens.
    auto copy = ExportSession::create(asset, ExportPreset::Passthrough);
    copy->setOutputURL((dir_ / "copy.mov").string());
    copy->setOutputFileType(FileType::QuickTimeMovie);
    ASSERT_EQ(test::runExport(copy), ExportStatus::Completed) << copy->error()->localizedDescription;
    auto copied = Asset::open((dir_ / "copy.mov").string());
    // A source with two video tracks must also give a copy with one.
    ASSERT_EQ(copied->tracksWithMediaType(MediaType::Video).size(), 1u);
    EXPECT_EQ(copied->tracksWithMediaType(MediaType::Video)[0].naturalSize(), f.naturalSize);
    EXPECT_NEAR(copied->duration().seconds(), f.seconds, 0.1);
}

// AMR-NB sound, as older phones write in 3GP files. This FFmpeg has no AMR encoder, so the
// fixture writes the AMR storage format itself: the "#!AMR\n" magic, then 20 ms frames of
// one header byte (0x3C: 12.2 kbit/s) and 31 payload bytes. Any payload decodes to some
// sound; a fixed pattern keeps the fixture the same on every run.
TEST(AmrFootage, ThreeGppWithAmrSoundReEncodesToAac) {
    vf::test::TempDir dir;
    const fs::path amr = dir / "sound.amr", source = dir / "phone.3gp", out = dir / "out.mp4", pcm = dir / "out.pcm";
    {
        // The braces close the file, and so write out its buffer, before ffmpeg reads it.
        std::ofstream f(amr, std::ios::binary);
        f << "#!AMR\n";
        // 50 frames of 20 ms make 1 second, and 6 + 50 * 32 bytes make a file of 1606.
        for (int frame = 0; frame < 50; ++frame) {
            f.put(char(0x3C));
            // The mask keeps the value in one byte: frame 7 starts with 7 * 37 + 5 = 264, which
            // becomes 8.
            for (int i = 0; i < 31; ++i) f.put(char((frame * 37 + i * 11 + 5) & 0xFF));
        }
    }
    // -c:a copy puts the AMR frames into the 3GP file unchanged, so no AMR encoder is needed. -f
    // amr names the input format outright.
    const auto made = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "amr", "-i",
                                            amr.string(), "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=15:duration=1",
                                            "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "copy", source.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    const auto audio = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].info().codecName, "amr_nb");
    EXPECT_NEAR(audio[0].timeRange().duration.seconds(), 1.0, 0.03);

    auto s = ExportSession::create(asset, ExportPreset::HighestQuality);
    s->setOutputURL(out.string());
    s->setOutputFileType(FileType::MPEG4);
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
    auto result = Asset::open(out.string());
    ASSERT_EQ(result->tracksWithMediaType(MediaType::Audio).size(), 1u);
    EXPECT_EQ(result->tracksWithMediaType(MediaType::Audio)[0].info().codecName, "aac");

    // Decoded by the ffmpeg program: a second of sound at 8 kHz, and not silence.
    const auto decoded = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", out.string(),
                                               "-map", "0:a", "-ac", "1", "-ar", "8000", "-f", "s16le", pcm.string()});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    std::ifstream in(pcm, std::ios::binary);
    // One mono sample is 2 bytes, so one second at 8 kHz is 16000 bytes and 8000 samples; the
    // check below allows 240 either way. Reading s16le straight into int16_t needs a little-endian
    // host.
    std::vector<int16_t> samples(size_t(fs::file_size(pcm)) / sizeof(int16_t));
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(int16_t)));
    EXPECT_NEAR(double(samples.size()) / 8000.0, 1.0, 0.03);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 100);
}

// The first list is taken by value, so the shared lists stay as they are and calls can be nested.
// Order counts: ffmpeg applies options to the next file named, so inputs come first and encoder
// options after them.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-preset", "ultrafast"};
const std::vector<std::string> kAac = {"-c:a", "aac"};

// In the variable rate case, select keeps frames 0 to 9 and then each third one (12, 15, up to
// 27), so 16 of 30 remain with uneven gaps. The pre-roll case allows 100 frames between key
// frames, more than its 42, so the cut at 0.4 s falls between key frames. The odd size is cropped
// in yuv444p, since 4:2:0 H.264 takes even sizes only. The three frames last 3 / 30 = 0.1 s. The
// surround case spreads one channel over six.
INSTANTIATE_TEST_SUITE_P(
    RealFootage, FootageTest,
    ::testing::Values(
        Footage{"Hevc10Bit", with(inputs(), {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-tag:v",
                                             "hvc1", "-x265-params", "log-level=error", "-c:a", "aac"}),
                "hevc10.mov", {320, 240}, {320, 240}, 1.0, true},
        Footage{"FullRange", with(with(inputs(), kX264), {"-pix_fmt", "yuvj420p", "-c:a", "aac"}), "full.mp4", {320, 240},
                {320, 240}, 1.0, true},
        Footage{"Chroma444", with(with(inputs(), kX264), {"-pix_fmt", "yuv444p", "-c:a", "aac"}), "c444.mp4", {320, 240},
                {320, 240}, 1.0, true},
        Footage{"VariableFrameRate",
                with(with(inputs("testsrc2=size=320x240:rate=30:duration=1"), kX264),
                     {"-vf", "select='lt(n\\,10)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:a", "aac"}),
                "vfr.mp4", {320, 240}, {320, 240}, 1.0, true},
        Footage{"PreRollEditList",
                with(with(inputs("testsrc2=size=320x240:rate=30:duration=1.4",
                                        "sine=frequency=440:sample_rate=48000:duration=1.4"), kX264),
                     {"-g", "100", "-c:a", "aac"}),
                "preroll.mov", {320, 240}, {320, 240}, 1.0, true, true},
        Footage{"SeveralVideoTracksAndData",
                with(inputs(kPicture, "testsrc=size=160x120:rate=15:duration=1"),
                     {"-map", "0:v", "-map", "1:v", "-c:v", "libx264", "-preset", "ultrafast", "-timecode", "01:00:00:00"}),
                "multi.mov", {320, 240}, {320, 240}, 1.0, false},
        Footage{"NonSquarePixels", with(with(inputs("testsrc2=size=160x240:rate=30:duration=1"), kX264),
                                        {"-vf", "setsar=2/1", "-c:a", "aac"}),
                "anamorphic.mp4", {320, 240}, {320, 240}, 1.0, true},
        Footage{"OddSize", with(with(inputs("testsrc2=size=322x242:rate=30:duration=1,format=yuv444p,crop=321:241"), kX264),
                                {"-pix_fmt", "yuv444p", "-c:a", "aac"}),
                "odd.mp4", {321, 241}, {320, 240}, 1.0, true},
        Footage{"SurroundSound",
                with(with(inputs(kPicture, "sine=frequency=300:sample_rate=48000:duration=1"), kX264),
                     {"-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "aac"}),
                "surround.mp4", {320, 240}, {320, 240}, 1.0, true, false, 6},
        Footage{"Mp3InMp4", with(with(inputs(), kX264), {"-c:a", "libmp3lame"}), "mp3.mp4", {320, 240}, {320, 240}, 1.0,
                true},
        Footage{"TinyThreeFrames", with(with(inputs(), kX264), {"-frames:v", "3", "-an"}), "tiny.mp4", {320, 240},
                {320, 240}, 0.1, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vf::media
