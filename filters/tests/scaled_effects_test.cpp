// Effects for a shrunk picture (the live preview draws at the size of its view): filtering the
// shrunk picture with the effect made for that scale must look like shrinking the filtered
// full-size picture, which is what a render writes and the screen then shows smaller.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "filters/effect_tables.h"
#include "filters/filter.h"

namespace vf::filters {
namespace {

// Detail at several sizes: fine and coarse stripes, a bright disc, a dark square and colour
// ramps, so blurs, sharpening and rank filters all change it visibly.
QImage detailedPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(255 * x / (w - 1), 255 * y / (h - 1), ((x / 24 + y / 24) % 2) ? 200 : 40));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) p.fillRect(QRectF(w * 0.05 + i * 20.0, h * 0.1, 8.0, h * 0.3), Qt::white);
    p.setBrush(QColor(250, 245, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.7, h * 0.35), h * 0.18, h * 0.18);
    p.fillRect(QRectF(w * 0.3, h * 0.6, w * 0.25, h * 0.25), QColor(20, 20, 30));
    return img;
}

QImage shrink(const QImage& img, double scale) {
    return img.scaled(int(std::lround(img.width() * scale)), int(std::lround(img.height() * scale)),
                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

double psnr(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) sum += double(d) * d;
            n += 3;
        }
    }
    const double mse = sum / double(n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

QImage apply(const QString& name, double scale, const QImage& in) {
    auto f = makeEffectFilter(name, scale);
    EXPECT_TRUE(f) << name.toStdString();
    if (!f) return in;
    auto out = f->apply(in);
    return out.hasImage() ? out.image : in;  // the masked blur gives none: the picture is shown
}

TEST(ScaledEffects, ShrunkPreviewMatchesTheShrunkFullSizeResultForEveryEffect) {
    const QImage full = detailedPicture(640, 360);
    for (double scale : {0.5, 0.3}) {
        const QImage small = shrink(full, scale);
        for (int i = 0; i < kEffectCount; ++i) {
            const QString name = QLatin1String(CIFilterNames[static_cast<size_t>(i)]);
            const QImage rendered = shrink(apply(name, 1.0, full), scale);
            const QImage preview = apply(name, scale, small);
            ASSERT_EQ(preview.size(), small.size()) << name.toStdString();
            const double db = psnr(preview, rendered);
            // VF_PRINT_PSNR=1 prints the table.
            if (std::getenv("VF_PRINT_PSNR")) std::printf("%-22s %.2f  %.1f dB\n", qPrintable(name), scale, db);
            // The floor is the shrink itself: it averages encoded values, the effects work in
            // linear light, so even a pure colour change differs a little on fine detail.
            EXPECT_GT(db, 27.0) << name.toStdString() << " at scale " << scale;
        }
    }
}

TEST(ScaledEffects, UnscaledRadiiOnAShrunkPictureWouldNotMatch) {
    // The same preview with the full-size settings blurs far too much (or lights the wrong
    // place): scaling the settings is what makes the preview faithful.
    const QImage full = detailedPicture(640, 360);
    const double scale = 0.3;
    const QImage small = shrink(full, scale);
    for (const char* name : {"CIBoxBlur", "CIDiscBlur", "CIGaussianBlur", "CIMotionBlur", "CISpotLight"}) {
        const QImage rendered = shrink(apply(QLatin1String(name), 1.0, full), scale);
        const double scaled = psnr(apply(QLatin1String(name), scale, small), rendered);
        const double unscaled = psnr(apply(QLatin1String(name), 1.0, small), rendered);
        EXPECT_GT(scaled, unscaled + 5.0) << name;
    }
}

TEST(ScaledEffects, ScaleOneIsTheEffectItselfAndBadScalesAreRefused) {
    const QImage full = detailedPicture(160, 90);
    for (const char* name : {"CIGaussianBlur", "CISharpenLuminance", "CIMedianFilter", "CISpotLight"}) {
        auto plain = makeEffectFilter(QLatin1String(name));
        ASSERT_TRUE(plain);
        EXPECT_EQ(apply(QLatin1String(name), 1.0, full), plain->apply(full).image) << name;
    }
    for (double bad : {0.0, -0.5, 1.5, std::nan("")}) EXPECT_FALSE(makeEffectFilter(QStringLiteral("CIBoxBlur"), bad));
}

}  // namespace
}  // namespace vf::filters
