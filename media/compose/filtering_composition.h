#pragma once
// A video composition that hands every upright frame of an asset's video to a callback and
// shows what it gives back: the per-frame filter hook of the effect renders and previews.
//
//   auto vc = FilteringComposition::videoCompositionWithAsset(asset, [](FilterRequest& r) {
//       r.finishWithImage(invert(r.sourceImage()));
//   });
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>

#include "media/asset.h"
#include "media/video_compositing.h"

namespace vf::compose {

class FilterRequest {
public:
    FilterRequest(QImage source, media::Time time) : source_(std::move(source)), time_(time) {}

    // The upright frame; its rectangle (0, 0, width, height) is the frame's extent.
    const QImage& sourceImage() const { return source_; }
    media::Time compositionTime() const { return time_; }

    // The frame clamped to its extent: its edge pixels repeated `margin` pixels outward on
    // every side, so a filter that reads neighbours sees no dark border. The extent sits at
    // (margin, margin) in the result.
    QImage sourceClampedToExtent(int margin) const;

    // The filtered picture. The part of it at (extentOrigin, source size) becomes the output
    // frame (pass `margin, margin` for a picture made from sourceClampedToExtent(margin)).
    void finishWithImage(QImage image, QPoint extentOrigin = QPoint(0, 0));

    bool isFinished() const { return finished_; }
    // The output frame: the finished picture cut to the extent, or the unfiltered frame when
    // the handler gave nothing.
    QImage takeOutput();

private:
    QImage source_;
    media::Time time_;
    QImage result_;
    QPoint resultOrigin_;
    bool finished_ = false;
};

using FilterHandler = std::function<void(FilterRequest&)>;

class FilteringComposition : public media::VideoCompositing {
public:
    // Renders at the asset's first video track's upright size, one frame per the track's
    // nominal frame duration (30 frames a second when the file does not say).
    static std::shared_ptr<FilteringComposition> videoCompositionWithAsset(const std::shared_ptr<media::Asset>& asset,
                                                                           FilterHandler handler);

    // For a handler that changes each pixel on its own: the same change as a row map (see
    // media::PixelMapPlan). Upright frames then go through it a few rows at a time on their
    // way to the encoder instead of through the handler.
    void setPixelMap(std::function<void(const uint8_t* in, uint8_t* out, int width)> mapRow) {
        mapRow_ = std::move(mapRow);
    }

    QSize renderSize() const override { return renderSize_; }
    media::Time frameDuration() const override { return frameDuration_; }
    std::vector<int> requiredTrackIDs(media::Time t) const override;
    QImage compose(media::Time t, const std::vector<media::SourceFrame>& frames) override;
    std::optional<media::PixelMapPlan> pixelMapPlan(media::Time t) const override;

private:
    int trackID_ = 0;
    QTransform upright_;
    QSize renderSize_;
    media::Time frameDuration_ = media::Time::make(1, 30);
    FilterHandler handler_;
    std::function<void(const uint8_t*, uint8_t*, int)> mapRow_;
};

}  // namespace vf::compose
