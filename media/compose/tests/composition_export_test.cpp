// End to end: a video composition set on an export, the written movie decoded and checked.
#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "media/compose/filtering_composition.h"
#include "media/compose/video_composition.h"
#include "media/compose/tests/export_fixtures.h"
#include "media/export_session.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::compose {
namespace {

namespace fs = std::filesystem;

using testing::colourClip;
using testing::open;

// Exports `asset` through `composition` and decodes the result.
test::DecodedVideo exportAndDecode(const std::shared_ptr<media::Asset>& asset,
                                   std::shared_ptr<media::VideoCompositing> composition, const fs::path& out) {
    return test::decodeFrames(testing::exportThrough(asset, std::move(composition), out));
}

// One instruction over the whole asset with one layer instruction for its video track.
std::shared_ptr<VideoComposition> plainComposition(const std::shared_ptr<media::Asset>& asset,
                                                   const std::function<void(LayerInstruction&)>& setUp) {
    // The empty size makes oneLayerComposition use the track's natural size, 320x240 for these
    // clips, so a layer with the identity transform fills the picture exactly.
    return testing::oneLayerComposition(asset, QSize(), setUp);
}

// Puts the movie picture and an overlay under one parent. The video layer is added first and the
// overlay after it, which is what puts the overlay on top. Only the parent and video frames are
// set here; the overlay needs its own frame from the caller.
AnimationTool fullFrameTree(QSize size, std::shared_ptr<Layer> overlay) {
    AnimationTool tool{std::make_shared<Layer>(), std::make_shared<Layer>()};
    tool.parentLayer->frame = tool.videoLayer->frame = QRectF(QPointF(0, 0), QSizeF(size));
    tool.parentLayer->addSublayer(tool.videoLayer);
    tool.parentLayer->addSublayer(std::move(overlay));
    return tool;
}

constexpr int kTolerance = 8;  // 4:2:0 and x264 at CRF 18 move a flat colour by a few steps

// The opacity change sits at 1.0 s, while the last of the 30 frames is at 29/30 s, about 0.967. A
// change must not reach back before its time, so even that frame still shows the grey of 0xC8,
// which is 200.
TEST(CompositionExport, OpacityZeroAtTheDurationLeavesEveryEarlierFrameVisible) {
    test::TempDir dir;
    auto asset = open(colourClip(dir / "grey.mov", "0xC8C8C8", 1.0));
    auto vc = plainComposition(asset, [&](LayerInstruction& layer) {
        layer.setTransform(media::AffineTransform::identity(), media::Time::zero());
        layer.setOpacity(0.0f, asset->duration());
    });
    const auto out = exportAndDecode(asset, vc, dir / "out.mov");
    ASSERT_EQ(out.frames.size(), 30u);
    for (size_t i = 0; i < out.frames.size(); ++i) EXPECT_NEAR(out.pixel(i, 160, 120).g, 200, kTolerance) << i;
}

TEST(CompositionExport, TransformAndOpacityRampsAreLinearAndReachTheirEnds) {
    test::TempDir dir;
    auto asset = open(colourClip(dir / "grey.mov", "0xC8C8C8", 2.5));
    const media::Time second = media::Time::make(1, 1);
    auto vc = plainComposition(asset, [&](LayerInstruction& layer) {
        // Slides in from the right over the first second, then fades in over the next.
        layer.setTransformRamp(media::AffineTransform::makeTranslation(320, 0), media::AffineTransform::identity(),
                               media::TimeRange::make(media::Time::zero(), second));
        // The range is a start and a duration, so this ramp runs from 1 s to 2 s, frames 30 to 60.
        // Before it starts the initial opacity holds, which keeps the picture visible during the
        // slide.
        layer.setOpacityRamp(0.0f, 1.0f, media::TimeRange::make(second, second));
    });
    const auto out = exportAndDecode(asset, vc, dir / "out.mov");
    ASSERT_EQ(out.frames.size(), 75u);
    for (int k : {3, 10, 15, 24, 29}) {
        SCOPED_TRACE(k);
        // Left edge of the picture at time k/30: for k = 15 it is 320 * 0.5 = 160, so x = 156 must
        // be black background and x = 164 grey. The 4 pixel distance stays clear of the edge,
        // which can fall between pixels, as at k = 10 (213.33).
        const int edge = int(std::lround(320.0 * (1.0 - k / 30.0)));
        EXPECT_NEAR(out.pixel(size_t(k), edge - 4, 120).g, 0, kTolerance);
        EXPECT_NEAR(out.pixel(size_t(k), std::min(319, edge + 4), 120).g, 200, kTolerance);
    }
    for (int k : {30, 36, 45, 54, 59}) {
        SCOPED_TRACE(k);
        const double expected = 200.0 * (k - 30) / 30.0;
        EXPECT_NEAR(out.pixel(size_t(k), 2, 120).g, expected, kTolerance);  // the slide ended at identity
        EXPECT_NEAR(out.pixel(size_t(k), 317, 120).g, expected, kTolerance);
    }
    for (int k : {60, 74}) EXPECT_NEAR(out.pixel(size_t(k), 160, 120).g, 200, kTolerance) << k;
}

TEST(CompositionExport, KeyframeAnimationShowsEachPictureForItsTimeAndLoops) {
    test::TempDir dir;
    auto asset = open(colourClip(dir / "black.mov", "black", 2.0));
    auto vc = plainComposition(asset, [](LayerInstruction&) {});
    auto gif = std::make_shared<Layer>();
    gif->frame = QRectF(0, 0, 320, 240);
    auto animation = std::make_shared<KeyframeAnimation>();
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
        picture.fill(c);
        animation->values.push_back(picture);
    }
    // Key times are fractions of the duration and read as seconds here only because the duration
    // is 1.0. At 30 frames a second the pictures change at frames 6 and 15, and the next pass
    // starts at frame 30.
    animation->keyTimes = {0.0, 0.2, 0.5};  // red 0.2 s, green 0.3 s, blue 0.5 s
    animation->duration = 1.0;
    animation->repeatCount = kRepeatForever;
    animation->beginTime = kBeginTimeAtZero;
    animation->removedOnCompletion = false;
    gif->addAnimation(animation, QStringLiteral("contents"));
    vc->setAnimationTool(fullFrameTree({320, 240}, gif));
    const auto out = exportAndDecode(asset, vc, dir / "out.mov");
    ASSERT_EQ(out.frames.size(), 60u);
    // Frames 33, 42 and 57 lie in the second pass: 42 is at 1.4 s, 0.4 s into the loop, between
    // 0.2 and 0.5, hence green.
    const std::pair<size_t, char> expected[] = {{0, 'r'},  {3, 'r'},  {9, 'g'},  {14, 'g'}, {18, 'b'},
                                                {29, 'b'}, {33, 'r'}, {42, 'g'}, {57, 'b'}};
    for (const auto& [frame, colour] : expected) {
        const auto p = out.pixel(frame, 160, 120);
        const int strongest = std::max({p.r, p.g, p.b});
        const char seen = strongest == p.r ? 'r' : strongest == p.g ? 'g' : 'b';
        EXPECT_EQ(seen, colour) << "frame " << frame;
    }
}

