// Movies whose streams start late, as MPEG-TS recordings (and fragmented MP4 cut from a
// stream) store them: time starts at the file's start, and the streams keep their offsets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "media/tests/sound_check.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

std::string probe(const fs::path& movie, const std::string& stream, const std::string& entries) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries,
                                         "-of", "csv=p=0", movie.string()});
    return r.output;
}

double seconds(const std::string& s) { return s.empty() ? -1.0 : std::atof(s.c_str()); }

// The H.264 profile: the fixture's ultrafast pictures are Constrained Baseline, a re-encode
// writes High.
std::string profile(const fs::path& movie) {
    const std::string s = probe(movie, "v:0", "stream=profile");
    return s.substr(0, s.find('\n'));  // MPEG-TS lists its program's streams too
}

TEST(StreamStartOffset, LateStreamsStartAtTheFileStartAndKeepTheirOffsets) {
    vf::test::TempDir dir;
    // MPEG-TS: the pictures start at 1.4 s, the sound half a second later.
    const fs::path source = dir / "late.ts";
    const auto made = vf::test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=320x240:rate=30:duration=2", "-itsoffset", "0.5", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=1.5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
         "-f", "mpegts", source.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_NEAR(seconds(probe(source, "v:0", "stream=start_time")), 1.4, 0.01);
    const double soundOffset = seconds(probe(source, "a:0", "stream=start_time")) - 1.4;  // 0.5 less AAC priming
    ASSERT_NEAR(soundOffset, 0.5, 0.05);

    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable()) << asset->error().localizedDescription;
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).at(0).timeRange().start, Time::zero());
    EXPECT_NEAR(asset->tracksWithMediaType(MediaType::Audio).at(0).timeRange().start.seconds(), soundOffset, 0.01);

    struct Case {
        const char* name;
        ExportPreset preset;
        const char* file;
        FileType type;
    };
    for (const Case& c : {Case{"re-encode", ExportPreset::HighestQuality, "encoded.mp4", FileType::MPEG4},
                          Case{"passthrough", ExportPreset::Passthrough, "copy.mov", FileType::QuickTimeMovie}}) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.file;
        auto s = ExportSession::create(asset, c.preset);
        s->setOutputURL(out.string());
        s->setOutputFileType(c.type);
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
        // No lead-in: two seconds of pictures, the first of them the test pattern, not black.
        EXPECT_NEAR(seconds(probe(out, "", "format=duration")), 2.0, 0.1);
        const auto pictures = vf::test::decodeFrames(out);
        EXPECT_NEAR(double(pictures.frames.size()), 60.0, 1.0);
        ASSERT_FALSE(pictures.frames.empty());
        const auto first = pictures.pixel(0, 160, 120);
        EXPECT_GT(first.r + first.g + first.b, 60);
        // The sound is still heard half a second after the first picture.
        const auto sound = test::decodeMono(out);
        EXPECT_NEAR(test::firstSound(sound), 0.5, 0.03);
        EXPECT_NEAR(test::toneFrequency(sound, 0.7, 1.7), 440.0, 10.0);
        if (c.preset == ExportPreset::Passthrough) {
            EXPECT_EQ(profile(out), profile(source));  // copied, not re-encoded
        }
    }
}

}  // namespace
}  // namespace vf::media
