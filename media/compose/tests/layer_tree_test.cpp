/*
 * Checks the layer tree drawn around a movie frame, and the keyframe timing that picks a layer's
 * picture. Most tests build a tree with treeWith, hand it to a LayerTreeRenderer, render a plain
 * frame at some time and compare single output pixels. Layer frames are measured from the
 * bottom-left while QImage rows count from the top, so the expected rows are flipped. The keyframe
 * test needs no renderer and asks the animation for its index directly.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "media/compose/layer_tree_renderer.h"

namespace vf::compose {
namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The usual tree: a parent and a video layer covering the frame, overlays above.
AnimationTool treeWith(QSize size, std::vector<std::shared_ptr<Layer>> overlays) {
    AnimationTool tool{std::make_shared<Layer>(), std::make_shared<Layer>()};
    tool.parentLayer->frame = tool.videoLayer->frame = QRectF(QPointF(0, 0), QSizeF(size));
    // The video layer goes in before the overlays because later sublayers are drawn on top; added
    // last, it would cover them.
    tool.parentLayer->addSublayer(tool.videoLayer);
    for (auto& o : overlays) tool.parentLayer->addSublayer(std::move(o));
    return tool;
}

TEST(KeyframeAnimation, UnequalKeyTimesPickTheRightPictureAndLoop) {
    KeyframeAnimation a;
    a.values = {solid(1, 1, Qt::red), solid(1, 1, Qt::green), solid(1, 1, Qt::blue)};
    a.keyTimes = {0.0, 0.1, 0.6};  // delays 0.1 s, 0.5 s, 0.4 s of a 1 s pass
    a.duration = 1.0;
    a.repeatCount = kRepeatForever;
    // Key times are fractions of a pass and each value holds until the next one. Time wraps at the
    // duration: 1.15 becomes 0.15 and picks index 1, 7.7 becomes 0.7 and picks index 2.
    const std::pair<double, size_t> expected[] = {{0.0, 0}, {0.05, 0}, {0.1, 1}, {0.59, 1}, {0.6, 2},
                                                  {0.99, 2}, {1.0, 0}, {1.15, 1}, {7.7, 2}};
    for (const auto& [t, index] : expected) EXPECT_EQ(a.valueIndexAt(t), index) << t;

    // Two passes of 1 s end at 2.0, which is already outside, so no index is returned there. At
    // 1.7 the second pass is at 0.7, index 2.
    a.repeatCount = 2.0f;
    EXPECT_EQ(a.valueIndexAt(1.7), 2u);
    EXPECT_FALSE(a.valueIndexAt(2.0));
    // The begin time moves the whole schedule: nothing is shown before 0.5, and the first value
    // starts exactly there.
    a.beginTime = 0.5;
    EXPECT_FALSE(a.valueIndexAt(0.4));
    EXPECT_EQ(a.valueIndexAt(0.5), 0u);
}

TEST(LayerTree, TranslucentOverlayIsStretchedToTheFrameWithItsOpacity) {
    const QSize size(64, 36);
    // A 4x2 picture: left half opaque white, right half fully transparent.
    QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the right half has to be cleared explicitly.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y) picture.setPixel(0, y, qRgb(255, 255, 255)), picture.setPixel(1, y, qRgb(255, 255, 255));
    auto overlay = std::make_shared<Layer>();
    overlay->frame = QRectF(0, 0, 64, 36);
    overlay->contents = picture;
    overlay->opacity = 0.4f;
    overlay->masksToBounds = true;
    LayerTreeRenderer renderer(treeWith(size, {overlay}), size);
    for (int pass = 0; pass < 2; ++pass) {  // the second frame comes from the cached overlay
        const QImage out = renderer.render(solid(64, 36, QColor(0, 0, 100)), pass / 30.0);
        ASSERT_EQ(out.size(), size);
        // Each picture pixel grows to 16x18, so the white half ends at column 32. Both samples lie
        // far from that seam, where scaling could mix the halves.
        const QRgb left = out.pixel(5, 30), right = out.pixel(60, 3);
        EXPECT_NEAR(qRed(left), 102, 2);          // 0.4 * 255
        // The movie's blue shows through at 60% under the white's 102: 60 + 102 = 162.
        EXPECT_NEAR(qBlue(left), 100 * 0.6 + 102, 2);
        EXPECT_EQ(right, qRgb(0, 0, 100));        // transparent part leaves the movie alone
    }
}

TEST(LayerTree, FramesAreMeasuredFromTheBottomLeft) {
    const QSize size(40, 30);
    auto square = std::make_shared<Layer>();
    square->frame = QRectF(2, 3, 10, 5);  // 3 px above the bottom edge
    square->backgroundColor = Qt::red;
    // A zero-sized holder still places its sublayers in its parent's coordinates.
    auto holder = std::make_shared<Layer>();
    auto child = std::make_shared<Layer>();
    child->frame = QRectF(30, 20, 5, 5);
    child->backgroundColor = Qt::green;
    holder->addSublayer(child);
    LayerTreeRenderer renderer(treeWith(size, {square, holder}), size);
    const QImage out = renderer.render(solid(40, 30, Qt::black), 0.0);
    // The square spans heights 3 to 8 above the bottom, which are rows 22 to 26 of the 30. The
    // samples are its bottom-left corner (row 26), its top-right corner (row 22) and the row just
    // below it (27).
    EXPECT_EQ(out.pixel(2, 30 - 3 - 1), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(11, 30 - 3 - 5), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(11, 30 - 3), qRgb(0, 0, 0));
    // The child spans heights 20 to 25, rows 5 to 9 from the top, so row 7 is its middle.
    EXPECT_EQ(out.pixel(32, 30 - 20 - 3), qRgb(0, 255, 0));
}

TEST(LayerTree, AnimatedContentsFollowTheMovieClock) {
    const QSize size(20, 10);
    auto gif = std::make_shared<Layer>();
    gif->frame = QRectF(0, 0, 20, 10);
    auto animation = std::make_shared<KeyframeAnimation>();
    animation->values = {solid(2, 2, Qt::red), solid(2, 2, Qt::green), solid(2, 2, Qt::blue)};
    animation->keyTimes = {0.0, 0.25, 0.5};
    // Key times scale with the duration: the pictures start at 0, 0.1 and 0.2 s of each 0.4 s
    // pass.
    animation->duration = 0.4;
    animation->repeatCount = kRepeatForever;
    gif->addAnimation(animation, QStringLiteral("contents"));
    LayerTreeRenderer renderer(treeWith(size, {gif}), size);
    // Late times wrap into a pass: 0.533 is 0.133 into the second one (green), and 10.333 is 0.333
    // past 25 full passes (blue).
    const std::pair<double, QRgb> expected[] = {{0.0, qRgb(255, 0, 0)},   {0.1, qRgb(0, 255, 0)},
                                                {0.3, qRgb(0, 0, 255)},   {0.4, qRgb(255, 0, 0)},
                                                {0.533, qRgb(0, 255, 0)}, {10.0 + 1 / 3.0, qRgb(0, 0, 255)}};
    for (const auto& [t, colour] : expected) EXPECT_EQ(renderer.render(solid(20, 10, Qt::black), t).pixel(10, 5), colour) << t;
}

TEST(LayerTree, AspectFitKeepsThePictureShape) {
    const QSize size(40, 20);
    auto sticker = std::make_shared<Layer>();
    sticker->frame = QRectF(0, 0, 40, 20);
    // Fitting 10x10 into 40x20 is limited by the height, so the scale is 2 and the picture covers
    // columns 10 to 29.
    sticker->contents = solid(10, 10, Qt::white);
    sticker->contentsGravity = ContentsGravity::ResizeAspect;
    LayerTreeRenderer renderer(treeWith(size, {sticker}), size);
    const QImage out = renderer.render(solid(40, 20, Qt::black), 0.0);
    EXPECT_EQ(out.pixel(20, 10), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 10), qRgb(0, 0, 0));  // outside the centred 20x20 square
    EXPECT_EQ(out.pixel(35, 10), qRgb(0, 0, 0));
}

TEST(LayerTree, TextLayerDrawsItsStringInsideItsFrame) {
    const QSize size(200, 100);
    auto text = std::make_shared<TextLayer>();
    text->string = QStringLiteral("HELLO");
    // A font name that cannot be found must still resolve to a usable font at the requested pixel
    // size.
    text->fontName = QStringLiteral("No Such Font Anywhere");
    text->fontSize = 30;
    text->foregroundColor = Qt::yellow;
    text->alignmentMode = TextAlignment::Right;
    text->frame = QRectF(100, 50, 100, 50);  // top-right quarter
    text->opacity = 0.6f;
    EXPECT_EQ(QFontInfo(text->resolvedFont()).pixelSize(), 30);
    LayerTreeRenderer renderer(treeWith(size, {text}), size);
    const QImage out = renderer.render(solid(200, 100, Qt::black), 0.0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb p = out.pixel(x, y);
            // Yellow text on black always carries red and green, so a pixel with neither is
            // background.
            if (qRed(p) == 0 && qGreen(p) == 0) continue;
            (x >= 100 && y < 50 ? inside : outside)++;
            // 0.6 * 255 is 153; one more level is allowed for rounding.
            EXPECT_LE(qRed(p), 154);  // faded to 0.6
            EXPECT_EQ(qBlue(p), 0);
        }
    }
    // The bound is low because the glyph shapes depend on which fallback font the machine has.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace vf::compose
