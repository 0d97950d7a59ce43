#pragma once
// Helpers shared by the engine's source files (not part of its interface).
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "media/asset.h"
#include "media/render_runner.h"

namespace vf::engine::detail {

media::RenderOutcome failed(media::MediaErrorCode code, const QString& message);
// The asset at `url`, or null with `failure` set to why it cannot be read.
std::shared_ptr<media::Asset> openAsset(const QUrl& url, media::RenderOutcome* failure);
// Why a start/end pair cannot be used, if it cannot.
std::optional<QString> checkTimes(double start, double end);
// [start, end) at the movie's own timescale; fails when the start is not inside the movie.
std::optional<media::TimeRange> rangeInMovie(const media::Asset& asset, double start, double end,
                                             media::RenderOutcome* failure);
// One frame of the track's nominal rate (30 a second when it names none).
media::Time frameDurationOf(const media::AssetTrack& track);
// Why the movie cannot be played `by` times as fast, if it cannot: the result would be
// shorter than one picture, or a picture longer than a movie file can hold.
std::optional<QString> speedRefusal(const media::Asset& asset, const media::AssetTrack& picture, double by);
// Exports a composition (drawn through `videoComposition` when given) the way the engine's
// composed renders write: HighestQuality, the index at the front, sound that stays one
// untouched piece of its file copied as it is, into `path`. `copiesUntouchedPicture`: a
// render that changes only the sound copies a picture it leaves as it was, in any form.
media::RenderOutcome exportComposition(media::RenderContext& context,
                                       std::shared_ptr<media::Composition> composition,
                                       std::shared_ptr<media::VideoCompositing> videoComposition,
                                       media::FileType fileType, const QString& path,
                                       bool copiesUntouchedPicture = false);

}  // namespace vf::engine::detail
