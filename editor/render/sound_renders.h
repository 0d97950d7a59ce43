#pragma once
// The sound renders of the editor and the sticker screen, each a function of (source,
// overlay or song, output) with one completion on the main thread:
// - mergeAudio: a movie's picture with another file's sound (the Music tool);
// - getAudioFromVideo: a movie's whole sound as an M4A file;
// - addBorderToVideo: the video pass, a full-frame still picture burnt into every frame;
// - burnInOverlay: extraction, video pass and merge as one render, so the burnt-in movie
//   keeps its own sound.
// All run through the render runner: a failure keeps whatever file was at the output path,
// and the source may be the output itself.
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

#include "media/render_runner.h"

namespace vf::editor {

// Main thread, exactly once. outcome.message() is the short sentence for the user.
using SoundRenderCompletion = std::function<void(const media::RenderOutcome&)>;

// Documents "FinalVideo.mov" and "FinalVideo.m4a".
QString finalVideoPath();
QString finalAudioPath();

// Writes `outputPath` as a QuickTime movie (HighestQuality, index at the front) with the
// picture of `videoURL`'s first video track, shown the way that track is turned, and the
// sound of `soundURL`'s first audio track, cut at the picture's duration or followed by
// silence up to it. The movie's own sound is not taken. A sound source that can't be read
// or has no sound fails the render with a message saying so.
std::shared_ptr<media::RenderJob> mergeAudio(const QUrl& soundURL, const QUrl& videoURL, const QString& outputPath,
                                             SoundRenderCompletion completion);

// Writes the whole sound of `sourceURL` (from 0 to its duration, silence where the movie has
// no sound yet) to `outputPath` as an M4A file. A source without sound fails.
std::shared_ptr<media::RenderJob> getAudioFromVideo(const QUrl& sourceURL, const QString& outputPath,
                                                    SoundRenderCompletion completion);

// The video pass: writes `outputPath` (QuickTime, HighestQuality, no sound) with `overlay`
// stretched over every upright frame of `sourceURL`.
std::shared_ptr<media::RenderJob> addBorderToVideo(const QUrl& sourceURL, const QImage& overlay,
                                                   const QString& outputPath, SoundRenderCompletion completion);

// The whole burn-in as one render: extracts the source's sound to `soundPath`, burns
// `overlay` in, then merges that sound back, each step once the one before has completed,
// writing `outputPath`. A source without sound gives a movie without sound. A failed step
// fails the render and leaves `outputPath` as it was.
std::shared_ptr<media::RenderJob> burnInOverlay(const QUrl& sourceURL, const QImage& overlay,
                                                const QString& outputPath, const QString& soundPath,
                                                SoundRenderCompletion completion);

// The steps, for renders of several steps that include them (worker thread; each replaces
// its output only on success and reports progress as the span [from, to]).
media::RenderOutcome mergeAudioStep(media::RenderContext& context, const QUrl& soundURL, const QUrl& videoURL,
                                    const std::string& outputPath, float from = 0.0f, float to = 1.0f);
media::RenderOutcome extractAudioStep(media::RenderContext& context, const QUrl& sourceURL,
                                      const std::string& outputPath, float from = 0.0f, float to = 1.0f);
// The video pass; with a `soundURL` it also lays that file's sound under the picture in the
// same export (cut at the picture's duration or followed by silence), so the pass and the
// merge take one encode.
media::RenderOutcome overlayPassStep(media::RenderContext& context, const QUrl& sourceURL, const QImage& overlay,
                                     const std::string& outputPath, float from = 0.0f, float to = 1.0f,
                                     const QUrl& soundURL = {},
                                     media::ExportPreset preset = media::ExportPreset::HighestQuality);

}  // namespace vf::editor
