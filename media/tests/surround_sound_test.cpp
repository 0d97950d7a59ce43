// Re-encoded sound keeps its source's channels: 5.1 stays 5.1, each speaker's sound on its
// own channel, whatever the source's codec.
#include <gtest/gtest.h>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "media/tests/sound_check.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

std::string soundForm(const fs::path& movie) {
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "stream=codec_name,channels", "-of", "csv=p=0", movie.string()})
        .output;
}

TEST(SurroundSound, ReEncodesKeepEveryChannel) {
    vf::test::TempDir dir;
    struct Case {
        const char* source;
        const char* soundCodec;
        ExportPreset preset;
        FileType type;
        const char* out;
        double start, end;
    };
    // The whole movie, a window of it, and a copy that cannot hold the source's sound (Vorbis
    // does not go into QuickTime) and is re-encoded.
    for (const Case& c : {Case{"aac6.mov", "aac", ExportPreset::HighestQuality, FileType::MPEG4, "a.mp4", 0, 1.5},
                          Case{"vorbis6.mkv", "libvorbis", ExportPreset::HighestQuality, FileType::QuickTimeMovie, "b.mov", 0.3, 1.2},
                          Case{"vorbis6.mkv", "libvorbis", ExportPreset::Passthrough, FileType::QuickTimeMovie, "c.mov", 0.3, 1.2}}) {
        const fs::path source = dir / c.source;
        if (!fs::exists(source)) {
            vf::test::ClipOptions o;
            o.seconds = 1.5;
            o.audioChannels = 6;
            o.extraOutputArgs = {"-c:a", c.soundCodec};
            ASSERT_FALSE(vf::test::makeClip(source, o).empty()) << c.source;
        }
        auto asset = Asset::open(source.string());
        auto session = ExportSession::create(asset, c.preset);
        session->setOutputURL((dir / c.out).string());
        session->setOutputFileType(c.type);
        session->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(c.start, 600), Time::makeWithSeconds(c.end, 600)));
        ASSERT_EQ(test::runExport(session), ExportStatus::Completed) << c.out;
        EXPECT_EQ(soundForm(dir / c.out), "aac,6\n") << c.out;
        // Each channel has the tone the fixture put on it (front left and right, centre, low
        // frequencies, surround left and right).
        const double tones[] = {440, 660, 550, 110, 770, 880};
        for (int channel = 0; channel < 6; ++channel) {
            const auto samples = test::decodeChannel(dir / c.out, channel);
            EXPECT_NEAR(test::toneFrequency(samples, 0.2, 0.6), tones[channel], tones[channel] * 0.03)
                << c.out << " channel " << channel;
        }
    }
}

}  // namespace
}  // namespace vf::media
