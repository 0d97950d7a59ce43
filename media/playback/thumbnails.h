#pragma once
// Stills for screens: a movie's upright first frame, and a strip of thumbnails across a
// movie taken from its key frames on a worker thread.
//
//   QImage first = firstFrameImage(asset);
//   auto request = generateThumbnails(asset, 10, QSize(0, 50), this, [this](const Thumbnail& t) {
//       strip[t.index] = t.image;          // main thread, in order
//   });
//   request->cancel();                     // when the strip goes away early
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QSize>

#include "media/asset.h"
#include "media/media_error.h"
#include "media/time.h"

namespace vf::playback {

// The first frame, upright, at the movie's display size; null (and `error` set) when the
// movie has no picture.
QImage firstFrameImage(const std::shared_ptr<media::Asset>& asset, media::MediaError* error = nullptr);

struct Thumbnail {
    int index = 0;
    media::Time time;  // the time of the key frame shown
    QImage image;      // upright, within the asked size
};

// `count` thumbnails at evenly spaced times from 0 (time i·duration/count), each the key
// frame at or before its time, upright and scaled to fit `maxSize` (a zero width or height
// leaves that side to the aspect ratio). Blocking; stops early when `cancelled` turns true.
std::vector<Thumbnail> keyframeThumbnails(const std::shared_ptr<media::Asset>& asset, int count, QSize maxSize,
                                          const std::atomic<bool>* cancelled = nullptr);

class ThumbnailRequest {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    friend std::shared_ptr<ThumbnailRequest> generateThumbnails(const std::shared_ptr<media::Asset>&, int, QSize, QObject*,
                                                                std::function<void(const Thumbnail&)>,
                                                                std::function<void()>);
    std::atomic<bool> cancelled_{false};
};

// keyframeThumbnails on a worker thread: `each` runs on `context`'s thread for every
// thumbnail in index order as it is ready, then `done` once. Nothing runs after cancel() or
// once `context` is gone.
std::shared_ptr<ThumbnailRequest> generateThumbnails(const std::shared_ptr<media::Asset>& asset, int count, QSize maxSize,
                                                     QObject* context, std::function<void(const Thumbnail&)> each,
                                                     std::function<void()> done = {});

}  // namespace vf::playback
