// The curves file reader (Photoshop .acv): the curves, the tone curve made of them, and a picture through it.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>

#include "filters/tone_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto curves = vf::filters::parseCurvesFile(bytes);
    if (curves) {
        for (const auto& curve : *curves) (void)vf::filters::evaluateCurve(curve);
    }
    const auto tone = vf::filters::ToneCurve::fromCurvesFile(bytes);
    if (tone) {
        QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 32, y * 32, (x + y) * 16));
        (void)tone->apply(picture);
    }
    return 0;
}
