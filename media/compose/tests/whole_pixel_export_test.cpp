// End to end: which exports take the whole-pixel path (the decoded picture cut and turned
// on its planes, compose() never called) and which are drawn, what either writes, and the
// composition times and colours the export works with.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/compose/video_composition.h"
#include "media/compose/tests/export_fixtures.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::compose {
namespace {

namespace fs = std::filesystem;

// Counts the frames it had to draw.
class CountingComposition : public VideoComposition {
public:
    // Counting before delegating leaves the drawn picture unchanged; a count of zero after an
    // export means no frame was drawn.
    QImage compose(media::Time t, const std::vector<media::SourceFrame>& frames) override {
        ++composed;
        return VideoComposition::compose(t, frames);
    }
    int composed = 0;
};

using testing::exportThrough;
using testing::open;
using testing::patternClip;

// A one-layer composition that counts the frames it draws.
std::shared_ptr<CountingComposition> composition(const std::shared_ptr<media::Asset>& asset, QSize renderSize,
                                                 const std::function<void(LayerInstruction&)>& setUp) {
    return testing::oneLayerComposition<CountingComposition>(asset, renderSize, setUp);
}

// Makes the expected picture by running the same cut or turn as an ffmpeg filter. The result is
// lossy H.264, so it can be compared with an export by similarity only, not bit for bit. An
// existing file at the path is overwritten, which lets the cases share one name.
fs::path ffmpegReference(const fs::path& source, const std::string& filter, const fs::path& out) {
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-vf",
                                     filter, "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                                     "yuv420p", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

// Returns the requested stream field as ffprobe prints it, without the trailing line break, so
// that callers can compare it to a plain string.
std::string probe(const fs::path& movie, const std::string& entry) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=" + entry, "-of", "csv=p=0", movie.string()});
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Exports one clip with each transform and holds it against the ffmpeg filter that should give the
// same picture. The zero draw count proves the path, and the similarity proves the geometry.
TEST(WholePixelExport, CutsAndTurnsWithoutDrawingAndMatchesTheFfmpegProgram) {
    struct Case {
        const char* name;
        QTransform transform;  // stored 320x240 pixels to output pixels
        QSize renderSize;
        const char* reference;  // the same picture by the ffmpeg program
    };
    // Each transform has to move the turned picture back to positive coordinates as well as cut
    // it. For the quarter turn, the 320x240 picture becomes 240x320. An offset of 240 alone would
    // bring it back to column 0; taking 16 off drops 16 columns, and -40 drops 40 rows, just as
    // crop=160:200:16:40 does.
    const Case cases[] = {
        {"shift", affine(1, 0, 0, 1, -40, -30), {160, 120}, "crop=160:120:40:30"},
        {"odd shift (chroma on its grid)", affine(1, 0, 0, 1, -41, -31), {160, 120}, "crop=160:120:41:31:exact=1"},
        {"odd render size loses its last column and row", affine(1, 0, 0, 1, -40, -30), {161, 121},
         "crop=160:120:40:30"},
        {"quarter turn", affine(0, 1, -1, 0, 240 - 16, -40), {160, 200}, "transpose=clock,crop=160:200:16:40"},
        {"quarter turn the other way", affine(0, -1, 1, 0, -16, 320 - 40), {160, 200},
         "transpose=cclock,crop=160:200:16:40"},
        {"half turn", affine(-1, 0, 0, -1, 320 - 100, 240 - 20), {200, 140}, "hflip,vflip,crop=200:140:100:20"},
        {"mirror", affine(-1, 0, 0, 1, 320 - 100, -20), {200, 140}, "hflip,crop=200:140:100:20"},
        {"mirrored quarter turn", affine(0, 1, 1, 0, -16, -40), {160, 200}, "transpose=dir=0,crop=160:200:16:40"},
    };
    test::TempDir dir;
    const fs::path source = patternClip(dir / "source.mov", 0.5);
    auto asset = open(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = composition(asset, c.renderSize, [&](LayerInstruction& layer) {
            layer.setTransform(media::AffineTransform::fromQTransform(c.transform), media::Time::zero());
        });
        const fs::path out = exportThrough(asset, vc, dir / "out.mov");
        EXPECT_EQ(vc->composed, 0);
        const auto decoded = test::decodeFrames(out);
        // 4:2:0 video stores one chroma sample for each 2x2 block, so odd sizes are rounded down:
        // 161x121 is written as 160x120.
        EXPECT_EQ(decoded.width, c.renderSize.width() & ~1);
        EXPECT_EQ(decoded.height, c.renderSize.height() & ~1);
        // Half a second at 30 frames a second.
        EXPECT_EQ(decoded.frames.size(), 15u);
        // Both movies went through a lossy encoder, so they are compared by PSNR. A picture
        // misplaced or turned the wrong way would score far lower on a detailed pattern.
        EXPECT_GT(test::moviePsnr(out, ffmpegReference(source, c.reference, dir / "reference.mov")), 35.0);
        fs::remove(out);
    }
}

// The counterpart of the test above: each case breaks one condition of the whole-pixel path, and
// then all 15 frames have to go through compose().
TEST(WholePixelExport, AnythingButAWholePixelCutIsDrawn) {
    test::TempDir dir;
    const fs::path source = patternClip(dir / "source.mov", 0.5);
    auto asset = open(source);
    struct Case {
        const char* name;
        std::function<void(LayerInstruction&)> setUp;
        bool overlay;
    };
    // Scaling and half-pixel shifts need resampling, and translucency needs blending. The shift by
    // 8 leaves the first 8 output columns without picture, so they have to be filled.
    const Case cases[] = {
        {"half size", [](LayerInstruction& l) { l.setTransform(media::AffineTransform::makeScale(0.5, 0.5), media::Time::zero()); },
         false},
        {"half-pixel shift", [](LayerInstruction& l) { l.setTransform(media::AffineTransform::makeTranslation(0.5, 0), media::Time::zero()); },
         false},
        {"translucent", [](LayerInstruction& l) { l.setOpacity(0.5f, media::Time::zero()); }, false},
        {"frame does not cover the output",
         [](LayerInstruction& l) { l.setTransform(media::AffineTransform::makeTranslation(8, 0), media::Time::zero()); }, false},
        {"overlay layers", [](LayerInstruction&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The render size equals the clip's size, so only what the case sets up, or the overlay,
        // can force drawing.
        auto vc = composition(asset, {320, 240}, c.setUp);
        // This case leaves the layer untouched, so the added layers alone are the reason to draw.
        // They have to be set before the export starts.
        if (c.overlay) {
            AnimationTool tool{std::make_shared<Layer>(), std::make_shared<Layer>()};
            tool.parentLayer->frame = tool.videoLayer->frame = QRectF(0, 0, 320, 240);
            tool.parentLayer->addSublayer(tool.videoLayer);
            auto badge = std::make_shared<Layer>();
            badge->frame = QRectF(10, 10, 40, 40);
            badge->backgroundColor = QColor(Qt::red);
            tool.parentLayer->addSublayer(badge);
            vc->setAnimationTool(tool);
        }
        exportThrough(asset, vc, dir / "out.mov");
        EXPECT_EQ(vc->composed, 15);
        fs::remove(dir / "out.mov");
    }
}

// Guards against evaluating instructions from the start of the exported range. Times counted from
// there would run from 0 to 1.5 s, before the ramp begins, and every frame would be black.
TEST(WholePixelExport, InstructionsWorkInCompositionTimeWhenTheRangeStartsLater) {
    test::TempDir dir;
    auto asset = open(testing::colourClip(dir / "grey.mov", "0xC8C8C8", 4.0));
    // Fades in over composition seconds 2 to 3; the export covers seconds 2 to 3.5.
    auto vc = composition(asset, {320, 240}, [](LayerInstruction& layer) {
        layer.setOpacityRamp(0.0f, 1.0f, media::TimeRange::make(media::Time::make(2, 1), media::Time::make(1, 1)));
    });
    const auto out = test::decodeFrames(exportThrough(asset, vc, dir / "out.mov",
                                                   media::TimeRange::make(media::Time::make(2, 1),
                                                                          media::Time::make(3, 2))));
    // The range lasts 3/2 s, which is 45 frames at 30 a second.
    ASSERT_EQ(out.frames.size(), 45u);
    for (int k : {0, 6, 15, 24, 30, 44}) {
        SCOPED_TRACE(k);
        // Output frame k shows composition time 2 + k/30, and the grey 0xC8 is 200. Frame 15 is
        // half faded in, so about 100; from frame 30 on the ramp is over and the minimum holds the
        // level at 200. The tolerance covers encoding loss.
        EXPECT_NEAR(out.pixel(size_t(k), 160, 120).g, 200.0 * std::min(1.0, k / 30.0), 8);
    }
}

// Standard-definition video without a colour tag is handled as BT.601. Both paths have to keep the
// bars' colours and write that matrix into the output, so that a player does not have to guess it.
TEST(WholePixelExport, UntaggedStandardDefinitionKeepsItsColoursAndSaysWhichMatrix) {
    test::TempDir dir;
    const fs::path source = dir / "bars.mov";
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "smptebars=s=640x480:r=30:d=0.5", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-pix_fmt", "yuv420p", source.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The case only means something if the source really carries no matrix tag, so this is checked
    // first.
    ASSERT_EQ(probe(source, "color_space"), "unknown");
    auto asset = open(source);
    const auto original = test::decodeFrames(source);
    struct Case {
        const char* name;
        float opacity;  // below 1 the picture is drawn in RGB
        int expectedDraws;
    };
    // An opacity of 0.999 is just enough to leave the planes path. It darkens a full level by
    // about 0.26, well below the tolerance of 6, so both cases can share the same colour checks.
    for (const Case& c : {Case{"cut on the planes", 1.0f, 0}, Case{"drawn", 0.999f, 15}}) {
        SCOPED_TRACE(c.name);
        auto vc = composition(asset, {640, 480}, [&](LayerInstruction& layer) { layer.setOpacity(c.opacity, media::Time::zero()); });
        const fs::path out = exportThrough(asset, vc, dir / "out.mov");
        EXPECT_EQ(vc->composed, c.expectedDraws);
        // smpte170m is ffmpeg's name for a BT.601 matrix.
        EXPECT_EQ(probe(out, "color_space"), "smpte170m");
        const auto written = test::decodeFrames(out);
        // Stops here on an empty movie, before a frame is indexed below.
        ASSERT_FALSE(written.frames.empty());
        for (int x = 45; x < 640; x += 91) {  // the centre of each of the seven bars
            SCOPED_TRACE(x);
            // Row 100 lies in the upper two thirds of the SMPTE pattern, where the seven bars are;
            // the rows further down hold other patches.
            const auto a = original.pixel(5, x, 100), b = written.pixel(5, x, 100);
            EXPECT_NEAR(a.r, b.r, 6);
            EXPECT_NEAR(a.g, b.g, 6);
            EXPECT_NEAR(a.b, b.b, 6);
        }
        // Both cases write to the same name, so the first movie is removed before the second
        // export.
        fs::remove(out);
    }
}

}  // namespace
}  // namespace vf::compose
