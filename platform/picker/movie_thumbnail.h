#pragma once
// Thumbnails of library movies. A frame grabber may be installed (the app installs the media
// layer's); without one, or when it finds no picture, a drawn placeholder stands in.
#include <QImage>
#include <QSize>

#include <filesystem>
#include <functional>

namespace vf::platform {

using MovieFrameGrabber = std::function<QImage(const std::filesystem::path& movie, QSize maximumSize)>;

// Installs the grabber used by movieThumbnail (called on worker threads). Empty: placeholders only.
void setMovieFrameGrabber(MovieFrameGrabber grabber);

// A picture of `movie` no larger than `size`; never null.
QImage movieThumbnail(const std::filesystem::path& movie, QSize size);

// The stand-in picture for a movie without a thumbnail.
QImage placeholderThumbnail(QSize size);

}  // namespace vf::platform
