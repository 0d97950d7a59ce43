#pragma once
// The effects as the effects editor shows them before a render: on pictures shrunk to the
// size they are shown at, with the effect's lengths and positions shrunk alike, so what the
// user sees is the full-size render, smaller.
#include <QImage>
#include <QSize>
#include <QString>

#include "media/playback/player_item.h"

namespace vf::effects {

// A player's per-frame filter showing effect `filterName` on a movie whose upright pictures
// are `fullSize`: each picture is filtered at the size it arrives at. A filter that gives no
// picture (or an unknown name) leaves the picture as it is. Safe to call from the player's
// decoding thread.
playback::FrameFilter makePreviewFilter(const QString& filterName, QSize fullSize);

// The picture `model` filled into `pixelSize` (cropped to its shape) through effect
// `filterName` as it would look at full size. The shrunk picture unfiltered when the effect
// gives none. Any thread.
QImage effectThumbnail(const QString& filterName, const QImage& model, QSize pixelSize);

}  // namespace vf::effects
