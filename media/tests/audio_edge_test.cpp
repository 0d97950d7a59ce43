// Sound that phones, cameras and broadcast recordings write but that is rarely tried: many
// channels, a change of rate and layout mid-stream, a timestamp that jumps far ahead.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "media/tests/sound_check.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

void ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = vf::test::runCommand(cmd);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

std::string probe(const fs::path& movie, const std::string& entries) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of",
                                 "csv=p=0", movie.string()})
        .output;
}

// Re-encodes `source` (HighestQuality, MPEG-4), optionally over `range`; expects success.
void reEncode(const fs::path& source, const fs::path& out, std::optional<TimeRange> range = std::nullopt) {
    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    auto s = ExportSession::create(asset, ExportPreset::HighestQuality);
    s->setOutputURL(out.string());
    s->setOutputFileType(FileType::MPEG4);
    if (range) s->setTimeRange(*range);
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
}

TEST(AudioEdges, SixteenPlanarChannelsAreMixedToStereo) {
    vf::test::TempDir dir;
    // 16 channels of planar PCM: more than a frame's fixed plane pointers hold.
    std::string pan = "pan=hexadecagonal";
    for (int c = 0; c < 16; ++c) pan += "|c" + std::to_string(c) + "=c0";
    const fs::path source = dir / "sixteen.nut", out = dir / "out.mp4";
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af", pan, "-c:a",
            "pcm_s16le_planar", source.string()});
    ASSERT_EQ(probe(source, "stream=channels,sample_fmt"), "s16p,16\n");
    reEncode(source, out);
    EXPECT_EQ(probe(out, "stream=codec_name,channels"), "aac,2\n");
    const auto sound = test::decodeMono(out);
    EXPECT_NEAR(double(sound.size()) / test::kCheckRate, 1.0, 0.05);
    EXPECT_NEAR(test::toneFrequency(sound, 0.1, 0.9), 440.0, 10.0);
}

TEST(AudioEdges, AChangeOfRateAndLayoutMidStreamIsFollowed) {
    vf::test::TempDir dir;
    // As a broadcast recording switches programmes: a second of 440 Hz mono at 44.1 kHz,
    // then a second of 880 Hz stereo at 32 kHz, in one MPEG-TS sound stream.
    const fs::path first = dir / "a.ts", second = dir / "b.ts", source = dir / "switch.ts", out = dir / "out.mp4";
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "1", "-c:a", "aac",
            "-muxdelay", "0", "-muxpreload", "0", first.string()});
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=32000:duration=1", "-ac", "2", "-c:a", "aac",
            "-output_ts_offset", "1", "-muxdelay", "0", "-muxpreload", "0", second.string()});
    {
        std::ofstream joined(source, std::ios::binary);
        joined << std::ifstream(first, std::ios::binary).rdbuf() << std::ifstream(second, std::ios::binary).rdbuf();
    }
    reEncode(source, out);
    const auto sound = test::decodeMono(out);
    EXPECT_NEAR(double(sound.size()) / test::kCheckRate, 2.0, 0.1);
    EXPECT_NEAR(test::toneFrequency(sound, 0.2, 0.8), 440.0, 10.0);
    EXPECT_NEAR(test::toneFrequency(sound, 1.2, 1.8), 880.0, 20.0);
}

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(AudioEdges, ATimestampJumpIsSilenceOnlyUntilTheSegmentEnds) {
    vf::test::TempDir dir;
    // Half a second in, the sound's timestamps jump 25 minutes ahead.
    const fs::path source = dir / "jump.mkv", out = dir / "out.mp4";
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:a", "aac", "-bsf:a",
            "setts=ts=if(gte(N\\,24)\\,PTS+1500000\\,PTS)", source.string()});
    const long before = peakResidentKilobytes();
    reEncode(source, out, TimeRange::make(Time::zero(), Time::make(2, 1)));
    // The hole is the 1.5 s the range still holds, not 25 minutes of silence in memory
    // (which would be some 290 MB of samples).
    EXPECT_LT(peakResidentKilobytes() - before, 100 * 1024);
    const auto sound = test::decodeMono(out);
    EXPECT_NEAR(double(sound.size()) / test::kCheckRate, 2.0, 0.05);
    EXPECT_NEAR(test::toneFrequency(sound, 0.1, 0.4), 440.0, 15.0);
    EXPECT_LT(test::firstSound(std::vector<int16_t>(sound.begin() + test::kCheckRate * 6 / 10, sound.end())), 0.0);
}

}  // namespace
}  // namespace vf::media
