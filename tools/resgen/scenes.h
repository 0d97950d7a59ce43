#pragma once
// The painted sunset landscape behind the sample movie, the effect sample picture "model" and
// the home screen's backgrounds.
#include <QImage>
#include <QPainter>
#include <QSizeF>

namespace vf::resgen {

// Paints the lakeside sunset with hot-air balloons at time t seconds (0 ... about 15) into a
// canvas of the given size; landscape and portrait sizes both compose well.
void paintLandscape(QPainter& painter, QSizeF size, double t);

// The landscape framed as an app picture: title card fading at the start of the sample movie.
void paintMovieTitle(QPainter& painter, QSizeF size, double t);

}  // namespace vf::resgen
