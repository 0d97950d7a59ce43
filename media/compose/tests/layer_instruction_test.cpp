/*
 * Checks how a layer instruction answers for its transform and opacity at a given second, and how
 * an instruction built from such layers becomes a picture. The first tests query a
 * LayerInstruction directly, before, at and after its set points and ramps. The later ones feed
 * plain-coloured images to composeInstructionFrame through a lookup from track ID to image and
 * read single pixels back. Times are built at a timescale of 600, which holds whole frames of a 30
 * fps movie exactly.
 */
#include <gtest/gtest.h>

#include "media/compose/instruction.h"

namespace vf::compose {
namespace {

media::Time at(double seconds) { return media::Time::makeWithSeconds(seconds, 600); }
media::TimeRange range(double start, double duration) { return media::TimeRange::make(at(start), at(duration)); }
media::AffineTransform shift(double x) { return media::AffineTransform::makeTranslation(x, 0); }

QImage solid(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

TEST(LayerInstruction, DefaultsHoldUntilTheFirstChangeAndTheLastValueAfter) {
    LayerInstruction li(1);
    EXPECT_EQ(li.transformAt(0.0), QTransform());
    EXPECT_FLOAT_EQ(li.opacityAt(0.0), 1.0f);
    li.setTransform(shift(5), at(1.0));
    li.setOpacity(0.0f, at(2.0));
    EXPECT_EQ(li.transformAt(0.99), QTransform());
    EXPECT_EQ(li.transformAt(1.0), QTransform::fromTranslate(5, 0));
    EXPECT_EQ(li.transformAt(100.0), QTransform::fromTranslate(5, 0));
    // The last 30 fps frame before the change, at about 1.967 s, is still fully opaque: a set
    // value takes effect at its time, not earlier.
    EXPECT_FLOAT_EQ(li.opacityAt(2.0 - 1.0 / 30), 1.0f);
    EXPECT_FLOAT_EQ(li.opacityAt(2.0), 0.0f);
}

TEST(LayerInstruction, RampsAreLinearAndReachTheirEndValues) {
    LayerInstruction li(1);
    li.setTransformRamp(shift(500), media::AffineTransform::identity(), range(0.0, 1.0));
    li.setOpacityRamp(0.0f, 1.0f, range(0.0, 1.0));
    // 29/30 is the last frame inside a one-second ramp. At 0.25 the shift is 500 * 0.75 = 375 and
    // the opacity is 0.25.
    for (double t : {0.0, 0.25, 0.5, 29.0 / 30}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(li.transformAt(t).dx(), 500.0 * (1.0 - t), 1e-9);
        EXPECT_NEAR(li.opacityAt(t), t, 1e-6);
    }
    EXPECT_EQ(li.transformAt(1.0), QTransform());
    EXPECT_FLOAT_EQ(li.opacityAt(1.0), 1.0f);
    EXPECT_FLOAT_EQ(li.opacityAt(5.0), 1.0f);
}

TEST(InstructionFrame, OpacityZeroAtTheDurationLeavesEveryEarlierFrameVisible) {
    VideoCompositionInstruction ins{range(0.0, 2.0), {LayerInstruction(7)}};
    ins.layerInstructions[0].setOpacity(0.0f, media::Time::make(2, 1));
    const QImage red = solid(4, 4, qRgb(255, 0, 0));
    // The lookup hands out a pointer to a local image, so that image has to outlive each compose
    // call. Other IDs give null.
    auto lookup = [&](int id) { return id == 7 ? &red : nullptr; };
    // Frames 0 to 59 end at 59/30 s, one frame short of the 2 s where the opacity drops to zero.
    for (int frame = 0; frame < 60; ++frame) {
        const double t = frame / 30.0;
        ASSERT_EQ(ins.visibleTrackIDs(t), std::vector<int>{7});
        ASSERT_EQ(composeInstructionFrame(&ins, {4, 4}, t, lookup).pixel(2, 2), qRgb(255, 0, 0)) << frame;
    }
    EXPECT_TRUE(ins.visibleTrackIDs(2.0).empty());
    // With no instruction the frame is black, even though the lookup could supply a picture.
    EXPECT_EQ(composeInstructionFrame(nullptr, {4, 4}, 0.0, lookup).pixel(0, 0), qRgb(0, 0, 0));
}

TEST(InstructionFrame, FirstLayerInstructionIsOnTopAndRampsShowInPixels) {
    VideoCompositionInstruction ins{range(0.0, 1.0), {LayerInstruction(1), LayerInstruction(2)}};
    // Track 1 (top) slides in from the right over the first second; track 2 stays below.
    ins.layerInstructions[0].setTransformRamp(shift(40), media::AffineTransform::identity(), range(0.0, 1.0));
    const QImage top = solid(40, 10, qRgb(0, 0, 255));
    const QImage bottom = solid(40, 10, qRgb(0, 255, 0));
    auto lookup = [&](int id) { return id == 1 ? &top : &bottom; };
    for (int frame : {0, 15, 29}) {
        const double t = frame / 30.0;
        const QImage out = composeInstructionFrame(&ins, {40, 10}, t, lookup);
        // Left edge of the sliding top picture: 40 at frame 0 (wholly outside), 20 at frame 15,
        // and 1.33 rounded to 1 at frame 29.
        const int edge = int(std::lround(40.0 * (1.0 - t)));
        SCOPED_TRACE(frame);
        if (edge > 0) {
            EXPECT_EQ(out.pixel(edge - 1, 5), qRgb(0, 255, 0));
        }
        if (edge < 40) {
            // Sampling one pixel past the edge avoids the column that a fractional shift may
            // blend. The minimum keeps the sample inside the 40-pixel width.
            EXPECT_EQ(out.pixel(std::min(39, edge + 1), 5), qRgb(0, 0, 255));
        }
    }
}

}  // namespace
}  // namespace vf::compose
