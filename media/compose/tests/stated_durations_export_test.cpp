// Matroska movies whose pictures are stated to last 1 ms each (as some phones' writers state
// them) while they show 1/30 s apart: renders make 30 pictures a second, and every length
// runs to where the last picture ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "media/compose/filtering_composition.h"
#include "media/compose/tests/export_fixtures.h"
#include "media/export_session.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::compose {
namespace {

namespace fs = std::filesystem;

// Rewrites the video track's default picture duration (Matroska's DefaultDuration, in ns).
bool stateDefaultDuration(const fs::path& movie, uint64_t nanoseconds) {
    std::string d;
    {
        std::ifstream in(movie, std::ios::binary);
        d.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = d.find("\x23\xE3\x83");
    if (at == std::string::npos || at + 4 >= d.size() || !(uint8_t(d[at + 3]) & 0x80)) return false;
    const size_t size = uint8_t(d[at + 3]) & 0x7F;  // a one-byte length: the value's bytes follow
    if (size == 0 || size > 8 || at + 4 + size > d.size()) return false;
    for (size_t i = 0; i < size; ++i) d[at + 4 + i] = char(uint8_t(nanoseconds >> (8 * (size - 1 - i))));
    std::ofstream(movie, std::ios::binary | std::ios::trunc).write(d.data(), std::streamsize(d.size()));
    return true;
}

// The pictures stored in the first video stream, as ffprobe counts them.
int pictureCount(const fs::path& movie) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                     "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", movie.string()});
    return r.exitCode == 0 && !r.output.empty() ? std::stoi(r.output) : -1;
}

double videoSeconds(const fs::path& movie) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=duration", "-of", "csv=p=0", movie.string()});
    return r.exitCode == 0 && !r.output.empty() && r.output[0] != 'N' ? std::stod(r.output) : -1;
}

TEST(StatedPictureDurations, OneMillisecondBlocksShowForTheirSpacing) {
    test::TempDir dir;
    for (const bool sound : {true, false}) {
        const fs::path source = dir / (sound ? "with-sound.mkv" : "picture-only.mkv");
        test::ClipOptions o;
        o.seconds = 1.1;
        o.audio = sound;
        ASSERT_FALSE(test::makeClip(source, o).empty());
        ASSERT_TRUE(stateDefaultDuration(source, 1'000'000)) << source;
        const std::string label = source.filename().string();

        auto asset = testing::open(source);
        const auto video = asset->tracksWithMediaType(media::MediaType::Video).at(0);
        EXPECT_NEAR(video.nominalFrameRate(), 30.0, 0.5) << label;
        EXPECT_NEAR(video.timeRange().duration.seconds(), 33.0 / 30, 0.005) << label;

        // An effect render draws a picture every 1/30 s, for the whole length (the sound's,
        // where it lasts longer).
        const double seconds = asset->duration().seconds();
        int drawn = 0;
        auto effect = FilteringComposition::videoCompositionWithAsset(asset, [&](FilterRequest& request) {
            ++drawn;
            request.finishWithImage(request.sourceImage());
        });
        const fs::path rendered = testing::exportThrough(asset, effect, dir / ("effect-" + label + ".mov"));
        EXPECT_NEAR(pictureCount(rendered), seconds * 30, 1.5) << label;
        EXPECT_NEAR(drawn, seconds * 30, 1.5) << label;
        EXPECT_NEAR(videoSeconds(rendered), seconds, 0.034) << label;

        // A plain re-encode keeps the source's 33 pictures (and one to cover the sound's lead,
        // where the picture starts later).
        auto session = media::ExportSession::create(asset, media::ExportPreset::HighestQuality);
        const fs::path encoded = dir / ("encoded-" + label + ".mp4");
        session->setOutputURL(encoded.string());
        session->setOutputFileType(media::FileType::MPEG4);
        session->exportAsynchronously([] {});
        session->waitUntilFinished();
        ASSERT_EQ(session->status(), media::ExportStatus::Completed) << label;
        EXPECT_GE(pictureCount(encoded), 33) << label;
        EXPECT_LE(pictureCount(encoded), 34) << label;
        EXPECT_NEAR(videoSeconds(encoded), video.timeRange().end().seconds(), 0.005) << label;
    }
}

}  // namespace
}  // namespace vf::compose
