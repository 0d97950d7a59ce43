#pragma once
// Stills from a movie's first video track.
//
//   ImageGenerator generator(asset);
//   generator.setAppliesPreferredTrackTransform(true);
//   QImage first = generator.copyImageAtTime(Time::zero(), nullptr, &error);
#include <memory>

#include <QImage>

#include "media/asset.h"
#include "media/media_error.h"
#include "media/time.h"

namespace vf::media {

class ImageGenerator {
public:
    explicit ImageGenerator(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

    // When set, stills come upright (the track's preferred transform applied), at the
    // display size; otherwise in stored orientation at the natural size.
    void setAppliesPreferredTrackTransform(bool on) { appliesTransform_ = on; }
    bool appliesPreferredTrackTransform() const { return appliesTransform_; }

    // When not empty, stills are made no larger than this (aspect kept): the picture is
    // scaled while it is converted, so a big frame never exists at full size. A side of 0
    // leaves that side free.
    void setMaximumSize(QSize size) { maximumSize_ = size; }
    QSize maximumSize() const { return maximumSize_; }

    // The picture shown at `time` (clamped to the track), as ARGB32 premultiplied. A null
    // image and `error` set when there is no picture to give. `actualTime`, when given,
    // receives the time the still was taken at.
    QImage copyImageAtTime(const Time& time, Time* actualTime, MediaError* error) const;

private:
    std::shared_ptr<Asset> asset_;
    bool appliesTransform_ = false;
    QSize maximumSize_;
};

// The first frame, upright, filling exactly `size` (scaled to cover it, the overflow cut off
// evenly on both sides), as a gallery cell shows it; never larger than `size`. Null (and
// `error` set) when the movie has no picture.
QImage coverThumbnail(const std::shared_ptr<Asset>& asset, QSize size, MediaError* error = nullptr);

}  // namespace vf::media
