// A copied picture keeps the pixel shape its source's container states: square pixels stored
// as an unreduced 65536:65536, and a VP9 picture (whose stream carries no shape) whose MPEG-4
// box says 64:45.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// The sample aspect ratio ffprobe reads from the movie's first picture stream, as "N:D".
std::string sampleAspect(const fs::path& movie) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=sample_aspect_ratio", "-of", "csv=p=0", movie.string()});
    // The line break ffprobe ends with has to go, or the text would not equal a plain "1:1".
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Rewrites the first 'pasp' box's spacings.
bool rewritePixelAspect(const fs::path& movie, uint32_t h, uint32_t v) {
    std::string d;
    {
        std::ifstream in(movie, std::ios::binary);
        d.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The four letters are followed by two big-endian 32-bit numbers, the horizontal and the
    // vertical spacing, so 12 bytes must be there from the match on. For 65536 the loop writes the
    // bytes 0, 1, 0, 0. The file keeps its length, so no other box has to move.
    const size_t at = d.find("pasp");
    if (at == std::string::npos || at + 12 > d.size()) return false;
    for (int i = 0; i < 4; ++i) {
        d[at + 4 + size_t(i)] = char(uint8_t(h >> (24 - 8 * i)));
        d[at + 8 + size_t(i)] = char(uint8_t(v >> (24 - 8 * i)));
    }
    std::ofstream(movie, std::ios::binary | std::ios::trunc).write(d.data(), std::streamsize(d.size()));
    return true;
}

// Each case makes a clip, patches its box if asked, copies a cut from 0.2 s to 0.8 s, and reads
// the shape back both with ffprobe and with Asset.
TEST(PixelAspectCopy, CopiesKeepTheContainersPixelShape) {
    vf::test::TempDir dir;
    struct Case {
        const char* name;
        const char* codec;
        const char* sar;        // what the fixture's encoder is told
        uint32_t paspH, paspV;  // written over its box, when not 0
        FileType type;
        const char* expected;
        // The clip is stored 320 wide, so 64:45 pixels show it 320 * 64 / 45 = 455.1, that is 455,
        // wide; square pixels leave it at 320.
        int shownWidth;         // 240 high
    };
    for (const Case& c : {Case{"square-unreduced.mov", "libx264", "1", 65536, 65536, FileType::QuickTimeMovie, "1:1", 320},
                          Case{"square-unreduced.mp4", "libx264", "1", 65536, 65536, FileType::MPEG4, "1:1", 320},
                          Case{"wide-vp9.mp4", "libvpx-vp9", "64/45", 0, 0, FileType::MPEG4, "64:45", 455}}) {
        const fs::path source = dir / c.name;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.videoCodec = c.codec;
        o.extraOutputArgs = {"-vf", std::string("setsar=") + c.sar};
        // These are speed settings of the VP9 encoder, so only its case gets them.
        if (std::string(c.codec) == "libvpx-vp9") o.extraOutputArgs.insert(o.extraOutputArgs.end(), {"-deadline", "realtime", "-cpu-used", "8"});
        ASSERT_FALSE(vf::test::makeClip(source, o).empty()) << c.name;
        if (c.paspH) {
            ASSERT_TRUE(rewritePixelAspect(source, c.paspH, c.paspV)) << c.name;
        }

        const fs::path out = dir / (std::string("cut-") + c.name);
        auto asset = Asset::open(source.string());
        // The source must already be read with the right shape, or a wrong result below could not
        // be laid on the copy.
        ASSERT_EQ(asset->tracksWithMediaType(MediaType::Video).at(0).naturalSize().width(), c.shownWidth) << c.name;
        auto session = ExportSession::create(asset, ExportPreset::Passthrough);
        session->setOutputURL(out.string());
        session->setOutputFileType(c.type);
        session->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(0.2, 600), Time::makeWithSeconds(0.8, 600)));
        ASSERT_EQ(test::runExport(session), ExportStatus::Completed) << c.name;
        // A re-encode could also give the right shape, so the test insists that the streams were
        // copied.
        EXPECT_TRUE(session->copiedStreams()) << c.name;

        EXPECT_EQ(sampleAspect(out), c.expected) << c.name;
        auto cut = Asset::open(out.string());
        const auto tracks = cut->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(tracks.size(), 1u) << c.name;
        // ffprobe has confirmed the stated ratio; this confirms that Asset turns it into the shown
        // size.
        EXPECT_EQ(tracks[0].naturalSize(), QSize(c.shownWidth, 240)) << c.name;
    }
}

}  // namespace
}  // namespace vf::media
