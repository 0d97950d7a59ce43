#pragma once
// The hook through which an export draws its output pictures itself (cropping, turning,
// overlays, filters). Set one on an ExportSession with setVideoComposition().
//
// With a compositor set, the export produces one output frame at each
// t = 0, fd, 2·fd, … (fd = frameDuration()) while t lies inside the export's range
// (composition time, 0 being the start of the export's timeRange). For each t it asks
// requiredTrackIDs(t), then decodes, for every listed composition video track, the frame
// whose presentation covers t — through the track's segments, scaled ones included — and
// calls compose(t, frames). A listed track that shows nothing at t (an empty stretch, or
// past its end) is simply missing from `frames`.
//
// Source frames come in the track's stored orientation (the preferred transform NOT
// applied) at the track's naturalSize (square pixels), as QImage::Format_ARGB32_Premultiplied.
// compose() returns an image of exactly renderSize() in the same format (any other size or
// format is converted, which costs time). The output track is written with an identity
// display matrix: turning the picture upright is the compositor's job.
//
// compose() is called on one worker thread, with strictly increasing t, never concurrently;
// the same object must not be shared by two running exports.
#include <vector>

#include <QImage>
#include <QSize>

#include "media/time.h"

namespace vf::media {

struct SourceFrame {
    int trackID = 0;  // composition track the frame comes from
    QImage image;     // stored orientation, naturalSize, Format_ARGB32_Premultiplied
    Time time;        // composition time at which this frame starts to show (<= t)
};

class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    // Output frame size; rounded down to even numbers by the encoder (4:2:0 needs them).
    virtual QSize renderSize() const = 0;
    // Output frame spacing, e.g. Time::make(1, 30).
    virtual Time frameDuration() const = 0;
    // Which composition video tracks' frames compose() needs at time t (may be empty).
    virtual std::vector<int> requiredTrackIDs(Time t) const = 0;
    // Draws the output frame for time t.
    virtual QImage compose(Time t, const std::vector<SourceFrame>& frames) = 0;
};

}  // namespace vf::media
