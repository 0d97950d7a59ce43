// The effects on small generated pictures: the colour maths in linear light, blurs at the
// edges, the photo looks' black-and-white promise, and the tables.
#include <gtest/gtest.h>

#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "filters/tests/test_pictures.h"

namespace vf::filters {
namespace {

using test::pattern;
using test::solid;

QImage run(const char* name, const QImage& in) {
    auto f = makeEffectFilter(QLatin1String(name));
    EXPECT_TRUE(f) << name;
    auto out = f->apply(in);
    EXPECT_TRUE(out.hasImage()) << name;
    return out.image;
}

TEST(EffectTables, DisplayAndFilterNamesArePairedByIndex) {
    EXPECT_STREQ(CIFilterNames[4], "CIPhotoEffectNoir");
    EXPECT_STREQ(filterNames[4], "Noir");
    EXPECT_STREQ(CIFilterNames[0], "CISharpenLuminance");
    EXPECT_STREQ(filterNames[20], "NoiseReduction");
    EXPECT_EQ(effectIndex(QStringLiteral("GaussianBlur")), 16);
    EXPECT_EQ(effectIndex(QStringLiteral("CIGaussianBlur")), 16);
    EXPECT_FALSE(effectIndex(QStringLiteral("CIBlur")));
}

TEST(Effects, InvertClampAndPosterizeWorkOnLinearValues) {
    struct Case { const char* name; int in; int expected; };
    const Case cases[] = {
        // 128 decodes to 0.2158; 1 - 0.2158 = 0.7842 encodes to 0.8984 -> 229 (not 127).
        {"CIColorInvert", 128, 229}, {"CIColorInvert", 0, 255}, {"CIColorInvert", 255, 0},
        // Six levels 0, 0.2, ..., 1: 0.2158·5 = 1.08 -> 0.2 -> 124; 200 -> 0.578·5 = 2.89 -> 0.6 -> 203.
        {"CIColorPosterize", 128, 124}, {"CIColorPosterize", 200, 203}, {"CIColorPosterize", 40, 0},
        {"CIColorPosterize", 255, 255},
    };
    for (const auto& c : cases) {
        const QRgb p = run(c.name, solid(2, 2, QColor(c.in, c.in, c.in))).pixel(1, 1);
        EXPECT_EQ(qRed(p), c.expected) << c.name << " " << c.in;
        EXPECT_EQ(qBlue(p), c.expected) << c.name << " " << c.in;
    }
    // Clamping to the full range changes no 8-bit value.
    const QImage in = pattern(64, 48);
    EXPECT_EQ(run("CIColorClamp", in), in);
}

TEST(Effects, SepiaToneMatrixInLinearLight) {
    // (100, 150, 200) decodes to (0.1274, 0.3049, 0.5776); the sepia rows give
    // R = .393·.1274 + .769·.3049 + .189·.5776 = 0.3937 -> 167
    // G = .349·.1274 + .686·.3049 + .168·.5776 = 0.3506 -> 159
    // B = .272·.1274 + .534·.3049 + .131·.5776 = 0.2731 -> 143
    const QRgb p = run("CISepiaTone", solid(2, 2, QColor(100, 150, 200))).pixel(0, 0);
    EXPECT_NEAR(qRed(p), 167, 1);
    EXPECT_NEAR(qGreen(p), 159, 1);
    EXPECT_NEAR(qBlue(p), 143, 1);
}

TEST(Effects, BlackAndWhiteLooksGiveEqualChannels) {
    const QImage in = pattern(50, 40);
    for (const char* name : {"CIPhotoEffectNoir", "CIPhotoEffectTonal", "CIColorMonochrome"}) {
        const QImage out = run(name, in);
        bool grey = true;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                grey = grey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            }
        EXPECT_EQ(grey, std::string(name) != "CIColorMonochrome") << name;
    }
}

TEST(Effects, NoirHasMoreContrastThanTonal) {
    const QImage dark = solid(2, 2, QColor(60, 60, 60));
    const QImage light = solid(2, 2, QColor(200, 200, 200));
    const int noirSpread = qRed(run("CIPhotoEffectNoir", light).pixel(0, 0)) - qRed(run("CIPhotoEffectNoir", dark).pixel(0, 0));
    const int tonalSpread = qRed(run("CIPhotoEffectTonal", light).pixel(0, 0)) - qRed(run("CIPhotoEffectTonal", dark).pixel(0, 0));
    EXPECT_GT(noirSpread, tonalSpread + 20);
}

TEST(Effects, BlursKeepSizeAndDoNotDarkenEdges) {
    const QImage flat = solid(37, 23, QColor(200, 120, 40));
    for (const char* name : {"CIBoxBlur", "CIDiscBlur", "CIGaussianBlur", "CIMotionBlur", "CIMedianFilter",
                             "CINoiseReduction", "CISharpenLuminance"}) {
        const QImage out = run(name, flat);
        ASSERT_EQ(out.size(), flat.size()) << name;
        for (const QPoint p : {QPoint(0, 0), QPoint(36, 22), QPoint(18, 0), QPoint(0, 11), QPoint(18, 11)}) {
            const QRgb c = out.pixel(p);
            EXPECT_NEAR(qRed(c), 200, 1) << name << " at " << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(c), 120, 1) << name;
            EXPECT_NEAR(qBlue(c), 40, 1) << name;
            EXPECT_EQ(qAlpha(c), 255) << name;
        }
    }
}

