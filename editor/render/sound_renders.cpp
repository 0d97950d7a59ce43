/*
 * Renders the movie edits that change the sound or lay a still image over the picture. Each step
 * opens its inputs with openWithTrack, builds a composition as long as the movie, and passes a
 * recipe to the context's exportStep with the part of the job it takes up. The functions that
 * return a job wrap these steps in a task and start it through runTask; burnInOverlay chains three
 * of them. Steps hand results on only as files, so one must have succeeded before the next opens
 * what it wrote.
 */
#include "editor/render/sound_renders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "media/compose/video_composition.h"
#include "media/orientation.h"
#include "platform/app_folders.h"
#include "platform/log.h"

namespace vf::editor {

namespace {

using media::MediaError;
using media::MediaErrorCode;
using media::MediaType;
using media::RenderOutcome;
using media::Time;
using media::TimeRange;

RenderOutcome failure(MediaErrorCode code, const std::string& why) {
    return RenderOutcome::failed(MediaError{code, why});
}

// The asset at `url`, or the failure of a render that needs its track of `type`.
std::shared_ptr<media::Asset> openWithTrack(const QUrl& url, MediaType type, const std::string& unreadable,
                                            const std::string& trackless, RenderOutcome* failed) {
    // `failed` is written only when null is returned, so callers can pass it straight on. Success
    // promises that the first track of `type` exists and covers some time, which is why callers
    // use front() without a check of their own.
    auto asset = media::Asset::assetWithURL(url);
    if (!asset || !asset->isReadable()) {
        *failed = failure(asset ? asset->error().code : MediaErrorCode::CannotOpen, unreadable);
        return nullptr;
    }
    // A track that covers no time is as good as none: a song cut short inside its index lists
    // its sound but holds none, and merging it would give a silent movie passed off as merged.
    const auto tracks = asset->tracksWithMediaType(type);
    // Only the first track is looked at, the same one the steps go on to use.
    if (tracks.empty() || tracks.front().timeRange().isEmpty()) {
        *failed = failure(MediaErrorCode::NoMediaTracks, trackless);
        return nullptr;
    }
    return asset;
}

// A sound track lasting exactly `duration`: `source` at its own times (silence before a late
// start), cut at `duration`, then silence up to it.
void addSoundTrack(media::Composition& composition, const media::AssetTrack& source, const Time& duration) {
    // With a duration of 10 s, a sound from 1 s to 6 s keeps its place and is followed by 4 s of
    // silence, and a sound of 15 s is cut at 10 s.
    auto track = composition.addMutableTrackWithMediaType(MediaType::Audio);
    const TimeRange whole = TimeRange::make(Time::zero(), duration);
    if (!track->insertTimeRange(whole, source, Time::zero())) {
        track->insertEmptyTimeRange(whole);  // the sound lies wholly outside the picture
        return;
    }
    // The end is read back from the track after the insert, because the source may stop before
    // `duration`. When it reaches `duration` there is nothing to fill, and an empty range is not
    // added.
    const Time end = track->timeRange().end();
    if (end < duration) track->insertEmptyTimeRange(TimeRange::fromTimeToTime(end, duration));
}

// The one place where the jobs here reach the runner. The completion is moved into the callback
// and tested there, so callers may pass an empty one.
std::shared_ptr<media::RenderJob> runTask(media::RenderTask task, SoundRenderCompletion completion) {
    return media::RenderRunner::shared().run(std::move(task), [completion = std::move(completion)](
                                                                  const RenderOutcome& outcome) {
        if (completion) completion(outcome);
    });
}

}  // namespace

// Both names are fixed, so a later render written there takes the place of the earlier one.
QString finalVideoPath() { return platform::documentsPath(QStringLiteral("FinalVideo.mov")); }
QString finalAudioPath() { return platform::documentsPath(QStringLiteral("FinalVideo.m4a")); }

// The sound comes before the movie in the arguments. Both are QUrls, so the compiler won't notice
// a swap; the track checks below refuse a swapped pair only if one of the files lacks the track
// asked of it.
RenderOutcome mergeAudioStep(media::RenderContext& context, const QUrl& soundURL, const QUrl& videoURL,
                             const std::string& outputPath, float from, float to) {
    RenderOutcome failed;
    auto video = openWithTrack(videoURL, MediaType::Video, "The movie can't be read.", "The movie has no picture.",
                               &failed);
    if (!video) return failed;
    auto sound = openWithTrack(soundURL, MediaType::Audio, "The song can't be read.",
                               "The song has no sound that can be read.", &failed);
    if (!sound) {
        platform::log("Export failed: %@", failed.message());
        return failed;
    }
    // The movie sets the length and the song is fitted to it, never looped: over a movie of 12 s,
    // a song of 200 s is cut at 12 s and one of 5 s is followed by 7 s of silence.
    const Time duration = video->duration();
    // Held by value, so it does not depend on the list that the call returned.
    const media::AssetTrack picture = video->tracksWithMediaType(MediaType::Video).front();

    auto composition = media::Composition::composition();
    addSoundTrack(*composition, sound->tracksWithMediaType(MediaType::Audio).front(), duration);
    auto videoTrack = composition->addMutableTrackWithMediaType(MediaType::Video);
    MediaError error;
    // A picture that can't be inserted ends the step, whereas addSoundTrack turns a failed insert
    // into silence.
    if (!videoTrack->insertTimeRange(TimeRange::make(Time::zero(), duration), picture, Time::zero(), &error)) {
        return RenderOutcome::failed(error);
    }
    // Without this a turned phone movie would come out lying on its side.
    videoTrack->setPreferredTransform(picture.preferredTransform());

    media::RenderRecipe recipe;
    recipe.composition = composition;
    recipe.preset = media::ExportPreset::HighestQuality;
    // The container the output's name says (.mp4, .m4v or .mov); QuickTime otherwise.
    recipe.fileType = media::movieFileTypeForPath(outputPath).value_or(media::FileType::QuickTimeMovie);
    recipe.optimizeForNetworkUse = true;
    // Only the sound changes: the picture is copied where it can be, not re-encoded.
    recipe.copiesUntouchedVideo = true;
    recipe.outputPath = outputPath;
    return context.exportStep(recipe, from, to);
}

// Writes the first sound alone, stretched with silence to the length of the whole movie. A movie
// without sound is a failure here, which is why burnInOverlay asks for a sound track before it
// calls this.
RenderOutcome extractAudioStep(media::RenderContext& context, const QUrl& sourceURL, const std::string& outputPath,
                               float from, float to) {
    RenderOutcome failed;
    auto source = openWithTrack(sourceURL, MediaType::Audio, "The movie can't be read.", "The movie has no sound.",
                                &failed);
    if (!source) return failed;
    // The whole duration: the merge that follows expects sound for every frame.
    auto composition = media::Composition::composition();
    addSoundTrack(*composition, source->tracksWithMediaType(MediaType::Audio).front(), source->duration());

    media::RenderRecipe recipe;
    recipe.composition = composition;
    recipe.preset = media::ExportPreset::AppleM4A;
    // Set outright, whatever the output's name ends in, unlike in the steps that write movies.
    recipe.fileType = media::FileType::AppleM4A;
    recipe.outputPath = outputPath;
    return context.exportStep(recipe, from, to);
}

// Draws each frame anew with `overlay` on top, so the picture is re-encoded, unlike in
// mergeAudioStep, which copies it where it can.
RenderOutcome overlayPassStep(media::RenderContext& context, const QUrl& sourceURL, const QImage& overlay,
                              const std::string& outputPath, float from, float to, const QUrl& soundURL,
                              media::ExportPreset preset) {
    RenderOutcome failed;
    auto source = openWithTrack(sourceURL, MediaType::Video, "Please Load a Video Asset First",
                                "The movie has no picture.", &failed);
    if (!source) return failed;
    const Time duration = source->duration();
    const media::AssetTrack track = source->tracksWithMediaType(MediaType::Video).front();

    auto composition = media::Composition::composition();
    // The source's own sound is not carried over. Without a `soundURL` the result is silent, so a
    // caller that wants to keep the sound has to extract it and bring it back, as burnInOverlay
    // does.
    if (!soundURL.isEmpty()) {
        auto sound = openWithTrack(soundURL, MediaType::Audio, "The sound can't be read.",
                                   "The sound file has no sound that can be read.", &failed);
        if (!sound) {
            platform::log("Export failed: %@", failed.message());
            return failed;
        }
        // Fitted to the movie's duration, so the sound can't make the result longer than the
        // picture.
        addSoundTrack(*composition, sound->tracksWithMediaType(MediaType::Audio).front(), duration);
    }
    auto videoTrack = composition->addMutableTrackWithMediaType(MediaType::Video);
    MediaError error;
    if (!videoTrack->insertTimeRange(TimeRange::make(Time::zero(), duration), track, Time::zero(), &error)) {
        return RenderOutcome::failed(error);
    }

    // The turn goes into the layer's transform, and the new track gets no preferred transform as
    // it does in mergeAudioStep. The frames come out already upright, and a transform on the track
    // as well would be a second turn.
    const media::UprightFrame upright = media::uprightFrame(track);
    compose::LayerInstruction layer(videoTrack->trackID());
    layer.setTransform(upright.transform, Time::zero());
    // Takes effect at the movie's end only; at time zero it would hide the picture under the
    // overlay.
    layer.setOpacity(0.0f, duration);
    compose::VideoCompositionInstruction instruction{TimeRange::make(Time::zero(), duration), {layer}};

    const QSize renderSize = upright.size;
    auto videoComposition = compose::VideoComposition::videoComposition();
    videoComposition->setRenderSize(renderSize);
    videoComposition->setInstructions({instruction});
    // One frame every 1/30 s, whatever the source's own rate.
    videoComposition->setFrameDuration(Time::make(1, 30));

    // The overlay covers the whole frame, stretched to it whatever its own aspect.
    const QRectF frame(0, 0, renderSize.width(), renderSize.height());
    auto overlayLayer = std::make_shared<compose::Layer>();
    overlayLayer->contents = overlay;
    overlayLayer->frame = frame;
    overlayLayer->masksToBounds = true;
    auto parentLayer = std::make_shared<compose::Layer>();
    auto videoLayer = std::make_shared<compose::Layer>();
    parentLayer->frame = frame;
    videoLayer->frame = frame;
    // The order sets what covers what: the video first, then the overlay above it. The video layer
    // given to the animation tool below must be this same object, so that the movie's frames
    // appear at this place among the layers.
    parentLayer->addSublayer(videoLayer);
    parentLayer->addSublayer(overlayLayer);
    videoComposition->setAnimationTool(compose::AnimationTool{videoLayer, parentLayer});

    media::RenderRecipe recipe;
    recipe.composition = composition;
    recipe.videoComposition = videoComposition;
    recipe.preset = preset;
    recipe.fileType = media::movieFileTypeForPath(outputPath).value_or(media::FileType::QuickTimeMovie);
    recipe.optimizeForNetworkUse = true;
    recipe.outputPath = outputPath;
    return context.exportStep(recipe, from, to);
}

// The task holds copies of the URLs and the path, since it runs on the worker after this call may
// have returned. The step gets no range here and uses its declared defaults.
std::shared_ptr<media::RenderJob> mergeAudio(const QUrl& soundURL, const QUrl& videoURL, const QString& outputPath,
                                             SoundRenderCompletion completion) {
    return runTask(
        [soundURL, videoURL, output = outputPath.toStdString()](media::RenderContext& context) {
            return mergeAudioStep(context, soundURL, videoURL, output);
        },
        std::move(completion));
}

std::shared_ptr<media::RenderJob> getAudioFromVideo(const QUrl& sourceURL, const QString& outputPath,
                                                    SoundRenderCompletion completion) {
    return runTask(
        [sourceURL, output = outputPath.toStdString()](media::RenderContext& context) {
            return extractAudioStep(context, sourceURL, output);
        },
        std::move(completion));
}

// One overlay pass and nothing more; burnInOverlay is the one that also brings the source's sound
// back. Capturing the QImage by value is cheap, as copies share their pixels until one is changed.
std::shared_ptr<media::RenderJob> addBorderToVideo(const QUrl& sourceURL, const QImage& overlay,
                                                   const QString& outputPath, SoundRenderCompletion completion) {
    return runTask(
        [sourceURL, overlay, output = outputPath.toStdString()](media::RenderContext& context) {
            return overlayPassStep(context, sourceURL, overlay, output);
        },
        std::move(completion));
}

// Extracts the sound to `soundPath`, draws the overlay into a hidden picture file, then merges the
// two into `outputPath`, all in one job. The first step that fails or is cancelled ends the job
// with its own outcome.
std::shared_ptr<media::RenderJob> burnInOverlay(const QUrl& sourceURL, const QImage& overlay,
                                                const QString& outputPath, const QString& soundPath,
                                                SoundRenderCompletion completion) {
    return runTask(
        [sourceURL, overlay, outputPath, soundPath](media::RenderContext& context) -> RenderOutcome {
            const std::string output = outputPath.toStdString();
            auto source = media::Asset::assetWithURL(sourceURL);
            // Also false for a source that can't be read. The overlay pass below then opens it
            // again and returns the proper failure, so none is made up here.
            const bool hasSound = source && source->isReadable() &&
                                  !source->tracksWithMediaType(MediaType::Audio).empty();
            // Let go before the steps start, since each opens the source for itself.
            source.reset();
            if (!hasSound) return overlayPassStep(context, sourceURL, overlay, output);

            // The three steps split the job from 0 to 1 without gaps: 0 to 0.2 for the sound, 0.2
            // to 0.8 for drawing the picture, 0.8 to 1 for the merge. A changed bound must be
            // changed in its neighbour too.
            RenderOutcome extracted = extractAudioStep(context, sourceURL, soundPath.toStdString(), 0.0f, 0.2f);
            if (!extracted.succeeded()) return extracted;

            // The picture goes to a file of its own beside the output, so the movie at the
            // output stays as it was until the merge has completed.
            const QFileInfo target(outputPath);
            // For "FinalVideo.mov" this gives ".FinalVideo-picture.mov" in the same folder.
            // completeBaseName drops only the last suffix, so "a.b.mov" gives ".a.b-picture.mov".
            const QString picturePath = target.dir().filePath(QStringLiteral(".") + target.completeBaseName() +
                                                              QStringLiteral("-picture.mov"));
            RenderOutcome pass = overlayPassStep(context, sourceURL, overlay, picturePath.toStdString(), 0.2f, 0.8f);
            if (!pass.succeeded()) return pass;
            // On this path the merge is the only step that writes to `output`.
            RenderOutcome merged = mergeAudioStep(context, QUrl::fromLocalFile(soundPath),
                                                  QUrl::fromLocalFile(picturePath), output, 0.8f, 1.0f);
            // Removed only after the merge, which reads it, and whether or not the merge
            // succeeded.
            QFile::remove(picturePath);
            return merged;
        },
        std::move(completion));
}

}  // namespace vf::editor