TEST(CompositionExport, TranslucentFullFrameOverlayIsStretchedWithItsOpacity) {
    test::TempDir dir;
    auto asset = open(colourClip(dir / "grey.mov", "0x646464", 1.0));
    auto vc = plainComposition(asset, [](LayerInstruction&) {});
    // 4x2 picture: left half opaque white, right half transparent.
    QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(0, 0, 2, 2, Qt::white);
    auto overlay = std::make_shared<Layer>();
    overlay->frame = QRectF(0, 0, 320, 240);
    overlay->contents = picture;
    overlay->masksToBounds = true;
    overlay->opacity = 0.4f;
    vc->setAnimationTool(fullFrameTree({320, 240}, overlay));
    const auto out = exportAndDecode(asset, vc, dir / "out.mov");
    ASSERT_EQ(out.frames.size(), 30u);
    // Each picture pixel covers 80x120 output pixels, so x = 40 and x = 280 are the middles of the
    // first and last columns, far from the boundary at 160. White at 0.4 over grey 100 gives 102 +
    // 60 = 162; the transparent half leaves 100.
    for (size_t f : {size_t(0), size_t(29)}) {
        for (int y : {4, 120, 235}) {
            EXPECT_NEAR(out.pixel(f, 40, y).g, 0.4 * 255 + 0.6 * 100, kTolerance) << y;
            EXPECT_NEAR(out.pixel(f, 280, y).g, 100, kTolerance) << y;
        }
    }
}

TEST(CompositionExport, FilterHandlerSeesUprightFramesAndItsPictureIsTheOutput) {
    test::TempDir dir;
    const fs::path source = colourClip(dir / "tall.mov", "0xC83264", 1.0);
    // The matrix maps a stored point (x, y) to (240 - y, x), so the 320x240 picture becomes
    // 240x320 upright, with the stored top left corner at the top right. It is written before the
    // file is opened so that the asset reads it.
    ASSERT_TRUE(test::setFirstTrackMatrix(source, 0, 1, -1, 0, 240, 0));  // portrait phone recording
    auto asset = open(source);
    int calls = 0;
    auto vc = FilteringComposition::videoCompositionWithAsset(asset, [&](FilterRequest& request) {
        ++calls;
        EXPECT_EQ(request.sourceImage().size(), QSize(240, 320));
        const int margin = 4;
        QImage clamped = request.sourceClampedToExtent(margin);
        EXPECT_EQ(clamped.pixel(0, 0), request.sourceImage().pixel(0, 0));  // edges repeated
        clamped.invertPixels();
        request.finishWithImage(clamped, QPoint(margin, margin));
    });
    EXPECT_EQ(vc->renderSize(), QSize(240, 320));
    const auto out = exportAndDecode(asset, vc, dir / "out.mov");
    EXPECT_EQ(calls, 30);
    ASSERT_EQ(out.width, 240);
    ASSERT_EQ(out.height, 320);
    const auto p = out.pixel(10, 120, 160);
    EXPECT_NEAR(p.r, 255 - 200, kTolerance);
    EXPECT_NEAR(p.g, 255 - 50, kTolerance);
    EXPECT_NEAR(p.b, 255 - 100, kTolerance);
}

