/*
 * Lays an animated GIF over a movie and exports the result as one render job. mixVideoAsset starts
 * the job, whose task is gifOverlayStep: it opens the source, puts its first picture and first
 * sound in a new composition, turns the picture upright, has applyVideoEffectsToComposition add
 * the layers, and exports. The upright size is both the render size and the size of the layers, so
 * the two must stay one value. The path functions are for the caller to use beforehand: they find
 * the bundled GIF and choose an output name that is still free.
 */
#include "editor/render/gif_overlay.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "media/animated_image.h"
#include "media/compose/gif_animation.h"
#include "media/compose/video_composition.h"
#include "media/orientation.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/log.h"

namespace vf::editor {

namespace {

using media::MediaError;
using media::MediaErrorCode;
using media::MediaType;
using media::RenderOutcome;
using media::Time;
using media::TimeRange;

constexpr int kRandomNames = 1000;  // N is drawn from 0-999
// Bounds the random search when few names are left: with 999 of the 1000 taken, 64 draws find the
// free one only about 6 times in 100, and counting up covers the rest.
constexpr int kDraws = 64;          // random draws before the lowest free N is taken

QString finalVideoName(int n) { return QStringLiteral("FinalVideo-%1.mov").arg(n); }

// Compares the paths as text once both are absolute, so a link and its target count as different.
// An empty path matches nothing, which lets a caller pass an empty `avoid` when there is no file
// to avoid.
bool samePath(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

QString gifResourcePath(int number) {
    if (number < 1 || number > 10) return {};
    return platform::Bundle::main().pathForResource(QStringLiteral("gif_%1").arg(number), QStringLiteral("gif"));
}

// Only chooses a name and creates no file, so two calls with no render in between can return the
// same path.
QString unusedFinalVideoPath(const QString& folder, const QString& avoid, const std::function<uint32_t()>& random) {
    const QDir dir(folder);
    // Gives the full path for a free number and an empty string for a taken one, which is what
    // both loops below test. `avoid` is skipped even when no file exists there.
    const auto usable = [&](int n) {
        const QString path = dir.filePath(finalVideoName(n));
        return !QFileInfo::exists(path) && !samePath(path, avoid) ? path : QString();
    };
    if (random) {
        for (int i = 0; i < kDraws; ++i) {
            // The modulo is taken on the unsigned value, before the cast, so the number can't come
            // out negative: 4294967295 gives 295 and the name "FinalVideo-295.mov".
            const QString path = usable(int(random() % kRandomNames));
            if (!path.isEmpty()) return path;
        }
    }
    // Has no upper limit, so with 0 to 999 all taken it goes on to 1000. It is also the whole
    // search when `random` is empty.
    for (int n = 0;; ++n) {
        const QString path = usable(n);
        if (!path.isEmpty()) return path;
    }
}

QString gifOverlayOutputPath(const QUrl& currentMovie) {
    const QString documents = platform::documentsDirectory();
    // An empty folder must stop here, since QDir would take it as the working directory.
    if (documents.isEmpty()) return {};
    return unusedFinalVideoPath(documents, currentMovie.isLocalFile() ? currentMovie.toLocalFile() : QString(),
                                [] { return QRandomGenerator::global()->generate(); });
}

bool applyVideoEffectsToComposition(compose::VideoComposition& composition, QSize size, const std::string& gifPath,
                                    media::MediaError* error) {
    // Kept apart from `error`, which may be null, so that the decoder's code and text are at hand
    // for the message.
    MediaError decodeError;
    // Decoded at most at the size it is stretched to: a GIF's claimed canvas does not set the
    // memory the overlay takes.
    auto animation = compose::animationForGifWithURL(gifPath, &decodeError, size);
    // Returns before `composition` is touched, so a GIF that can't be read leaves it as it was.
    if (!animation) {
        if (error) *error = MediaError{decodeError.code, "The GIF can't be read. " + decodeError.localizedDescription};
        return false;
    }
    const QRectF frame(0, 0, size.width(), size.height());
    auto parentLayer = std::make_shared<compose::Layer>();
    auto videoLayer = std::make_shared<compose::Layer>();
    parentLayer->frame = frame;
    videoLayer->frame = frame;
    // Sublayers added later lie above earlier ones, so the video layer goes in before the GIF; the
    // other way round the picture would cover it.
    parentLayer->addSublayer(videoLayer);

    // The GIF covers the whole frame, stretched to it whatever its own aspect.
    auto gifLayer = std::make_shared<compose::Layer>();
    gifLayer->frame = frame;
    gifLayer->contentsGravity = compose::ContentsGravity::Resize;
    gifLayer->addAnimation(std::move(animation), QStringLiteral("contents"));
    gifLayer->opacity = kGifOverlayOpacity;
    parentLayer->addSublayer(gifLayer);

    composition.setAnimationTool(compose::AnimationTool{videoLayer, parentLayer});
    return true;
}

RenderOutcome gifOverlayStep(media::RenderContext& context, const QUrl& sourceURL, const std::string& gifPath,
                             const std::string& outputPath, float from, float to) {
    auto source = media::Asset::assetWithURL(sourceURL);
    if (!source || !source->isReadable()) {
        // A null asset has no error to ask, so it gets the fixed code CannotOpen.
        return RenderOutcome::failed(
            MediaError{source ? source->error().code : MediaErrorCode::CannotOpen, "The movie can't be read."});
    }
    const auto pictures = source->tracksWithMediaType(MediaType::Video);
    if (pictures.empty()) return RenderOutcome::failed(MediaError{MediaErrorCode::NoMediaTracks, "The movie has no picture."});
    const media::AssetTrack& picture = pictures.front();
    const Time duration = source->duration();
    const TimeRange whole = TimeRange::make(Time::zero(), duration);

    auto composition = media::Composition::composition();
    auto videoTrack = composition->addMutableTrackWithMediaType(MediaType::Video);
    MediaError error;
    // Without the picture there is nothing to render, so this ends the step, unlike a failed sound
    // insert below.
    if (!videoTrack->insertTimeRange(whole, picture, Time::zero(), &error)) return RenderOutcome::failed(error);

    const auto sounds = source->tracksWithMediaType(MediaType::Audio);
    if (!sounds.empty()) {
        // The sound at its own times (a late start stays late), up to the end of the movie.
        auto audioTrack = composition->addMutableTrackWithMediaType(MediaType::Audio);
        // A sound that can't be inserted costs only the sound: the render goes on, and the track
        // is removed so that the export is not given an empty one.
        if (!audioTrack->insertTimeRange(whole, sounds.front(), Time::zero())) composition->removeTrack(audioTrack);
    }

    const media::UprightFrame upright = media::uprightFrame(picture);
    compose::LayerInstruction layer(videoTrack->trackID());
    layer.setTransform(upright.transform, Time::zero());
    // The opacity drops to zero at the movie's end, not at its start; the same call at time zero
    // would hide the picture throughout.
    layer.setOpacity(0.0f, duration);
    compose::VideoCompositionInstruction instruction{whole, {layer}};

    // A movie stored at 1920x1080 with a quarter turn renders at 1080x1920. The stored size would
    // not fit the turned picture.
    const QSize renderSize = upright.size;
    auto videoComposition = compose::VideoComposition::videoComposition();
    videoComposition->setRenderSize(renderSize);
    videoComposition->setInstructions({instruction});
    videoComposition->setFrameDuration(Time::make(1, 30));
    if (!applyVideoEffectsToComposition(*videoComposition, renderSize, gifPath, &error)) {
        platform::log("Export failed: %@", error.localizedDescription);
        return RenderOutcome::failed(error);
    }

    media::RenderRecipe recipe;
    recipe.composition = composition;
    recipe.videoComposition = videoComposition;
    recipe.preset = media::ExportPreset::HighestQuality;
    // Set outright and not taken from the output's name, because names from gifOverlayOutputPath
    // end in ".mov" while the content is MPEG-4.
    recipe.fileType = media::FileType::MPEG4;
    recipe.optimizeForNetworkUse = true;
    recipe.outputPath = outputPath;
    RenderOutcome outcome = context.exportStep(recipe, from, to);
    // A cancelled render has not succeeded either, but it is no error and is not logged as one.
    if (!outcome.succeeded() && outcome.status == media::ExportStatus::Failed) {
        platform::log("Export failed: %@", outcome.message());
    }
    return outcome;
}

std::shared_ptr<media::RenderJob> mixVideoAsset(const QUrl& sourceURL, const QString& gifPath,
                                                const QString& outputPath, SoundRenderCompletion completion) {
    // The task holds its own copies of the URL and both paths, since it runs on the worker and can
    // outlive this call's arguments.
    return media::RenderRunner::shared().run(
        [sourceURL, gif = gifPath.toStdString(), output = outputPath.toStdString()](media::RenderContext& context) {
            return gifOverlayStep(context, sourceURL, gif, output);
        },
        [completion = std::move(completion)](const RenderOutcome& outcome) {
            if (completion) completion(outcome);
        });
}

}  // namespace vf::editor
