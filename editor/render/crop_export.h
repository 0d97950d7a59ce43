#pragma once
// The crop export of the Ratio tool: renders a movie whose picture is exactly a rectangle of
// the source's upright picture, at the rectangle's size, as a QuickTime movie.
#include <QRectF>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "media/asset.h"
#include "media/export_session.h"
#include "media/media_error.h"
#include "media/render_runner.h"
#include "media/time.h"

namespace vf::compose {
class VideoComposition;
}

namespace vf::editor {

// Runs on the Qt main thread: (success, the export's error when it failed, the output URL
// when it succeeded).
using CropCompletion = std::function<void(bool success, std::optional<media::MediaError> error, QUrl outputURL)>;

// Crops `asset`'s first video track to `rect` (upright display pixels) over `timeRange` and
// writes `outputURL` as a QuickTime movie, through the app's render runner. A file already at
// `outputURL` is replaced only when the render completes: a failed or cancelled crop leaves it
// as it was. The source may be that very file. The render uses `exporter`'s preset when one is
// given, HighestQuality otherwise. Starts only when `outputURL` is set, and returns the render
// job (to follow or cancel it), or null when nothing was started.
std::shared_ptr<media::RenderJob> applyCropToVideoWithAsset(const std::shared_ptr<media::Asset>& asset,
                                                            const QRectF& rect, const media::TimeRange& timeRange,
                                                            const QUrl& outputURL,
                                                            const std::shared_ptr<media::ExportSession>& exporter,
                                                            CropCompletion completion);

// The crop's video composition: one instruction over `timeRange` that places the first video
// track with cropTransform() in a frame of the rectangle's (rounded) size, 30 frames a second.
// Null when the asset has no picture or the rectangle is empty.
std::shared_ptr<compose::VideoComposition> cropVideoComposition(const media::Asset& asset, const QRectF& rect,
                                                                const media::TimeRange& timeRange);

// How the asset's first video track is turned: 0 quarter turn displayed tall, 1 the other
// quarter turn, 2 half turn, 3 not turned (from the translation of its preferred transform).
uint8_t getVideoOrientationFromAsset(const media::Asset& asset);

// The transform the crop export places the stored frames with: the track turned upright
// (media::uprightFrame), then moved so the rectangle's corner is at the origin.
QTransform cropTransform(const media::AssetTrack& track, const QRectF& rect);

}  // namespace vf::editor
