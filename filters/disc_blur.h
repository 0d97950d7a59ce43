#pragma once
// Disc blur: the mean over a disc of the given radius, in linear light, edges extended.
#include <QImage>

namespace vf::filters {

QImage discBlurFrame(const QImage& frame, int radius);

}  // namespace vf::filters
