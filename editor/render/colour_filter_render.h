#pragma once
// The colour filter render of the filter panel: a movie through one of the 17 colour filters
// (tags 1000..1016), turned upright at its upright size (media::uprightFrame), written as H.264
// in a QuickTime file with no display matrix, so a turned or mirrored phone movie plays
// upright everywhere; the sound is copied across as it is (the source's packets).
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "filters/expected.h"
#include "filters/filter.h"
#include "media/render_runner.h"

namespace vf::editor {

bool isColourFilterTag(int tag);

// The filter of `tag`, the tone curves with their curves file from the app's bundle.
filters::Expected<filters::Filter> colourFilterForTag(int tag);

// Documents "Movie.m4v", the applied render's fixed name.
QString colourFilterOutputPath();
// Documents "MoviePreview.m4v", where a render waits until it is applied (beside
// "Movie.m4v", so applying is one rename).
QString colourFilterPreviewPath();

// Runs on the Qt main thread, once: the render's outcome.
using ColourFilterCompletion = std::function<void(const media::RenderOutcome& outcome)>;

// Renders `source` through the filter of `tag` into `outputPath` on the shared render
// runner, replacing the file only on success (the source may be that very file). A tag
// outside 1000..1016 renders nothing: no job, no completion, null returned.
std::shared_ptr<media::RenderJob> applyFiltersToVideo(int tag, const QString& source, const QString& outputPath,
                                                      ColourFilterCompletion completion);

// `image` through the filter of `tag`; the image itself when the filter gives no picture,
// a null image for an unknown tag. Safe on any thread.
QImage colourFilteredImage(int tag, const QImage& image);

}  // namespace vf::editor
