/*
 * Brings pictures into premultiplied 32-bit ARGB, converting only when the format differs, and
 * takes same-sized output frames from the buffer pool.
 */
#include "filters/pixels.h"

#include "filters/buffer_pool.h"

namespace vf::filters {

QImage toFrameFormat(const QImage& image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage newFrameLike(const QImage& image) { return newPooledFrame(image.width(), image.height()); }

}  // namespace vf::filters
