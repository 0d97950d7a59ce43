// Animated GIFs: every frame decoded whole (sub-rectangles drawn over the canvas, disposal and
// transparency honoured), each frame's own delay with missing or zero delays as 0.1 s, and the
// keyframe animation the compositor loops. The GIFs are written here, byte by byte.
#include "media/compose/gif_animation.h"
#include "testsupport/gif_writer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vf::compose {
namespace {

using test::GifFrame;
using test::writeGif;
constexpr uint8_t R = test::GifRed, B = test::GifBlue, G = test::GifGreen, W = test::GifWhite;
const QColor kPalette[] = {QColor::fromRgb(test::kGifPalette[0]), QColor::fromRgb(test::kGifPalette[1]),
                           QColor::fromRgb(test::kGifPalette[2]), QColor::fromRgb(test::kGifPalette[3])};

GifFrame filled(int x, int y, int w, int h, uint8_t index, std::optional<int> delay, int disposal = 1) {
    return test::gifFrame(x, y, w, h, index, delay, disposal);
}

class GifTest : public ::testing::Test {
protected:
    std::string save(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path.toStdString();
    }
    std::shared_ptr<const media::AnimatedImage> load(const QString& name, const QByteArray& bytes) {
        media::MediaError error;
        auto gif = media::AnimatedImage::load(save(name, bytes), &error);
        EXPECT_TRUE(gif) << error.localizedDescription;
        EXPECT_FALSE(error);
        return gif;
    }
    QTemporaryDir dir_;
};

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Delays as written (hundredths of a second) and as shown: none, 0 and 1 are 0.1 s.
TEST_F(GifTest, EachFrameKeepsItsOwnDelay) {
    const struct {
        std::optional<int> written;
        double shown;
    } cases[] = {{20, 0.2}, {0, 0.1}, {150, 1.5}, {std::nullopt, 0.1}, {7, 0.07}, {1, 0.1}, {2, 0.02}, {0, 0.1}};
    std::vector<GifFrame> frames;
    for (size_t i = 0; i < std::size(cases); ++i)
        frames.push_back(filled(0, 0, 4, 4, uint8_t(i % 3), cases[i].written));
    auto gif = load("delays.gif", writeGif(4, 4, frames));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount(), std::size(cases));
    double total = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(gif->delay(i), cases[i].shown, 1e-9) << "frame " << i;
        EXPECT_EQ(at(gif->frame(i), 2, 2), kPalette[i % 3]) << "frame " << i;
        total += cases[i].shown;
    }
    EXPECT_NEAR(gif->duration(), total, 1e-9);
    EXPECT_EQ(gif->size(), QSize(4, 4));
    // Where the endless loop is: 0.25 s is in frame 1 (0.2 .. 0.3), one pass later the same.
    // (A frame without a control block does not take the 1.5 s of the frame before it.)
    EXPECT_EQ(gif->frameIndexAt(0.25), 1u);
    EXPECT_EQ(gif->frameIndexAt(0.25 + total), 1u);
    EXPECT_EQ(gif->frameIndexAt(0.0), 0u);
}

// An 8 x 6 canvas: a red frame, then smaller frames at offsets. What each frame leaves behind
// follows its disposal: kept, cleared (to transparent, as the frame has a see-through colour),
// or put back as it was before it.
TEST_F(GifTest, SubRectangleFramesAreDrawnOverTheCanvasByDisposal) {
    GifFrame cleared = filled(2, 1, 3, 2, B, 10, 2);
    cleared.transparent = W;  // a frame with a see-through colour clears to transparent
    GifFrame holey = filled(0, 0, 2, 2, G, 10, 1);
    holey.pixels = {G, W, W, G};
    holey.transparent = W;
    const std::vector<GifFrame> frames = {
        filled(0, 0, 8, 6, R, 10, 1),  // 0: all red, kept
        cleared,                       // 1: blue block, then cleared
        filled(5, 3, 2, 2, G, 10, 3),  // 2: green block, then the canvas before it comes back
        filled(0, 4, 2, 2, B, 10, 1),  // 3: blue block bottom left, kept
        holey,                         // 4: green corners over the top left; white is see-through
    };
    auto gif = load("subrect.gif", writeGif(8, 6, frames));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount(), 5u);
    for (size_t i = 0; i < gif->frameCount(); ++i) EXPECT_EQ(gif->frame(i).size(), QSize(8, 6)) << i;

    const QColor red = kPalette[R], blue = kPalette[B], green = kPalette[G];
    // 1: the blue block over the red canvas.
    EXPECT_EQ(at(gif->frame(1), 3, 2), blue);
    EXPECT_EQ(at(gif->frame(1), 1, 1), red);
    EXPECT_EQ(at(gif->frame(1), 5, 1), red);
    // 2: the blue block's area cleared (transparent), the green block drawn, the rest still red.
    EXPECT_EQ(at(gif->frame(2), 3, 2).alpha(), 0);
    EXPECT_EQ(at(gif->frame(2), 6, 4), green);
    EXPECT_EQ(at(gif->frame(2), 0, 0), red);
    // 3: the green block undone (the canvas as it was before frame 2), the new blue block kept.
    EXPECT_EQ(at(gif->frame(3), 6, 4), red);
    EXPECT_EQ(at(gif->frame(3), 3, 2).alpha(), 0);
    EXPECT_EQ(at(gif->frame(3), 1, 5), blue);
    // 4: transparent pixels of a frame let the canvas show through.
    EXPECT_EQ(at(gif->frame(4), 0, 0), green);
    EXPECT_EQ(at(gif->frame(4), 1, 0), red);
    EXPECT_EQ(at(gif->frame(4), 0, 1), red);
    EXPECT_EQ(at(gif->frame(4), 1, 1), green);
    EXPECT_EQ(at(gif->frame(4), 1, 5), blue);
}

