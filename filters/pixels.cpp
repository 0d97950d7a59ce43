#include "filters/pixels.h"

namespace vf::filters {

QImage toFrameFormat(const QImage& image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage newFrameLike(const QImage& image) {
    return QImage(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
}

}  // namespace vf::filters
