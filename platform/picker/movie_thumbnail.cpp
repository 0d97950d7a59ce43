/*
 * Picks the still picture shown for a movie. movieThumbnail asks the installed grabber first and
 * falls back to placeholderThumbnail when none is installed or its frame is null. The grabber is
 * one process-wide slot behind a mutex, because it is replaced on one thread and read on workers.
 */
#include "platform/picker/movie_thumbnail.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace vf::platform {
namespace {

std::mutex& grabberMutex() {
    static std::mutex m;
    return m;
}

MovieFrameGrabber& grabber() {
    static MovieFrameGrabber g;
    return g;
}

}  // namespace

void setMovieFrameGrabber(MovieFrameGrabber g) {
    std::lock_guard lock(grabberMutex());
    grabber() = std::move(g);
}

QImage movieThumbnail(const std::filesystem::path& movie, QSize size) {
    MovieFrameGrabber g;
    {
        // The lock covers the copy alone; the slow grab runs on the copy, so workers don't wait
        // for each other and a replacement doesn't disturb a grab under way.
        std::lock_guard lock(grabberMutex());
        g = grabber();
    }
    if (g) {
        QImage frame = g(movie, size);
        // Whatever the grabber gave, a cell never gets more than it asked for.
        if (!frame.isNull() && (frame.width() > size.width() || frame.height() > size.height()) && !size.isEmpty())
            frame = frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!frame.isNull()) return frame;
    }
    return placeholderThumbnail(size);
}

QImage placeholderThumbnail(QSize size) {
    // A 0x0 request becomes 1x1, as a painter can't draw on a null image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, image.height());
    shade.setColorAt(0, QColor(72, 72, 84));
    shade.setColorAt(1, QColor(38, 38, 46));
    p.fillRect(image.rect(), shade);
    // A play mark in a soft circle.
    const qreal r = qMin(image.width(), image.height()) * 0.18;
    const QPointF c(image.width() / 2.0, image.height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawEllipse(c, r * 1.5, r * 1.5);
    QPainterPath play;
    // At 100x100, r is 18: circle radius 27, triangle from x 41.9 to 63.5.
    play.moveTo(c.x() - r * 0.45, c.y() - r * 0.7);
    play.lineTo(c.x() + r * 0.75, c.y());
    play.lineTo(c.x() - r * 0.45, c.y() + r * 0.7);
    play.closeSubpath();
    p.fillPath(play, QColor(255, 255, 255, 220));
    return image;
}

}  // namespace vf::platform
