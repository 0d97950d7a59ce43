#pragma once
// The hook through which an export draws its output pictures itself (cropping, turning,
// overlays, filters). Set one on an ExportSession with setVideoComposition().
//
// With a compositor set, the export produces one output frame at each composition time
// t = s, s + fd, s + 2·fd, … (s = the start of the export's timeRange, fd = frameDuration())
// while t lies before the range's end. Times are the composition's own, not the output
// file's: instructions placed at absolute composition times apply at those times whatever
// range is exported (the output file's first frame is the one composed at t = s). For each t
// it asks requiredTrackIDs(t), then decodes, for every listed composition video track, the
// frame whose presentation covers t — through the track's segments, scaled ones included —
// and calls compose(t, frames). A listed track that shows nothing at t (an empty stretch, or
// past its end) is simply missing from `frames`.
//
// Source frames come in the track's stored orientation (the preferred transform NOT
// applied) at the track's naturalSize (square pixels), as QImage::Format_ARGB32_Premultiplied.
// compose() returns an image of exactly renderSize() in the same format (any other size or
// format is converted, which costs time). The output track is written with an identity
// display matrix (turning the picture upright is the compositor's job), unless
// outputTransform() gives one: then that matrix is written, so a compositor that keeps the
// stored orientation can still have the output play upright.
//
// Before that, the export asks wholePixelPlan(t). A compositor that answers with a plan
// promises that the output picture at t is nothing but that rectangle of the track's stored
// frame, turned/mirrored as the plan says, fully opaque; the export then cuts and turns the
// decoded picture itself (no RGB round trip) and does not call compose() for t. When the
// track has no frame at t, or its decoded frames are not at its naturalSize (non-square
// pixels), the export falls back to compose().
//
// Then it asks pixelMapPlan(t). A compositor that answers promises that the output at t is
// the track's stored frame, unmoved and at renderSize(), with each pixel's colour changed by
// the plan's row map alone (no neighbours, no positions); the export then runs the decoded
// picture through the map a few rows at a time on its way to the encoder, with no whole RGB
// picture, and does not call compose() for t. When the frame is not 8-bit 4:2:0 at the render
// size, it falls back to compose().
//
// requiredTrackIDs(), wholePixelPlan(), pixelMapPlan() and compose() are called on the
// export's worker threads, each with strictly increasing t and never concurrently with itself;
// compose() and a plan's row map may run at the same time as the others (which must only read
// the compositor's setup). The same object must not be shared by two running exports.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

#include "media/affine_transform.h"
#include "media/time.h"

namespace vf::media {

struct SourceFrame {
    int trackID = 0;  // composition track the frame comes from
    QImage image;     // stored orientation, naturalSize, Format_ARGB32_Premultiplied
    Time time;        // composition time at which this frame starts to show (<= t)
};

// An output picture that is one track's stored frame moved by whole pixels.
struct WholePixelPlan {
    int trackID = 0;
    // The stored pixels that make up the output, before turning. Its size is renderSize()
    // (width and height swapped for a quarter turn).
    QRect sourceRect;
    // How the rectangle is turned: the linear part (a, b, c, d) of the map from stored to
    // output pixels, (x, y) -> (a·x + c·y, b·x + d·y), each -1, 0 or 1 — the identity, a
    // quarter or half turn, a mirror, or a mix of them. The turned rectangle's corner goes to
    // the output's origin.
    int a = 1, b = 0, c = 0, d = 1;

    bool swapsSides() const { return a == 0; }
};

// An output picture that is one track's stored frame with every pixel mapped on its own.
struct PixelMapPlan {
    int trackID = 0;
    // Maps a row of opaque pixels in the SourceFrame layout (B, G, R, A bytes) from `in` to
    // `out`, which do not overlap. Called from several threads at once.
    std::function<void(const uint8_t* in, uint8_t* out, int width)> mapRow;
};

class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    // Output frame size; rounded down to even numbers by the encoder (4:2:0 needs them).
    virtual QSize renderSize() const = 0;
    // Output frame spacing, e.g. Time::make(1, 30).
    virtual Time frameDuration() const = 0;
    // Which composition video tracks' frames compose() needs at composition time t (may be
    // empty).
    virtual std::vector<int> requiredTrackIDs(Time t) const = 0;
    // Draws the output frame for composition time t.
    virtual QImage compose(Time t, const std::vector<SourceFrame>& frames) = 0;
    // The output at t as a whole-pixel cut of one track's frame, when it is exactly that.
    virtual std::optional<WholePixelPlan> wholePixelPlan(Time) const { return std::nullopt; }
    // The output at t as one track's frame with each pixel mapped, when it is exactly that.
    virtual std::optional<PixelMapPlan> pixelMapPlan(Time) const { return std::nullopt; }
    // The display matrix of the output track; none means identity.
    virtual std::optional<AffineTransform> outputTransform() const { return std::nullopt; }
};

}  // namespace vf::media
