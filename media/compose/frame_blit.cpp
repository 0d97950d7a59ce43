#include "media/compose/frame_blit.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/compose/affine.h"

namespace vf::compose {

namespace {

// The smallest corner of the stored rectangle (w x h) under the linear part (a, b, c, d).
QPoint mappedOrigin(int w, int h, int a, int b, int c, int d) {
    int minX = 0, minY = 0;
    for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
        minX = std::min(minX, a * x + c * y);
        minY = std::min(minY, b * x + d * y);
    }
    return {minX, minY};
}

}  // namespace

QImage turnedExactly(const QImage& source, int a, int b, int c, int d) {
    const int w = source.width(), h = source.height();
    const bool swaps = a == 0;
    QImage out(swaps ? h : w, swaps ? w : h, QImage::Format_ARGB32_Premultiplied);
    const QPoint o = mappedOrigin(w, h, a, b, c, d);
    // Output pixel (X, Y) has its centre at (X + o.x + 0.5, Y + o.y + 0.5); the inverse of a
    // signed permutation is its transpose, so the stored pixel is found by whole steps.
    const qsizetype srcStride = source.bytesPerLine() / 4;
    const auto* src = reinterpret_cast<const quint32*>(source.constBits());
    const qsizetype stepPerX = qsizetype(a) + qsizetype(c) * srcStride;
    auto storedIndex = [&](int X, int Y) {
        const double cx = X + o.x() + 0.5, cy = Y + o.y() + 0.5;
        const int sx = int(std::floor(a * cx + b * cy));
        const int sy = int(std::floor(c * cx + d * cy));
        return qsizetype(sy) * srcStride + sx;
    };
    for (int Y = 0; Y < out.height(); ++Y) {
        auto* row = reinterpret_cast<quint32*>(out.scanLine(Y));
        qsizetype i = storedIndex(0, Y);
        for (int X = 0; X < out.width(); ++X, i += stepPerX) row[X] = src[i];
    }
    return out;
}

QRect exactMappedRect(QSize size, const PixelExactMap& m) {
    const QPoint o = mappedOrigin(size.width(), size.height(), m.a, m.b, m.c, m.d);
    const bool swaps = m.a == 0;
    return QRect(m.tx + o.x(), m.ty + o.y(), swaps ? size.height() : size.width(), swaps ? size.width() : size.height());
}

bool copyExactly(QImage& target, const QImage& source, const PixelExactMap& m) {
    const QRect area = exactMappedRect(source.size(), m).intersected(target.rect());
    if (area.isEmpty()) return false;
    const qsizetype srcStride = source.bytesPerLine() / 4;
    const auto* src = reinterpret_cast<const quint32*>(source.constBits());
    // Target pixel (X, Y) shows the stored pixel under its centre; the inverse of a signed
    // permutation is its transpose.
    auto storedIndex = [&](int X, int Y) {
        const double cx = X + 0.5 - m.tx, cy = Y + 0.5 - m.ty;
        const int sx = int(std::floor(m.a * cx + m.b * cy));
        const int sy = int(std::floor(m.c * cx + m.d * cy));
        return qsizetype(sy) * srcStride + sx;
    };
    if (m.a == 1 && m.d == 1) {
        for (int Y = area.top(); Y <= area.bottom(); ++Y) {
            auto* row = reinterpret_cast<quint32*>(target.scanLine(Y)) + area.left();
            std::memcpy(row, src + storedIndex(area.left(), Y), size_t(area.width()) * 4);
        }
    } else {
        // Walk the target in tiles so the turned reads stay in cache.
        constexpr int kTile = 64;
        const qsizetype stepPerX = qsizetype(m.a) + qsizetype(m.c) * srcStride;
        for (int ty = area.top(); ty <= area.bottom(); ty += kTile) {
            const int yEnd = std::min(area.bottom() + 1, ty + kTile);
            for (int tx = area.left(); tx <= area.right(); tx += kTile) {
                const int xEnd = std::min(area.right() + 1, tx + kTile);
                for (int Y = ty; Y < yEnd; ++Y) {
                    auto* row = reinterpret_cast<quint32*>(target.scanLine(Y));
                    qsizetype i = storedIndex(tx, Y);
                    for (int X = tx; X < xEnd; ++X, i += stepPerX) row[X] = src[i];
                }
            }
        }
    }
    return area == target.rect();
}

void drawTransformedFrame(QImage& target, const QImage& source, const QTransform& t, double opacity) {
    if (opacity <= 0.0 || source.isNull()) return;
    const auto exact = pixelExactMap(t);
    if (exact && opacity >= 1.0 && source.format() == QImage::Format_ARGB32_Premultiplied) {
        copyExactly(target, source, *exact);  // video frames are opaque: a copy is the blend
        return;
    }
    QPainter painter(&target);
    painter.setOpacity(std::min(opacity, 1.0));
    if (exact) {
        // With a whole-pixel offset and no scaling QPainter blits without resampling.
        const auto& m = *exact;
        if (m.a == 1 && m.d == 1) {
            painter.drawImage(QPoint(m.tx, m.ty), source);
        } else {
            const QPoint o = mappedOrigin(source.width(), source.height(), m.a, m.b, m.c, m.d);
            painter.drawImage(QPoint(m.tx + o.x(), m.ty + o.y()), turnedExactly(source, m.a, m.b, m.c, m.d));
        }
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(t);
    painter.drawImage(QPoint(0, 0), source);
}

}  // namespace vf::compose
