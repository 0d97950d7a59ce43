// The main editor's colour filters on small generated pictures, against hand-computed values.
#include <gtest/gtest.h>

#include "filters/filter.h"
#include "filters/tests/test_pictures.h"

namespace vf::filters {
namespace {

using test::pattern;
using test::solid;

QImage run(int tag, const QImage& in) {
    auto f = makeColourFilter(tag, test::nullCurvesFile());
    EXPECT_TRUE(f) << f.error().toStdString();
    auto out = f->apply(in);
    EXPECT_TRUE(out.hasImage());
    return out.image;
}

TEST(ColourFilters, GreyscaleGivesEqualChannelsWithTheLuminance) {
    const QImage out = run(1000, pattern(40, 30));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
    // 0.2125·100 + 0.7154·150 + 0.0721·200 = 21.25 + 107.31 + 14.42 = 142.98
    EXPECT_EQ(qRed(run(1000, solid(2, 2, QColor(100, 150, 200))).pixel(0, 0)), 143);
}

TEST(ColourFilters, SepiaMatrixMatchesHandComputedValues) {
    // R = .3588·100 + .7044·150 + .1368·200 = 168.90; G = 140.75; B = 112.60
    const QRgb p = run(1002, solid(3, 3, QColor(100, 150, 200))).pixel(1, 1);
    EXPECT_EQ(qRed(p), 169);
    EXPECT_EQ(qGreen(p), 141);
    EXPECT_EQ(qBlue(p), 113);
    EXPECT_EQ(qAlpha(p), 255);
}

TEST(ColourFilters, HueRotationBy90DegreesTurnsRedToGreen) {
    // Red in YIQ: Y .299, I .595716, Q .211456. Turned by 90°: I' = Q, Q' = -I. Back:
    // R = .299 + .9563·.211456 - .6210·.595716 = .1313 -> 33
    // G = .299 - .2721·.211456 + .6474·.595716 = .6271 -> 160
    // B = .299 - 1.1070·.211456 - 1.7046·.595716 < 0 -> 0
    const QRgb p = run(1005, solid(2, 2, QColor(255, 0, 0))).pixel(0, 0);
    EXPECT_EQ(qRed(p), 33);
    EXPECT_EQ(qGreen(p), 160);
    EXPECT_EQ(qBlue(p), 0);
    // Grey has no chroma: unchanged.
    EXPECT_EQ(run(1005, solid(2, 2, QColor(90, 90, 90))).pixel(0, 0), qRgb(90, 90, 90));
}

TEST(ColourFilters, MonochromeTintAndFalseColourFollowLuminance) {
    // White: L = 1 -> overlay 1 - 2·0·(1 - C) = 1 for every channel.
    EXPECT_EQ(run(1001, solid(2, 2, Qt::white)).pixel(0, 0), qRgb(255, 255, 255));
    // Black -> overlay 0; mid grey 0.2 (51): 2·0.2·(0.45, 0.1, 0.6) = (0.18, 0.04, 0.24)
    EXPECT_EQ(run(1001, solid(2, 2, QColor(51, 51, 51))).pixel(0, 0), qRgb(46, 10, 61));
    // False colour: black -> first colour (0, 0, 0.5), white -> second (1, 0, 0).
    EXPECT_EQ(run(1014, solid(2, 2, Qt::black)).pixel(0, 0), qRgb(0, 0, 128));
    EXPECT_EQ(run(1014, solid(2, 2, Qt::white)).pixel(0, 0), qRgb(255, 0, 0));
}

TEST(ColourFilters, DilationAndErosionOfOneBrightPixel) {
    QImage in = solid(9, 9, Qt::black);
    in.setPixel(4, 4, qRgb(255, 10, 20));
    const QImage dilated = run(1015, in);
    const QImage eroded = run(1016, in);
    const QImage colourEroded = run(1004, in);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool near = std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1;
            EXPECT_EQ(dilated.pixel(x, y), near ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << x << "," << y;
            EXPECT_EQ(eroded.pixel(x, y), qRgb(0, 0, 0));
            EXPECT_EQ(colourEroded.pixel(x, y), qRgb(0, 0, 0));
        }
    // Colour erosion keeps each channel's own minimum: one dark pixel on a colour darkens its square.
    QImage light = solid(7, 7, QColor(200, 150, 100));
    light.setPixel(0, 0, qRgb(10, 250, 20));
    const QImage e = run(1004, light);
    EXPECT_EQ(e.pixel(1, 1), qRgb(10, 150, 20));
    EXPECT_EQ(e.pixel(2, 2), qRgb(200, 150, 100));
}

TEST(ColourFilters, ToonQuantisesFlatAreasAndBlackensEdges) {
    // floor(100/255·10 + 0.5)/10 = 0.4 -> 102
    QImage in = solid(12, 6, QColor(100, 100, 100));
    for (int y = 0; y < 6; ++y)
        for (int x = 6; x < 12; ++x) in.setPixel(x, y, qRgb(250, 250, 250));
    const QImage out = run(1003, in);
    EXPECT_EQ(out.pixel(1, 3), qRgb(102, 102, 102));
    EXPECT_EQ(out.pixel(10, 3), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 3), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(6, 3), qRgb(0, 0, 0));
}

TEST(ColourFilters, EmbossAndTwoPassGaussianKeepFlatAreas) {
    // Both kernels sum to one: a flat picture, edges included, stays as it is.
    const QImage flat = solid(16, 10, QColor(120, 60, 200));
    for (int tag : {1006, 1007}) EXPECT_EQ(run(tag, flat), flat) << tag;
    // A lone bright pixel spreads by the normalised weights: centre 0.20416² · 255 ≈ 10.6.
    QImage dot = solid(11, 11, Qt::black);
    dot.setPixel(5, 5, qRgb(255, 255, 255));
    const QImage g = run(1006, dot);
    EXPECT_NEAR(qRed(g.pixel(5, 5)), 11, 1);
    EXPECT_EQ(qRed(g.pixel(0, 0)), 0);
}

TEST(ColourFilters, StretchMagnifiesTheCentreAndKeepsTheEdges) {
    // Red counts the columns, green the rows. Near the centre each axis is magnified twice;
    // from a quarter of the way out (|2p - 1| >= 0.5) positions are unchanged.
    QImage ramp(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x) ramp.setPixel(x, y, qRgb(x, 2 * y, 0));
    const QImage out = run(1013, ramp);
    for (int y : {0, 10, 99}) {
        EXPECT_EQ(out.pixel(0, y), ramp.pixel(0, y));
        EXPECT_EQ(out.pixel(199, y), ramp.pixel(199, y));
        EXPECT_EQ(qRed(out.pixel(40, y)), 40);
    }
    // Column 90 (u = 0.4525) samples u = 0.5 - (0.5 - u) / 2 = 0.47625, column 94.75; row 45
    // (v = 0.455) samples v = 0.4775, row 47.25.
    EXPECT_NEAR(qRed(out.pixel(90, 45)), 95, 1);
    EXPECT_NEAR(qGreen(out.pixel(90, 45)), 2 * 47.25, 1);
}

TEST(ColourFilters, PinchFollowsTheFrameSizeFromFrameToFrame) {
    // One filter over frames of changing sizes gives what a new filter gives each time (its
    // source positions are kept per frame size), and it does move the picture.
    auto pinch = makeColourFilter(1012);
    ASSERT_TRUE(pinch);
    const QImage wide = pattern(64, 36), tall = pattern(36, 64);
    for (const QImage* in : {&wide, &tall, &wide, &tall}) {
        const QImage out = pinch->apply(*in).image;
        EXPECT_EQ(out, run(1012, *in)) << in->width() << "x" << in->height();
        EXPECT_NE(out, in->convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(ColourFilters, UnknownTagsAndMissingCurvesAreErrors) {
    for (int tag : {999, 1017, -1}) {
        auto f = makeColourFilter(tag);
        ASSERT_FALSE(f);
        EXPECT_TRUE(f.error().contains(QString::number(tag)));
    }
    auto curve = makeColourFilter(1010);
    ASSERT_FALSE(curve);
    EXPECT_TRUE(curve.error().contains(QLatin1String("yellow-red.acv")));
}

}  // namespace
}  // namespace vf::filters
