/*
 * Checks how a stored frame is drawn through a transform. Whole-pixel shifts, quarter and half
 * turns and mirrors must move pixels unchanged, while scaling and partial opacity are checked with
 * a flat colour. Small pictures are built in memory, drawn onto a black target and read back pixel
 * by pixel.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "media/compose/affine.h"
#include "media/compose/frame_blit.h"

namespace vf::compose {
namespace {

// A picture whose every pixel is different, so a misplaced pixel cannot go unnoticed.
QImage numberedImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10, y * 10, 100 + x + y * w));
    }
    return img;
}

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and drawing at partial opacity blends with what is
    // already there.
    img.fill(Qt::black);
    return img;
}

struct ExactCase {
    const char* name;
    QTransform t;
    int outW, outH;
};

TEST(FrameBlit, PixelExactTransformsMoveEveryPixelWhole) {
    const int w = 7, h = 4;
    const ExactCase cases[] = {
        {"identity", QTransform(), w, h},
        {"shift", affine(1, 0, 0, 1, 2, 1), w + 2, h + 1},
        {"quarter turn (portrait phone)", affine(0, 1, -1, 0, h, 0), h, w},
        {"quarter turn other way", affine(0, -1, 1, 0, 0, w), h, w},
        {"half turn", affine(-1, 0, 0, -1, w, h), w, h},
        {"mirror", affine(-1, 0, 0, 1, w, 0), w, h},
        {"trigonometric quarter turn with crop shift",
         rotation(M_PI / 2) * QTransform::fromTranslate(h - 1, -2), h - 1, w - 2},
    };
    const QImage src = numberedImage(w, h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pixelExactMap(c.t).has_value());
        QImage out = blank(c.outW, c.outH);
        drawTransformedFrame(out, src, c.t, 1.0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Pixel centres are mapped, since a turned corner would land on the neighbouring
                // pixel. In the portrait turn with h = 4, pixel (0, 0) has its centre at (0.5,
                // 0.5), which maps to (3.5, 0.5) and so to pixel (3, 0). Pixels that the crop case
                // moves outside the target are skipped.
                const QPointF to = c.t.map(QPointF(x + 0.5, y + 0.5));
                const int ox = int(std::floor(to.x())), oy = int(std::floor(to.y()));
                if (ox < 0 || oy < 0 || ox >= c.outW || oy >= c.outH) continue;
                ASSERT_EQ(out.pixel(ox, oy), src.pixel(x, y)) << "stored pixel " << x << "," << y;
            }
        }
    }
}

TEST(FrameBlit, NonExactTransformsAreRecognised) {
    EXPECT_FALSE(pixelExactMap(QTransform::fromScale(2, 2)));
    EXPECT_FALSE(pixelExactMap(QTransform::fromTranslate(0.5, 0)));
    EXPECT_FALSE(pixelExactMap(rotation(M_PI / 4)));
    // The cosine of a quarter turn is not exactly 0 in floating point, so the check has to
    // tolerate rounding.
    EXPECT_TRUE(pixelExactMap(rotation(-M_PI / 2)));
    EXPECT_TRUE(isReflection(affine(-1, 0, 0, 1, 10, 0)));
    EXPECT_FALSE(isReflection(affine(0, 1, -1, 0, 10, 0)));
}

TEST(FrameBlit, ScaledFrameIsSampledSmoothlyAndFaded) {
    QImage src(4, 4, QImage::Format_ARGB32_Premultiplied);
    src.fill(qRgb(200, 100, 40));
    QImage out = blank(8, 8);
    drawTransformedFrame(out, src, QTransform::fromScale(2, 2), 1.0);
    EXPECT_EQ(out.pixel(3, 3), qRgb(200, 100, 40));
    // The corner pixel must keep the full colour too, not a mix with the black around the frame.
    EXPECT_EQ(out.pixel(7, 7), qRgb(200, 100, 40));

    QImage faded = blank(4, 4);
    drawTransformedFrame(faded, src, QTransform(), 0.5);
    const QRgb p = faded.pixel(1, 1);
    EXPECT_NEAR(qRed(p), 100, 2);
    EXPECT_NEAR(qGreen(p), 50, 2);
    EXPECT_NEAR(qBlue(p), 20, 2);

    QImage untouched = blank(4, 4);
    drawTransformedFrame(untouched, src, QTransform(), 0.0);
    EXPECT_EQ(untouched.pixel(1, 1), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace vf::compose
