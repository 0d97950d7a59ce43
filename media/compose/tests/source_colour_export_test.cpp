// End to end: phone recordings whose samples are not the output's 8-bit limited-range
// BT.709/BT.601 — full-range and HDR movies — exported by each picture path (re-encode,
// whole-pixel cut, drawn), the written movie decoded to RGB by the ffmpeg program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/compose/video_composition.h"
#include "media/compose/tests/export_fixtures.h"
#include "media/export_session.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::compose {
namespace {

namespace fs = std::filesystem;

// Counts the frames it had to draw, to tell the paths apart.
class CountingComposition : public VideoComposition {
public:
    QImage compose(media::Time t, const std::vector<media::SourceFrame>& frames) override {
        ++composed;
        return VideoComposition::compose(t, frames);
    }
    int composed = 0;
};

// Five upright stripes, 64 pixels wide, of these greys (0-255, as RGB).
const int kStripes[] = {0x00, 0x30, 0x80, 0xD0, 0xFF};

// The stripes written by the ffmpeg program in `pixelFormat`, with `encoderArgs` (codec and
// colour tags), for one second at 30 frames a second.
fs::path stripesClip(const fs::path& out, const std::string& afterStack, const std::vector<std::string>& encoderArgs) {
    std::string graph;
    std::string inputs;
    for (size_t i = 0; i < std::size(kStripes); ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", kStripes[i], kStripes[i], kStripes[i]);
        graph += "color=c=" + std::string(colour) + ":s=64x240:r=30:d=1[s" + std::to_string(i) + "];";
        inputs += "[s" + std::to_string(i) + "]";
    }
    graph += inputs + "hstack=inputs=" + std::to_string(std::size(kStripes)) + "," + afterStack;
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph};
    cmd.insert(cmd.end(), encoderArgs.begin(), encoderArgs.end());
    cmd.push_back(out.string());
    const auto r = test::runCommand(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

std::string probe(const fs::path& movie, const std::string& entries) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=" + entries, "-of", "csv=p=0", movie.string()});
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// One way of exporting: what it sets up, and where stripe i's centre lands in the output.
struct ExportPath {
    const char* name;
    // Null: a plain re-encode without a composition.
    std::function<std::shared_ptr<CountingComposition>(const std::shared_ptr<media::Asset>&)> composition;
    bool drawn;
    int y;  // output row to sample
};

std::vector<ExportPath> exportPaths() {
    const auto layered = [](QSize render, media::AffineTransform t) {
        return [render, t](const std::shared_ptr<media::Asset>& asset) {
            return testing::oneLayerComposition<CountingComposition>(
                asset, render, [&](LayerInstruction& l) { l.setTransform(t, media::Time::zero()); });
        };
    };
    return {
        {"re-encode", nullptr, false, 120},
        // Rows 40 to 199 of the source, cut on the decoded planes.
        {"whole-pixel cut", layered({320, 160}, media::AffineTransform::makeTranslation(0, -40)), false, 80},
        // A half-pixel shift down is drawn; the stripes run down, so their centres keep their grey.
        {"drawn", layered({320, 240}, media::AffineTransform::makeTranslation(0, 0.5)), true, 120},
    };
}

// Exports `source` by `path` to `out` (QuickTime, HighestQuality) and checks which path ran.
fs::path exportBy(const ExportPath& path, const fs::path& source, const fs::path& out) {
    auto asset = testing::open(source);
    if (!path.composition) {
        auto session = media::ExportSession::create(asset, media::ExportPreset::HighestQuality);
        session->setOutputURL(out.string());
        session->setOutputFileType(media::FileType::QuickTimeMovie);
        session->exportAsynchronously([] {});
        session->waitUntilFinished();
        EXPECT_EQ(session->status(), media::ExportStatus::Completed)
            << (session->error() ? session->error()->localizedDescription : "");
        return out;
    }
    auto vc = path.composition(asset);
    testing::exportThrough(asset, vc, out);
    EXPECT_EQ(vc->composed > 0, path.drawn);
    return out;
}

TEST(SourceColourExport, FullRangeGreysKeepTheirLevelsOnEveryPath) {
    test::TempDir dir;
    // As many Android phones record: H.264 in full range (yuvj420p, color_range=pc).
    const fs::path source = stripesClip(dir / "full.mp4", "format=yuvj420p",
                                        {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-color_range", "pc"});
    ASSERT_EQ(probe(source, "pix_fmt,color_range"), "yuvj420p,pc");
    const auto reference = test::decodeFrames(source);
    ASSERT_EQ(reference.frames.size(), 30u);
    for (const auto& path : exportPaths()) {
        SCOPED_TRACE(path.name);
        const fs::path out = exportBy(path, source, dir / (std::string(path.name) + ".mov"));
        EXPECT_EQ(probe(out, "pix_fmt,color_range"), "yuv420p,tv");
        const auto decoded = test::decodeFrames(out);
        ASSERT_EQ(decoded.frames.size(), 30u);
        for (size_t i = 0; i < std::size(kStripes); ++i) {
            const int x = 32 + 64 * int(i);
            const auto want = reference.pixel(15, x, 120);
            const auto got = decoded.pixel(15, x, path.y);
            EXPECT_NEAR(got.r, want.r, 3) << "stripe " << i;
            EXPECT_NEAR(got.g, want.g, 3) << "stripe " << i;
            EXPECT_NEAR(got.b, want.b, 3) << "stripe " << i;
        }
    }
}

TEST(SourceColourExport, HdrIsToneMappedToSdrBt709OnEveryPath) {
    struct Case {
        const char* name;
        const char* transfer;  // the ffmpeg program's name
    };
    const Case cases[] = {{"HLG", "arib-std-b67"}, {"PQ", "smpte2084"}};
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The SDR greys as an HDR phone movie holds them: 10-bit HEVC in BT.2020, SDR white at
        // HDR reference white (203 cd/m²).
        const std::string transfer = c.transfer;
        const fs::path source = stripesClip(
            dir / (std::string(c.name) + ".mov"),
            "format=gbrpf32le,zscale=tin=bt709:t=" + transfer + ":pin=bt709:p=bt2020:m=bt2020nc:r=tv:npl=203,"
            "format=yuv420p10le",
            {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
             "log-level=error:lossless=1:colorprim=bt2020:transfer=" + transfer + ":colormatrix=bt2020nc",
             "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc", "-tag:v", "hvc1"});
        ASSERT_EQ(probe(source, "pix_fmt,color_space,color_transfer,color_primaries"),
                  "yuv420p10le,bt2020nc," + transfer + ",bt2020");
        for (const auto& path : exportPaths()) {
            SCOPED_TRACE(path.name);
            const fs::path out = exportBy(path, source, dir / (std::string(c.name) + path.name + ".mov"));
            EXPECT_EQ(probe(out, "pix_fmt,color_space,color_transfer,color_primaries"), "yuv420p,bt709,bt709,bt709");
            const auto decoded = test::decodeFrames(out);
            ASSERT_EQ(decoded.frames.size(), 30u);
            const auto level = [&](int stripe) { return decoded.pixel(15, 32 + 64 * stripe, path.y); };
            // Black stays black, the greys keep their levels, white is rolled off a little
            // (the HDR highlights above it need the room) but stays near white, and grey.
            EXPECT_NEAR(level(0).g, 0, 4);
            EXPECT_NEAR(level(1).g, 0x30, 4);
            EXPECT_NEAR(level(2).g, 0x80, 4);
            EXPECT_NEAR(level(3).g, 0xD0, 6);
            EXPECT_NEAR(level(4).g, 238, 8);
            for (int stripe = 0; stripe < 5; ++stripe) {
                EXPECT_NEAR(level(stripe).r, level(stripe).g, 3) << stripe;
                EXPECT_NEAR(level(stripe).b, level(stripe).g, 3) << stripe;
            }
        }
    }
}

}  // namespace
}  // namespace vf::compose
