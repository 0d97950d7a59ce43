#pragma once
// 3 x 3 rank filters on 8-bit frames, edges extended. Median, minimum and maximum commute with
// any increasing transfer curve, so they give the same result in linear light and on the
// encoded values: they work on bytes directly.
#include <QImage>

namespace vf::filters {

QImage median3x3(const QImage& frame);                // per channel, alpha included
QImage minimum3x3(const QImage& frame);               // per channel, alpha included (colour erosion)
QImage redRankToGrey3x3(const QImage& frame, bool maximum);  // max / min of red -> (m, m, m, 255)

}  // namespace vf::filters