TEST(CompositionExport, PixelMapGivesTheHandlersPicturesWithoutCallingIt) {
    // A filter that changes each pixel on its own gives its row map too: stored-orientation
    // frames then skip the handler (and the whole RGB picture) and come out the same; a turned
    // frame's pixels move, so it still goes through the handler.
    test::TempDir dir;
    const fs::path source = testing::patternClip(dir / "pattern.mov", 1.0);
    // Four bytes a pixel: the first three are inverted and the fourth is forced to 255, so (10,
    // 20, 30, 255) becomes (245, 235, 225, 255). This has to be the same arithmetic as
    // invertPicture, or the two movies could not match.
    const auto invertRows = [](const uint8_t* in, uint8_t* out, int width) {
        for (int i = 0; i < 4 * width; ++i) out[i] = (i % 4 == 3) ? 255 : uint8_t(255 - in[i]);
    };
    int calls = 0;
    const auto invertPicture = [&](FilterRequest& request) {
        ++calls;
        QImage picture = request.sourceImage().copy();
        picture.invertPixels();
        request.finishWithImage(picture);
    };
    auto asset = open(source);
    testing::exportThrough(asset, FilteringComposition::videoCompositionWithAsset(asset, invertPicture),
                           dir / "handler.mov");
    EXPECT_EQ(calls, 30);
    // The exports in this test share the counter through the captured reference. Resetting it
    // makes 0 prove that the mapped export bypassed the handler, and that 0 is also the starting
    // point for the turned clip's 30.
    calls = 0;
    auto mapped = FilteringComposition::videoCompositionWithAsset(asset, invertPicture);
    mapped->setPixelMap(invertRows);
    testing::exportThrough(asset, mapped, dir / "mapped.mov");
    EXPECT_EQ(calls, 0);
    EXPECT_GT(test::moviePsnr(dir / "handler.mov", dir / "mapped.mov"), 60.0);

    // The file is changed in place after the earlier exports, so it has to be opened again for the
    // new matrix to take part.
    ASSERT_TRUE(test::setFirstTrackMatrix(source, 0, 1, -1, 0, 240, 0));
    auto turnedAsset = open(source);
    auto turned = FilteringComposition::videoCompositionWithAsset(turnedAsset, invertPicture);
    turned->setPixelMap(invertRows);
    const auto out = exportAndDecode(turnedAsset, turned, dir / "turned.mov");
    EXPECT_EQ(calls, 30);
    EXPECT_EQ(out.width, 240);
    EXPECT_EQ(out.height, 320);
}

// Each written picture's time, as the ffmpeg program decodes it.
std::vector<double> frameTimes(const fs::path& movie) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "frame=best_effort_timestamp_time", "-of", "csv=p=0", movie.string()});
    std::vector<double> times;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // atof returns 0 for an empty line, which would add a frame at time 0 and upset the count.
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    }
    return times;
}

TEST(CompositionExport, FramesAreStampedAtTheirTimesForAnyFrameDuration) {
    struct Case {
        int64_t value, timescale;
        size_t frames;  // in one second
    };
    // The second and fourth cases equal 1/30 in other timescales. With 1001/30000 a frame lasts
    // about 0.03337 s; the 30th starts at 29 * 0.03337 = 0.968 s, still inside the second, while a
    // 31st would start at 1.001 s, so the count is 30 as well.
    const Case cases[] = {{1, 30, 30}, {1000, 30000, 30}, {1001, 30000, 30}, {20, 600, 30}};
    test::TempDir dir;
    auto asset = open(colourClip(dir / "grey.mov", "0xC8C8C8", 1.0));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.timescale));
        // A scaling transform, so every frame is drawn.
        auto vc = plainComposition(asset, [&](LayerInstruction& layer) {
            layer.setTransform(media::AffineTransform::makeScale(1.5, 1.5),
                               media::Time::zero());
        });
        vc->setFrameDuration(media::Time::make(c.value, c.timescale));
        // The file name uses only the value, so the values in the table must differ or a later
        // case would overwrite an earlier movie.
        const fs::path out = testing::exportThrough(asset, vc, dir / ("out" + std::to_string(c.value) + ".mov"));
        const auto times = frameTimes(out);
        ASSERT_EQ(times.size(), c.frames);
        const double step = double(c.value) / double(c.timescale);
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], double(i) * step, 1e-3) << i;
    }
}

}  // namespace
}  // namespace vf::compose
