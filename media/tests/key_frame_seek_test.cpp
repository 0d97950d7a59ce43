// Movies whose key frames a seek does not land on: MPEG-TS (no index: a seek lands between key
// frames) and Matroska. Stills and stream-copy cuts start decoding at the key frame shown at or
// before the time asked for, in every container.
#include <gtest/gtest.h>

#include <sstream>

#include "media/export_session.h"
#include "media/image_generator.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;
using media::test::shownPictureTimes;

const QSize kSize(320, 240);

struct Source {
    const char* name;
    const char* codec;
    int keyInterval;  // pictures from one key frame to the next
};

// Stored as the table says, at 30 pictures a second, with stereo sound.
fs::path makeSource(const fs::path& dir, const Source& s) {
    vf::test::ClipOptions o;
    o.seconds = 1.5;
    o.videoCodec = s.codec;
    const std::string key = std::to_string(s.keyInterval);
    if (std::string(s.codec) == "libx265") {
        o.extraOutputArgs = {"-x265-params", "keyint=" + key + ":min-keyint=" + key + ":scenecut=0:log-level=error"};
    } else {
        o.extraOutputArgs = {"-g", key, "-keyint_min", key, "-sc_threshold", "0"};
    }
    return vf::test::makeClip(dir / s.name, o);
}

const Source kSources[] = {
    {"hevc-one-key.ts", "libx265", 600},
    {"h264-key10.ts", "libx264", 10},
    {"h264-key10.mkv", "libx264", 10},
    {"hevc-key12.mkv", "libx265", 12},
};

TEST(KeyFrameSeek, StillsMatchTheReferenceDecoder) {
    vf::test::TempDir dir;
    for (const Source& s : kSources) {
        const fs::path source = makeSource(dir.path(), s);
        ASSERT_FALSE(source.empty()) << s.name;
        auto asset = Asset::open(source.string());
        ASSERT_TRUE(asset->isReadable()) << s.name;
        ImageGenerator generator(asset);
        for (double seconds : {0.5, 1.2}) {
            MediaError error;
            const QImage still = generator.copyImageAtTime(Time::makeWithSeconds(seconds, 600), nullptr, &error);
            ASSERT_FALSE(still.isNull()) << s.name << " at " << seconds << ": " << error.localizedDescription;
            const QImage reference = test::ffmpegFrameDecodedFromStart(source, seconds, kSize);
            ASSERT_FALSE(reference.isNull()) << s.name;
            EXPECT_GT(test::psnr(still.convertToFormat(QImage::Format_ARGB32_Premultiplied), reference), 35)
                << s.name << " at " << seconds;
        }
    }
}

TEST(KeyFrameSeek, CopiedCutsOpenOnTheirFirstPicture) {
    vf::test::TempDir dir;
    struct Window {
        double start, end;
    };
    int n = 0;
    for (const Source& s : kSources) {
        const fs::path source = makeSource(dir.path(), s);
        ASSERT_FALSE(source.empty()) << s.name;
        for (const Window w : {Window{0.25, 0.75}, Window{0.4, 1.1}}) {
            const std::string label = std::string(s.name) + " " + std::to_string(w.start) + " to " + std::to_string(w.end);
            const fs::path out = dir / ("cut" + std::to_string(++n) + ".mov");
            auto asset = Asset::open(source.string());
            auto session = ExportSession::create(asset, ExportPreset::Passthrough);
            session->setOutputURL(out.string());
            session->setOutputFileType(FileType::QuickTimeMovie);
            session->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(w.start, 600), Time::makeWithSeconds(w.end, 600)));
            ASSERT_EQ(test::runExport(session), ExportStatus::Completed) << label;

            auto cut = Asset::open(out.string());
            ASSERT_EQ(cut->tracksWithMediaType(MediaType::Video).size(), 1u) << label;
            ASSERT_EQ(cut->tracksWithMediaType(MediaType::Audio).size(), 1u) << label;
            // The picture starts with the cut, with no blank before it, and it is the source's
            // picture at the window's start.
            const std::vector<double> shown = shownPictureTimes(out);
            ASSERT_FALSE(shown.empty()) << label;
            EXPECT_NEAR(shown.front(), 0.0, 0.034) << label;
            EXPECT_NEAR(double(shown.size()), (w.end - w.start) * 30, 1.5) << label;
            EXPECT_GT(test::psnr(test::ffmpegFrame(out, -1, kSize), test::ffmpegFrameDecodedFromStart(source, w.start, kSize)), 35)
                << label;
        }
    }
}

}  // namespace
}  // namespace vf::media
