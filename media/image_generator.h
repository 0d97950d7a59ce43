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

    // The picture shown at `time` (clamped to the track), as ARGB32 premultiplied. A null
    // image and `error` set when there is no picture to give. `actualTime`, when given,
    // receives the time the still was taken at.
    QImage copyImageAtTime(const Time& time, Time* actualTime, MediaError* error) const;

private:
    std::shared_ptr<Asset> asset_;
    bool appliesTransform_ = false;
};

}  // namespace vf::media
