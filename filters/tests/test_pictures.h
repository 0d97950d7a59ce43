#pragma once
// Small generated pictures and curves files for the filter tests.
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <vector>

#include "filters/tone_curve.h"

namespace vf::filters::test {

inline QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// A picture with variety: horizontal and vertical ramps in different channels and a bright box.
inline QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool box = x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
            img.setPixel(x, y, box ? qRgb(250, 240, 230) : qRgb(255 * x / std::max(1, w - 1), 255 * y / std::max(1, h - 1), 90));
        }
    }
    return img;
}

inline QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y); }

// A curves file in the version-4 layout: count, then per curve its points as (output, input).
inline QByteArray curvesFileV4(const std::vector<Curve>& curves) {
    QByteArray out;
    auto put = [&out](int v) {
        out.append(static_cast<char>((v >> 8) & 0xFF));
        out.append(static_cast<char>(v & 0xFF));
    };
    put(4);
    put(static_cast<int>(curves.size()));
    for (const auto& c : curves) {
        put(static_cast<int>(c.size()));
        for (const auto& p : c) {
            put(static_cast<int>(p.output));
            put(static_cast<int>(p.input));
        }
    }
    return out;
}

// A null tone curve file (four identity curves).
inline QByteArray nullCurvesFile() { return curvesFileV4({nullCurve(), nullCurve(), nullCurve(), nullCurve()}); }

}  // namespace vf::filters::test