TEST(Effects, BlursSpreadAPointAndBoxBlurIsExactInLinearLight) {
    // One white pixel in a 21 x 21 box (radius 10) on black: each pixel of the box gets 1/441
    // of linear white, 0.002268, which encodes to 0.0293 -> 7.5 (7 or 8 by 16-bit rounding);
    // an sRGB-space blur would give 255/441 -> 1.
    QImage dot = solid(41, 41, Qt::black);
    dot.setPixel(20, 20, qRgb(255, 255, 255));
    const QImage box = run("CIBoxBlur", dot);
    EXPECT_NEAR(qRed(box.pixel(20, 20)), 7.5, 0.5);
    EXPECT_EQ(box.pixel(10, 30), box.pixel(20, 20));
    EXPECT_EQ(qRed(box.pixel(9, 20)), 0);
    // Motion blur spreads along x only.
    const QImage motion = run("CIMotionBlur", dot);
    EXPECT_GT(qRed(motion.pixel(35, 20)), 0);
    EXPECT_EQ(qRed(motion.pixel(20, 21)), 0);
    // The disc reaches 8 pixels straight out, not the corner of its square.
    const QImage disc = run("CIDiscBlur", dot);
    EXPECT_GT(qRed(disc.pixel(28, 20)), 0);
    EXPECT_EQ(qRed(disc.pixel(27, 27)), 0);
    // The Gaussian is symmetric and falls off.
    const QImage gauss = run("CIGaussianBlur", dot);
    EXPECT_EQ(gauss.pixel(15, 20), gauss.pixel(25, 20));
    EXPECT_GT(qRed(gauss.pixel(20, 20)), qRed(gauss.pixel(35, 20)));
}

TEST(Effects, SharpenLuminanceKeepsChromaAndRaisesEdgeContrast) {
    QImage step = solid(20, 8, QColor(60, 80, 100));
    for (int y = 0; y < 8; ++y)
        for (int x = 10; x < 20; ++x) step.setPixel(x, y, qRgb(160, 180, 200));
    const QImage out = run("CISharpenLuminance", step);
    EXPECT_LT(qGreen(out.pixel(9, 4)), 80);
    EXPECT_GT(qGreen(out.pixel(10, 4)), 180);
    EXPECT_EQ(out.pixel(0, 4), qRgb(60, 80, 100));
}

