/*
 * Cuts a rectangle out of a movie's upright picture and hands the work to the shared render runner
 * as an export job. applyCropToVideoWithAsset checks its input, asks cropVideoComposition for a
 * composition of one instruction, placed by cropTransform, and puts that and the asset in the
 * recipe. The time range travels only inside that instruction. A missing picture or an empty
 * rectangle is reported through finishOnMainThread, while a started job reports through the
 * runner's callback. The orientation code is a separate query that the crop does not use.
 */
#include "editor/render/crop_export.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>

#include "media/compose/video_composition.h"
#include "media/orientation.h"
#include "platform/log.h"

namespace vf::editor {

namespace {

// Runs `work` on the Qt main thread (directly when there is no application to post to).
void onMainThread(std::function<void()> work) {
    // Queued even when the caller is already on the main thread, so the work runs from the event
    // loop and not inside the caller's own call. Without an application object it runs at once, on
    // the calling thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    } else {
        work();
    }
}

void finishOnMainThread(const CropCompletion& completion, bool success, std::optional<media::MediaError> error,
                        QUrl url) {
    // Calling an empty std::function throws, so a caller that gave no completion is dropped here.
    if (!completion) return;
    // Everything is captured by value because the parameters are gone by the time a queued call
    // runs.
    onMainThread([completion, success, error = std::move(error), url = std::move(url)] {
        completion(success, error, url);
    });
}

}  // namespace

uint8_t getVideoOrientationFromAsset(const media::Asset& asset) {
    const auto tracks = asset.tracksWithMediaType(media::MediaType::Video);
    // An asset without a picture gets the code of a quarter turn displayed tall.
    if (tracks.empty()) return media::kOrientationQuarterTall;
    return media::videoOrientationCode(tracks.front().naturalSize(), tracks.front().preferredTransform());
}

// In a QTransform product the left factor acts first. With the rectangle's corner at (100, 50),
// the upright point (120, 80) lands at (20, 30). Swapping the factors would move the point along
// the stored frame's axes, which differ from the upright ones on a turned track.
QTransform cropTransform(const media::AssetTrack& track, const QRectF& rect) {
    // A stored point is turned upright, then moved.
    return media::uprightFrame(track).transform.toQTransform() * QTransform::fromTranslate(-rect.x(), -rect.y());
}

std::shared_ptr<compose::VideoComposition> cropVideoComposition(const media::Asset& asset, const QRectF& rect,
                                                                const media::TimeRange& timeRange) {
    const auto tracks = asset.tracksWithMediaType(media::MediaType::Video);
    // Whole pixels: the picture is then copied, never resampled.
    const QRect pixels(QPoint(int(std::lround(rect.x())), int(std::lround(rect.y()))),
                       QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
    // Rounding can empty a rectangle: a width of 0.4 becomes 0, while 0.5 becomes 1, since lround
    // takes halves away from zero.
    if (tracks.empty() || pixels.isEmpty()) return nullptr;
    const media::AssetTrack& track = tracks.front();
    auto composition = compose::VideoComposition::videoComposition();
    composition->setFrameDuration(media::Time::make(1, 30));
    composition->setRenderSize(pixels.size());
    compose::VideoCompositionInstruction instruction{timeRange, {}};
    compose::LayerInstruction layer(track.trackID());
    // Built from the rounded rectangle, not from `rect`, because a fractional offset would no
    // longer match the whole-pixel render size.
    const QTransform placement = cropTransform(track, QRectF(pixels));
    layer.setTransform(media::AffineTransform::fromQTransform(placement), media::Time::zero());
    instruction.layerInstructions.push_back(layer);
    composition->setInstructions({instruction});
    return composition;
}

std::shared_ptr<media::RenderJob> applyCropToVideoWithAsset(const std::shared_ptr<media::Asset>& asset,
                                                            const QRectF& rect, const media::TimeRange& timeRange,
                                                            const QUrl& outputURL,
                                                            const std::shared_ptr<media::ExportSession>& exporter,
                                                            CropCompletion completion) {
    const auto tracks = asset ? asset->tracksWithMediaType(media::MediaType::Video)
                              : std::vector<media::AssetTrack>{};
    // The same rounding and test as in cropVideoComposition, which only answers null and can't say
    // why. The two must stay alike, or a rectangle could pass here and still get no composition.
    const QRect pixels(QPoint(int(std::lround(rect.x())), int(std::lround(rect.y()))),
                       QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
    if (tracks.empty() || pixels.isEmpty()) {
        // A missing picture outranks an empty rectangle. A null asset counts as one without
        // tracks, and an asset that carries an error lends its own text.
        const std::string why = tracks.empty() ? (asset && asset->error() ? asset->error().localizedDescription
                                                                            : std::string("The movie has no picture."))
                                               : std::string("The crop rectangle is empty.");
        platform::log("crop Export failed: %@", why);
        finishOnMainThread(completion, false,
                           media::MediaError{tracks.empty() ? media::MediaErrorCode::NoMediaTracks
                                                            : media::MediaErrorCode::InvalidArgument,
                                             why},
                           QUrl());
        return nullptr;
    }
    auto composition = cropVideoComposition(*asset, rect, timeRange);
    if (outputURL.isEmpty()) return nullptr;

    // Nothing is deleted first: the runner writes beside the output and renames over it only
    // when the crop has completed, and the asset reads its file through an open descriptor,
    // so the source may be the output itself.
    media::RenderRecipe recipe;
    recipe.asset = asset;
    recipe.videoComposition = composition;
    // Only the preset's name is read from `exporter`; the session itself does not run the export.
    recipe.preset = exporter ? exporter->presetName() : media::ExportPreset::HighestQuality;
    recipe.outputPath = outputURL.isLocalFile() ? outputURL.toLocalFile().toStdString() : outputURL.toString().toStdString();
    // The container the output's name says (.mp4, .m4v or .mov); QuickTime otherwise.
    recipe.fileType = media::movieFileTypeForPath(recipe.outputPath).value_or(media::FileType::QuickTimeMovie);
    return media::RenderRunner::shared().run(std::move(recipe), [completion, outputURL](const media::RenderOutcome& outcome) {
        // Tested before the general failure, because a cancelled render has not succeeded either.
        // The caller sees a cancel as false with no error.
        if (outcome.status == media::ExportStatus::Cancelled) {
            platform::log("crop Export canceled");
            if (completion) completion(false, std::nullopt, QUrl());
        } else if (!outcome.succeeded()) {
            platform::log("crop Export failed: %@", outcome.error ? outcome.error->localizedDescription : std::string());
            if (completion) completion(false, outcome.error, QUrl());
        } else if (completion) {
            completion(true, std::nullopt, outputURL);
        }
    });
}

}  // namespace vf::editor
