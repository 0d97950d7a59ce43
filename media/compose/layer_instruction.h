#pragma once
// How one composition track's frames are placed in the output frame over time: an affine
// transform (stored-frame pixels to output pixels) and an opacity, each set at a time or ramped.
#include <QTransform>

#include "media/compose/affine.h"
#include "media/compose/property_timeline.h"

namespace vf::compose {

struct MixTransforms {
    QTransform operator()(const QTransform& a, const QTransform& b, double f) const { return interpolate(a, b, f); }
};
struct MixOpacities {
    float operator()(float a, float b, double f) const { return float(a + (b - a) * f); }
};

// Times are movie seconds. Before the first change the transform is the identity and the
// opacity 1; after the last change the last value holds.
class LayerInstruction {
public:
    explicit LayerInstruction(int trackID) : trackID_(trackID) {}

    int trackID() const { return trackID_; }

    void setTransform(const QTransform& t, double atSeconds) { transform_.set(t, atSeconds); }
    void setTransformRamp(const QTransform& from, const QTransform& to, double startSeconds, double durationSeconds) {
        transform_.ramp(from, to, startSeconds, startSeconds + durationSeconds);
    }
    void setOpacity(float opacity, double atSeconds) { opacity_.set(opacity, atSeconds); }
    void setOpacityRamp(float from, float to, double startSeconds, double durationSeconds) {
        opacity_.ramp(from, to, startSeconds, startSeconds + durationSeconds);
    }

    QTransform transformAt(double seconds) const { return transform_.valueAt(seconds); }
    float opacityAt(double seconds) const { return std::clamp(opacity_.valueAt(seconds), 0.0f, 1.0f); }

private:
    int trackID_;
    PropertyTimeline<QTransform, MixTransforms> transform_{QTransform()};
    PropertyTimeline<float, MixOpacities> opacity_{1.0f};
};

}  // namespace vf::compose