// A radial mask: the middle keeps its stripes, the corners blur them away.
TEST(Effects, MaskedVariableBlurKeepsTheMiddleSharpAndBlursTowardsTheCorners) {
    QImage stripes(120, 80, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x) stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(230, 230, 230) : qRgb(20, 20, 20));
    auto f = makeEffectFilter(QStringLiteral("MaskedVariableBlur"));
    ASSERT_TRUE(f);
    const auto out = f->apply(stripes);
    ASSERT_TRUE(out.hasImage());
    ASSERT_EQ(out.image.size(), stripes.size());
    // How far neighbouring columns differ around a point: the stripes' contrast left there.
    const auto contrast = [](const QImage& img, int cx, int cy) {
        int most = 0;
        for (int x = cx - 3; x < cx + 3; ++x) most = std::max(most, std::abs(qGreen(img.pixel(x + 1, cy)) - qGreen(img.pixel(x, cy))));
        return most;
    };
    EXPECT_GT(contrast(out.image, 60, 40), 150);  // the middle: sharp
    for (const QPoint corner : {QPoint(5, 4), QPoint(114, 4), QPoint(5, 75), QPoint(114, 75)})
        EXPECT_LT(contrast(out.image, corner.x(), corner.y()), 20) << corner.x() << "," << corner.y();
}

TEST(Effects, ConvertImageToBWAppliesAnyNamedEffect) {
    const QImage in = pattern(30, 20).convertToFormat(QImage::Format_RGB888);
    const auto noir = convertImageToBW(QStringLiteral("CIPhotoEffectNoir"), in);
    ASSERT_TRUE(noir.hasImage());
    EXPECT_EQ(noir.image.size(), in.size());
    EXPECT_EQ(noir.image.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = noir.image.pixel(25, 3);
    EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));

    const auto unknown = convertImageToBW(QStringLiteral("CINoSuchFilter"), in);
    EXPECT_FALSE(unknown.hasImage());
    EXPECT_TRUE(unknown.noOutputReason.contains(QLatin1String("CINoSuchFilter")));
    EXPECT_FALSE(convertImageToBW(QStringLiteral("CIColorInvert"), QImage()).hasImage());
}

TEST(Effects, TranslucentPixelsKeepTheirAlpha) {
    const QImage in = solid(6, 6, QColor(200, 100, 50, 128));
    for (const char* name : {"CIColorInvert", "CIGaussianBlur", "CIPhotoEffectChrome"}) {
        const QImage out = run(name, in);
        EXPECT_NEAR(qAlpha(out.pixel(3, 3)), 128, 1) << name;
    }
    EXPECT_NEAR(qRed(run("CIGaussianBlur", in).pixelColor(3, 3).rgba()), 200, 2);
}

TEST(Effects, ColourEffectsGiveEachPixelItsOwnColourWhateverItsNeighbours) {
    // Rows of opaque pixels are mapped several at a time, single pixels and translucent ones
    // one by one: both must agree. Noise (every channel unrelated) shows a swapped channel,
    // a lane mix-up or a rounding difference; the width leaves a remainder after the runs of 8,
    // and a few translucent pixels split some runs.
    QImage noise(67, 9, QImage::Format_ARGB32_Premultiplied);
    uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255));
        }
    }
    for (int x = 5; x < noise.width(); x += 29) noise.setPixel(x, 4, qPremultiply(qRgba(200, 100, 50, 128)));
    for (const char* name : {"CIPhotoEffectChrome", "CIPhotoEffectFade", "CIPhotoEffectInstant", "CIPhotoEffectNoir",
                             "CIPhotoEffectProcess", "CIPhotoEffectTonal", "CIPhotoEffectTransfer", "CISepiaTone",
                             "CIColorClamp", "CIColorInvert", "CIColorMonochrome", "CIColorPosterize"}) {
        auto f = makeEffectFilter(QLatin1String(name));
        ASSERT_TRUE(f) << name;
        const QImage whole = f->apply(noise).image;
        int mismatches = 0;
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
                one.setPixel(0, 0, noise.pixel(x, y));
                if (f->apply(one).image.pixel(0, 0) != whole.pixel(x, y)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

}  // namespace
}  // namespace vf::filters
