#pragma once
// The GIF overlay render of the Magic tool: the movie with an animated GIF stretched over
// every frame at opacity 0.4, looping at the GIF's own pace from movie time zero to the end,
// written as an MPEG-4 file in Documents under "FinalVideo-N.mov".
//
//   const QString gif = gifResourcePath(3);                       // bundle "gif_3.gif"
//   const QString out = gifOverlayOutputPath(currentMovie);      // an unused FinalVideo-N.mov
//   mixVideoAsset(currentMovie, gif, out, [](const media::RenderOutcome& outcome) { ... });
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/render/sound_renders.h"
#include "media/media_error.h"
#include "media/render_runner.h"

namespace vf::compose {
class VideoComposition;
}

namespace vf::editor {

// The GIF overlay's opacity in the rendered movie.
inline constexpr float kGifOverlayOpacity = 0.4f;

// The bundle's animated GIF number `number` ("gif_N.gif", N from 1 to 10), or an empty path
// for any other number or a missing file.
QString gifResourcePath(int number);

// A path "FinalVideo-N.mov" in `folder` that no file takes and that is not `avoid` (the
// current movie). N is drawn from `random` modulo 1000 while that gives free names; when
// the draws keep hitting taken names, the lowest free N (from 1000 on if 0-999 are all
// taken) is used.
QString unusedFinalVideoPath(const QString& folder, const QString& avoid, const std::function<uint32_t()>& random);
// The same in Documents, avoiding the file of `currentMovie`; empty when Documents is
// unavailable.
QString gifOverlayOutputPath(const QUrl& currentMovie);

// Adds the overlay layers to `composition`: a parent and a video layer of `size`, and above
// the video a layer of the same frame, opacity 0.4, whose contents are the GIF at `gifPath`
// stretched to the whole frame, each GIF frame shown for its own delay, looping from movie
// time zero. False and `error` when the GIF can't be read.
bool applyVideoEffectsToComposition(compose::VideoComposition& composition, QSize size, const std::string& gifPath,
                                    media::MediaError* error);

// The render on the worker: `sourceURL`'s first video track shown upright at its upright
// size (media::uprightFrame: turns and mirrors alike), 30 frames a second, for the source's whole
// duration, with the source's first sound when it has one, and the GIF over it; written to
// `outputPath` (MPEG-4 content, HighestQuality, index at the front), replaced on success only.
media::RenderOutcome gifOverlayStep(media::RenderContext& context, const QUrl& sourceURL, const std::string& gifPath,
                                    const std::string& outputPath, float from = 0.0f, float to = 1.0f);

// Runs gifOverlayStep through the render runner; `completion` runs once on the main thread.
std::shared_ptr<media::RenderJob> mixVideoAsset(const QUrl& sourceURL, const QString& gifPath,
                                                const QString& outputPath, SoundRenderCompletion completion);

}  // namespace vf::editor