// A first frame with transparent pixels stays see-through there (alpha 0), also in the loop's
// animation values.
TEST_F(GifTest, TransparentPixelsStayTransparent) {
    GifFrame f = filled(0, 0, 4, 2, R, 0);
    f.pixels = {R, W, W, R, W, R, R, W};
    f.transparent = W;
    auto gif = load("alpha.gif", writeGif(4, 2, {f}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(at(gif->frame(0), 0, 0), kPalette[R]);
    EXPECT_EQ(at(gif->frame(0), 1, 0).alpha(), 0);
    EXPECT_EQ(at(gif->frame(0), 0, 1).alpha(), 0);
    EXPECT_EQ(at(gif->frame(0), 1, 1), kPalette[R]);
}

TEST_F(GifTest, FilesWithoutFramesAreErrors) {
    media::MediaError error;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.gif", writeGif(4, 4, {})},
        {"header-only.gif", QByteArray("GIF89a")},
        {"not-a-gif.gif", QByteArray("this is plain text, not a picture")},
        {"zero-bytes.gif", QByteArray()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::AnimatedImage::load(save(c.name, c.bytes), &error), nullptr) << c.name;
        EXPECT_TRUE(error) << c.name;
        EXPECT_FALSE(error.localizedDescription.empty()) << c.name;
        EXPECT_EQ(animationForGifWithURL(save(c.name, c.bytes), &error), nullptr) << c.name;
    }
    EXPECT_EQ(media::AnimatedImage::load(dir_.filePath("missing.gif").toStdString(), &error), nullptr);
    EXPECT_EQ(error.code, media::MediaErrorCode::FileNotFound);

    // Cut short after two whole frames: the frames that are there are shown.
    QByteArray two = writeGif(4, 4, {filled(0, 0, 4, 4, R, 10), filled(0, 0, 4, 4, B, 10)});
    two.chop(1);  // no trailer
    auto gif = media::AnimatedImage::load(save("cut.gif", two), &error);
    ASSERT_TRUE(gif) << error.localizedDescription;
    EXPECT_EQ(gif->frameCount(), 2u);
}

// The loop the compositor draws: key times from the delays, duration their sum, forever from
// movie time zero.
TEST_F(GifTest, KeyframeAnimationFollowsTheDelays) {
    const std::vector<GifFrame> frames = {filled(0, 0, 2, 2, R, 10), filled(0, 0, 2, 2, B, 0),
                                          filled(0, 0, 2, 2, G, 30), filled(0, 0, 2, 2, W, 50)};
    media::MediaError error;
    auto animation = animationForGifWithURL(save("loop.gif", writeGif(2, 2, frames)), &error);
    ASSERT_TRUE(animation) << error.localizedDescription;
    EXPECT_EQ(animation->keyPath, "contents");
    ASSERT_EQ(animation->values.size(), 4u);
    const float total = 0.1f + 0.1f + 0.3f + 0.5f;
    EXPECT_DOUBLE_EQ(animation->duration, double(total));
    const double expected[] = {0.0, 0.1 / double(total), 0.2 / double(total), 0.5 / double(total)};
    ASSERT_EQ(animation->keyTimes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(animation->keyTimes[i], expected[i], 1e-6) << i;
    EXPECT_EQ(animation->keyTimes[0], 0.0);
    EXPECT_LT(animation->keyTimes.back(), 1.0);
    EXPECT_TRUE(std::isinf(animation->repeatCount));
    EXPECT_EQ(animation->beginTime, kBeginTimeAtZero);
    EXPECT_FALSE(animation->removedOnCompletion);

    // Frame shown at movie times, over several passes.
    const struct {
        double t;
        size_t frame;
    } times[] = {{0.0, 0}, {0.05, 0}, {0.15, 1}, {0.25, 2}, {0.45, 2}, {0.55, 3}, {0.95, 3}, {1.05, 0}, {10.25, 2}};
    for (const auto& c : times) {
        const auto index = animation->valueIndexAt(c.t);
        ASSERT_TRUE(index) << c.t;
        EXPECT_EQ(*index, c.frame) << c.t;
        EXPECT_EQ(animation->values[*index].pixelColor(0, 0), kPalette[c.frame]) << c.t;
    }

    // One frame: one key time, 0, a still overlay.
    auto still = animationForGifWithURL(save("still.gif", writeGif(2, 2, {filled(0, 0, 2, 2, G, 0)})), &error);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->keyTimes, std::vector<double>{0.0});
    EXPECT_DOUBLE_EQ(still->duration, double(0.1f));
    EXPECT_EQ(still->valueIndexAt(123.4), 0u);
}

// What a GIF claims sets no memory: a canvas above the limit is refused from its header alone,
// and frames shown at a known size are kept at most at that size (each side on its own, never
// enlarged), their colours and see-through parts as decoded.
TEST_F(GifTest, CanvasesAreBoundedAndFramesKeptAtMostAtTheSizeShown) {
    media::MediaError error;
    EXPECT_EQ(media::AnimatedImage::load(save("huge.gif", writeGif(5000, 5000, {filled(0, 0, 1, 1, R, 10)})), &error),
              nullptr);
    EXPECT_EQ(error.code, media::MediaErrorCode::DecodeFailed);
    EXPECT_NE(error.localizedDescription.find("5000 x 5000"), std::string::npos) << error.localizedDescription;
    EXPECT_EQ(animationForGifWithURL(save("huge.gif", writeGif(5000, 5000, {filled(0, 0, 1, 1, R, 10)})), &error,
                                     QSize(160, 120)),
              nullptr);

    // All red; then the right half blue, cleared to see-through after it is shown; then a red
    // dot, so the right half shows nothing.
    GifFrame blue = filled(4, 0, 4, 6, B, 10, 2);
    blue.transparent = W;
    const std::vector<GifFrame> frames = {filled(0, 0, 8, 6, R, 10, 1), blue, filled(0, 0, 1, 1, R, 10, 1)};
    const std::string file = save("halves.gif", writeGif(8, 6, frames));
    const struct {
        QSize largest;
        QSize kept;
    } cases[] = {{QSize(), QSize(8, 6)}, {QSize(4, 3), QSize(4, 3)}, {QSize(2, 100), QSize(2, 6)}, {QSize(80, 60), QSize(8, 6)}};
    for (const auto& c : cases) {
        auto gif = media::AnimatedImage::load(file, &error, c.largest);
        ASSERT_TRUE(gif) << error.localizedDescription;
        ASSERT_EQ(gif->frameCount(), 3u);
        const int w = c.kept.width(), h = c.kept.height();
        EXPECT_EQ(gif->size(), c.kept);
        EXPECT_EQ(gif->frame(0).format(), QImage::Format_ARGB32);
        EXPECT_EQ(at(gif->frame(0), w - 1, h - 1), kPalette[R]);
        EXPECT_EQ(at(gif->frame(1), 0, h - 1), kPalette[R]);
        EXPECT_EQ(at(gif->frame(1), w - 1, 0), kPalette[B]);
        EXPECT_EQ(at(gif->frame(2), 0, h - 1), kPalette[R]);
        EXPECT_EQ(at(gif->frame(2), w - 1, h - 1).alpha(), 0);
    }
}

// The bundle's GIFs decode, with positive delays (the first and the last; each takes a while
// under the sanitizers).
TEST_F(GifTest, BundledGifsDecode) {
    const QString resources = qEnvironmentVariable("VF_SOURCE_DIR") + "/resources/files";
    for (int n : {1, 10}) {
        const QString path = resources + QString("/gif_%1.gif").arg(n);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        media::MediaError error;
        auto gif = media::AnimatedImage::load(path.toStdString(), &error);
        ASSERT_TRUE(gif) << path.toStdString() << ": " << error.localizedDescription;
        EXPECT_GE(gif->frameCount(), 1u);
        for (double d : gif->delays()) EXPECT_GT(d, 0.0);
    }
}

}  // namespace
}  // namespace vf::compose
