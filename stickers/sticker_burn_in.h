#pragma once
// The sticker screen's render: the stickers' picture burnt into every frame of a movie that
// keeps its own sound and its own size, written at HighestQuality.
//
// One render of two steps: the movie's whole sound goes to `soundPath` (an M4A file), then one
// export lays the picture over every upright frame, stretched to it, with that sound under it,
// into `outputPath` (QuickTime, the upright frame's size, H.264 High CRF 18, AAC). The pass and
// the merge of the editor's burn-in are one export here: the same movie from one encode
// instead of two. A movie without sound gives a movie without sound. A failed step fails the
// render and leaves `outputPath` as it was; the source may be `outputPath` itself.
#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>

#include "editor/render/sound_renders.h"

namespace vf::stickers {

std::shared_ptr<media::RenderJob> burnInStickers(const QUrl& sourceURL, const QImage& overlay,
                                                 const QString& outputPath, const QString& soundPath,
                                                 editor::SoundRenderCompletion completion);

}  // namespace vf::stickers
