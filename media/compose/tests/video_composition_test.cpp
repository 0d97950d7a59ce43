/*
 * Checks, without exporting a movie, how a VideoComposition picks tracks and draws a frame, and
 * how a FilterRequest hands back a filtered one. The composition tests set the render size and
 * instructions first, then ask for the required tracks or pass source frames to compose and read
 * pixels. The filter test pads a small image, returns it with an offset and takes the output.
 * Times count in 1/30 s, so the numbers in them are frame numbers.
 */
#include <gtest/gtest.h>

#include "media/compose/filtering_composition.h"
#include "media/compose/video_composition.h"

namespace vf::compose {
namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

media::TimeRange range(int64_t start, int64_t duration) {
    return media::TimeRange::make(media::Time::make(start, 30), media::Time::make(duration, 30));
}

TEST(VideoComposition, InstructionsChooseTracksAndGapsAreBlack) {
    auto vc = VideoComposition::videoComposition();
    vc->setRenderSize({8, 6});
    VideoCompositionInstruction second{range(30, 30), {LayerInstruction(2)}};
    VideoCompositionInstruction first{range(0, 30), {LayerInstruction(1)}};
    // Track 1 is invisible from frame 20 to the end of its instruction, so it is not even required
    // there.
    first.layerInstructions[0].setOpacity(0.0f, media::Time::make(20, 30));
    vc->setInstructions({second, first});  // kept in time order whatever the given order
    EXPECT_EQ(vc->requiredTrackIDs(media::Time::make(19, 30)), std::vector<int>{1});
    EXPECT_TRUE(vc->requiredTrackIDs(media::Time::make(20, 30)).empty());
    EXPECT_EQ(vc->requiredTrackIDs(media::Time::make(30, 30)), std::vector<int>{2});
    // Ranges exclude their end: the second instruction covers frames 30 to 59, and frame 60
    // belongs to none.
    EXPECT_TRUE(vc->requiredTrackIDs(media::Time::make(60, 30)).empty());

    // Both tracks are supplied every time, so the instruction in force, not the available frames,
    // decides what is seen.
    const std::vector<media::SourceFrame> frames{{1, solid(8, 6, Qt::red), media::Time::zero()},
                                                 {2, solid(8, 6, Qt::green), media::Time::zero()}};
    EXPECT_EQ(vc->compose(media::Time::make(5, 30), frames).pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(vc->compose(media::Time::make(20, 30), frames).pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(vc->compose(media::Time::make(45, 30), frames).pixel(3, 3), qRgb(0, 255, 0));
    // Past the last instruction the result still has the full render size, filled with black.
    const QImage past = vc->compose(media::Time::make(90, 30), frames);
    EXPECT_EQ(past.size(), QSize(8, 6));
    EXPECT_EQ(past.pixel(3, 3), qRgb(0, 0, 0));
    // A required track whose frame is missing (past its end) leaves black, not a crash.
    EXPECT_EQ(vc->compose(media::Time::make(5, 30), {}).pixel(3, 3), qRgb(0, 0, 0));
}

TEST(VideoComposition, OverlayLayersAreDrawnOverTheInstructionResult) {
    auto vc = VideoComposition::videoComposition();
    vc->setRenderSize({10, 10});
    VideoCompositionInstruction ins{range(0, 300), {LayerInstruction(1)}};
    // Shows the right half of a 20x10 frame: a crop.
    ins.layerInstructions[0].setTransform(media::AffineTransform::makeTranslation(-10, 0), media::Time::zero());
    vc->setInstructions({ins});
    AnimationTool tool{std::make_shared<Layer>(), std::make_shared<Layer>()};
    tool.parentLayer->frame = tool.videoLayer->frame = QRectF(0, 0, 10, 10);
    tool.parentLayer->addSublayer(tool.videoLayer);
    auto badge = std::make_shared<Layer>();
    badge->frame = QRectF(0, 0, 5, 5);  // bottom-left quarter
    badge->backgroundColor = Qt::white;
    tool.parentLayer->addSublayer(badge);
    vc->setAnimationTool(tool);

    // The left half is red and the right half blue, so any red in the output would mean the crop
    // shift was not applied.
    QImage stored = solid(20, 10, Qt::red);
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) stored.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QImage out = vc->compose(media::Time::zero(), {{1, stored, media::Time::zero()}});
    // The badge covers the bottom five rows, 5 to 9, of the left half. The next two samples lie
    // above it and to its right, where the cropped movie shows.
    EXPECT_EQ(out.pixel(2, 8), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(8, 8), qRgb(0, 0, 255));
}

TEST(FilterRequest, ClampedSourceRepeatsEdgesAndTheResultIsCutToTheExtent) {
    QImage src = solid(3, 2, Qt::black);
    src.setPixel(0, 0, qRgb(10, 20, 30));
    src.setPixel(2, 1, qRgb(40, 50, 60));
    FilterRequest request(src, media::Time::zero());
    // Two pixels are added on every side: 3 + 4 by 2 + 4 gives 7x6. The source's top-left pixel
    // moves to (2, 2) and also fills the corner at (0, 0).
    const QImage clamped = request.sourceClampedToExtent(2);
    ASSERT_EQ(clamped.size(), QSize(7, 6));
    EXPECT_EQ(clamped.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(clamped.pixel(6, 5), qRgb(40, 50, 60));
    EXPECT_EQ(clamped.pixel(2, 2), qRgb(10, 20, 30));
    // The point says where the source's origin lies in the returned image. Without it the cut to
    // 3x2 would start in the padding.
    request.finishWithImage(clamped, QPoint(2, 2));
    const QImage out = request.takeOutput();
    ASSERT_EQ(out.size(), QSize(3, 2));
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(2, 1), qRgb(40, 50, 60));

    FilterRequest unanswered(src, media::Time::zero());
    EXPECT_EQ(unanswered.takeOutput(), src);  // a handler that gives nothing: the frame unfiltered
}

}  // namespace
}  // namespace vf::compose
