#include "media/orientation.h"

#include <cmath>

namespace vf::media {

uint8_t videoOrientationCode(QSize naturalSize, const AffineTransform& t) {
    const double w = naturalSize.width(), h = naturalSize.height();
    if (t.tx == w && t.ty == h) return kOrientationHalf;
    if (t.tx == 0 && t.ty == 0) return kOrientationUp;
    if (t.tx == 0 && t.ty == w) return kOrientationQuarterOther;
    return kOrientationQuarterTall;
}

bool isQuarterTurned(const AffineTransform& t) {
    return t.a == 0 && t.d == 0 && ((t.b == 1 && t.c == -1) || (t.b == -1 && t.c == 1));
}

QSize displaySize(QSize naturalSize, const AffineTransform& t) {
    const QRectF r = AffineTransform{t.a, t.b, t.c, t.d, 0, 0}.mapRect(QRectF(QPointF(0, 0), QSizeF(naturalSize)));
    return QSize(int(std::lround(r.width())), int(std::lround(r.height())));
}

}  // namespace vf::media
