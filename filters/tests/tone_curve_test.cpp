/*
 * Checks tone curves from file bytes to pixels without touching the disk. The helper curvesFileV4
 * builds the bytes in memory, parseCurvesFile turns them into point lists in the order composite,
 * red, green, blue, and evaluateCurve turns one list into a value for each input. Curves built by
 * ToneCurve::fromCurvesFile are read back through map, one channel value at a time, and through
 * apply, a whole image. The constant curves are shared by several tests, so changing a point means
 * recomputing the expected numbers.
 */
#include <gtest/gtest.h>

#include "filters/filter.h"
#include "filters/tone_curve.h"
#include "filters/tests/test_pictures.h"

namespace vf::filters {
namespace {

using test::curvesFileV4;

// The public asymmetric example: composite, red, green, blue as (input -> output).
const Curve kComposite{{0, 0}, {13, 13}, {180, 177}, {209, 199}, {255, 255}};
// The channel curves differ from one another so that a swapped channel shows: grey 51 ends as 76,
// 57 and 60.
const Curve kRed{{0, 0}, {51, 73}, {106, 144}, {160, 178}, {199, 218}, {239, 242}, {255, 255}};
const Curve kGreen{{0, 0}, {110, 123}, {167, 190}, {255, 255}};
const Curve kBlue{{0, 0}, {24, 32}, {62, 68}, {136, 150}, {214, 225}, {255, 255}};

TEST(ToneCurve, SplineMatchesNaturalCubicSplineValues) {
    // Reference values from an exact rational natural-spline solver, written independently.
    struct Case { const Curve* curve; int input; double expected; };
    const Case cases[] = {
        {&kRed, 20, 28.2555004}, {&kRed, 51, 73.0}, {&kRed, 80, 114.8115877}, {&kRed, 130, 159.3276348},
        {&kRed, 250, 250.6802652}, {&kGreen, 51, 55.0747345}, {&kGreen, 200, 219.0744023},
        {&kBlue, 80, 86.0434097}, {&kBlue, 200, 213.4619006}, {&kComposite, 130, 134.5927851},
        {&kComposite, 200, 191.4163292},
    };
    for (const auto& c : cases) {
        // Values are compared before any rounding. An input that is itself a point, such as red
        // 51, must return that point's own output, 73.
        EXPECT_NEAR(evaluateCurve(*c.curve)[static_cast<size_t>(c.input)], c.expected, 1e-6) << "input " << c.input;
    }
}

TEST(ToneCurve, ChannelCurveThenCompositeOnTheAsymmetricExample) {
    auto curve = ToneCurve::fromCurvesFile(curvesFileV4({kComposite, kRed, kGreen, kBlue}));
    ASSERT_TRUE(curve) << curve.error().toStdString();
    // out = round(composite(trunc(channel(v)))), computed independently.
    struct Case { int input, red, green, blue; };
    // Red 80 shows why the truncation matters: its channel curve gives 114.81, cut to 114, where
    // the composite gives 118.93 and so 119. Rounding to 115 first would end at 120.
    const Case cases[] = {{20, 28, 21, 27}, {51, 76, 57, 60}, {80, 119, 91, 90},
                          {130, 161, 150, 147}, {200, 208, 209, 203}, {250, 248, 251, 250}};
    for (const auto& c : cases) {
        const QImage px = test::solid(1, 1, QColor(c.input, c.input, c.input));
        const QRgb out = curve->apply(px).pixel(0, 0);
        EXPECT_EQ(qRed(out), c.red) << c.input;
        EXPECT_EQ(qGreen(out), c.green) << c.input;
        EXPECT_EQ(qBlue(out), c.blue) << c.input;
        EXPECT_EQ(qAlpha(out), 255);
    }
}

TEST(ToneCurve, ChannelCurveComesBeforeComposite) {
    // red 100 -> 200, then composite 200 -> 50. The other order would give composite(100) first.
    const Curve red{{0, 0}, {100, 200}, {255, 255}};
    const Curve composite{{0, 0}, {200, 50}, {255, 255}};
    auto curve = ToneCurve::fromCurvesFile(curvesFileV4({composite, red, nullCurve(), nullCurve()}));
    ASSERT_TRUE(curve);
    // Both steps land on curve points, so 50 does not depend on how the spline runs between them.
    EXPECT_EQ(curve->map(0, 100), 50);
    // Green has a null curve: it only sees the composite, which keeps its points.
    EXPECT_EQ(curve->map(1, 200), 50);
    EXPECT_EQ(curve->map(1, 0), 0);
}

TEST(ToneCurve, EveryValueOfAWideFrameGoesThroughItsChannelTable) {
    // 256 pixels a row (whole 16-pixel blocks and a ragged tail of 3), each channel taking every
    // value in a different order; the second row is translucent and goes through straight colour.
    auto curve = ToneCurve::fromCurvesFile(curvesFileV4({kComposite, kRed, kGreen, kBlue}));
    ASSERT_TRUE(curve);
    QImage in(259, 2, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < in.width(); ++x) {
        const int v = x % 256;
        // Seven shares no factor with 256, so blue still visits each value once while v runs from
        // 0 to 255.
        in.setPixel(x, 0, qRgb(v, 255 - v, (v * 7) % 256));
    }
    // setPixelColor takes straight colour and premultiplies it for this format, while setPixel
    // stores the bits as given, which suits only the opaque first row. Alternating alpha mixes
    // both kinds of pixel within each block.
    for (int x = 0; x < in.width(); ++x) in.setPixelColor(x, 1, QColor(200, 100, 40, x % 2 ? 255 : 128));
    const QImage out = curve->apply(in);
    for (int x = 0; x < in.width(); ++x) {
        const int v = x % 256;
        const QRgb px = out.pixel(x, 0);
        ASSERT_EQ(qRed(px), curve->map(0, static_cast<uint8_t>(v))) << x;
        ASSERT_EQ(qGreen(px), curve->map(1, static_cast<uint8_t>(255 - v))) << x;
        ASSERT_EQ(qBlue(px), curve->map(2, static_cast<uint8_t>((v * 7) % 256))) << x;
        ASSERT_EQ(qAlpha(px), 255) << x;
    }
    // Straight (200, 100, 40) at half alpha comes back as about the same straight colour.
    const QRgb half = out.pixel(0, 1);
    EXPECT_NEAR(qRed(half), curve->map(0, 200), 1);
    EXPECT_NEAR(qGreen(half), curve->map(1, 100), 1);
    EXPECT_NEAR(qBlue(half), curve->map(2, 40), 1);
    // Pixel 1 is opaque, so premultiplying loses nothing and the match must be exact.
    EXPECT_EQ(out.pixel(1, 1), qRgb(curve->map(0, 200), curve->map(1, 100), curve->map(2, 40)));
}

TEST(ToneCurve, NullCurvesChangeNothing) {
    auto curve = ToneCurve::fromCurvesFile(test::nullCurvesFile());
    ASSERT_TRUE(curve);
    // The identity has to be exact because the channel step truncates: 99.999 would drop to 99.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(curve->map(c, static_cast<uint8_t>(v)), v);
    const QImage in = test::pattern(31, 17);
    const QImage out = curve->apply(in);
    EXPECT_EQ(out, in.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ToneCurve, InputsOutsideThePointsMapToBlackAndWhite) {
    const auto values = evaluateCurve({{30, 40}, {200, 180}});
    EXPECT_EQ(values[0], 0);
    // The value jumps from 0 to 40 at the first point; the spline is not extended beyond its ends.
    EXPECT_EQ(values[29], 0);
    EXPECT_EQ(values[30], 40);
    EXPECT_EQ(values[200], 180);
    EXPECT_EQ(values[201], 255);
}

TEST(ToneCurve, PointsInAnyOrderAreSorted) {
    EXPECT_EQ(evaluateCurve({{255, 255}, {51, 73}, {0, 0}, {106, 144}, {239, 242}, {160, 178}, {199, 218}}),
              evaluateCurve(kRed));
}

TEST(CurvesFile, VersionOneBitMapLayoutReadsLikeVersionFour) {
    QByteArray v1 = curvesFileV4({kComposite, kRed, kGreen, kBlue});
    // Both header fields are two bytes, high byte first, so indexes 1 and 3 are their low bytes.
    // The curve data stays untouched.
    v1[1] = 1;     // version 1
    v1[3] = 0x0F;  // bit map: composite, red, green, blue present
    auto a = parseCurvesFile(v1);
    ASSERT_TRUE(a) << a.error().toStdString();
    ASSERT_EQ(a->size(), 4u);
    EXPECT_EQ((*a)[1].size(), kRed.size());
    // The file stores output before input, so a reader that mixed them up would give 73 here.
    EXPECT_EQ((*a)[1][1].input, 51);
    EXPECT_EQ((*a)[1][1].output, 73);
}

TEST(CurvesFile, BadFilesAreRejectedWithAReason) {
    const QByteArray good = curvesFileV4({kComposite, kRed, kGreen, kBlue});
    QByteArray wrongVersion = good;
    wrongVersion[1] = 2;
    QByteArray missingChannel = good;
    missingChannel[1] = 1;
    // Clears only the blue bit; the bytes of all four curves still follow.
    missingChannel[3] = 0x07;
    struct Case { const char* what; QByteArray bytes; const char* mentions; };
    // The good file has 100 bytes. Dropping 3 leaves one byte of blue's last point, while keeping
    // 4 + 2 + 4 * 5 = 26 stops right before red's point count.
    const Case cases[] = {
        {"empty", QByteArray(), "cut short"},
        {"cut short in a curve", good.left(good.size() - 3), "cut short"},
        {"cut short between curves", good.left(4 + 2 + 4 * static_cast<int>(kComposite.size())), "cut short"},
        {"three curves", curvesFileV4({kComposite, kRed, kGreen}), "four"},
        {"version 2", wrongVersion, "version"},
        {"version 1 without blue", missingChannel, "lacks"},
        {"a one-point curve", curvesFileV4({{{0, 0}}, kRed, kGreen, kBlue}), "points"},
    };
    for (const auto& c : cases) {
        auto parsed = parseCurvesFile(c.bytes);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_TRUE(parsed.error().contains(QLatin1String(c.mentions))) << c.what << ": " << parsed.error().toStdString();
        EXPECT_FALSE(makeColourFilter(1009, c.bytes)) << c.what;
    }
}

}  // namespace
}  // namespace vf::filters
