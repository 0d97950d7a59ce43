#pragma once
// How one composition track's frames are placed in the output frame over time: an affine
// transform (stored-frame pixels to output pixels, top-left and y-down) and an opacity, each
// set at a time or ramped linearly over a time range.
#include <QTransform>

#include "media/affine_transform.h"
#include "media/compose/affine.h"
#include "media/compose/property_timeline.h"
#include "media/time.h"

namespace vf::compose {

struct MixTransforms {
    QTransform operator()(const QTransform& a, const QTransform& b, double f) const { return interpolate(a, b, f); }
};
struct MixOpacities {
    float operator()(float a, float b, double f) const { return float(a + (b - a) * f); }
};

// Before the first change the transform is the identity and the opacity 1; a value set at a
// time holds from that time on; a ramp holds its end value after its range.
class LayerInstruction {
public:
    explicit LayerInstruction(int trackID) : trackID_(trackID) {}

    int trackID() const { return trackID_; }

    void setTransform(const media::AffineTransform& t, const media::Time& at) {
        transform_.set(t.toQTransform(), at.seconds());
    }
    void setTransformRamp(const media::AffineTransform& from, const media::AffineTransform& to,
                          const media::TimeRange& range) {
        transform_.ramp(from.toQTransform(), to.toQTransform(), range.start.seconds(), range.end().seconds());
    }
    void setOpacity(float opacity, const media::Time& at) { opacity_.set(opacity, at.seconds()); }
    void setOpacityRamp(float from, float to, const media::TimeRange& range) {
        opacity_.ramp(from, to, range.start.seconds(), range.end().seconds());
    }

    // The values at composition time `seconds` (times are compared as seconds: a rational
    // time and the same time at another timescale give the same double).
    QTransform transformAt(double seconds) const { return transform_.valueAt(seconds); }
    float opacityAt(double seconds) const { return std::clamp(opacity_.valueAt(seconds), 0.0f, 1.0f); }

private:
    int trackID_;
    PropertyTimeline<QTransform, MixTransforms> transform_{QTransform()};
    PropertyTimeline<float, MixOpacities> opacity_{1.0f};
};

}  // namespace vf::compose
