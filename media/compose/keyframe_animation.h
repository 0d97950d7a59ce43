#pragma once
// A keyframe animation of a layer's `contents`: a list of pictures, each shown from its key
// time to the next (discretely; pictures do not blend), over `duration` seconds, repeated.
#include <QImage>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace vf::compose {

// Begin time meaning "movie time zero" (the movie's own clock starts at 0, so it is 0).
inline constexpr double kBeginTimeAtZero = 0.0;

// A repeat count that never runs out.
inline constexpr float kRepeatForever = std::numeric_limits<float>::infinity();

struct KeyframeAnimation {
    QString keyPath = QStringLiteral("contents");
    std::vector<QImage> values;
    // Fractions of the duration, one per value, increasing, the first 0. Empty: evenly spaced.
    std::vector<double> keyTimes;
    double duration = 0.0;       // seconds of one pass
    float repeatCount = 1.0f;    // passes; kRepeatForever for an endless loop
    double beginTime = kBeginTimeAtZero;  // movie seconds
    bool removedOnCompletion = true;

    // The index of the value shown at movie time `seconds`, or nothing outside the active
    // period (before the begin time, or after the last pass), where the layer shows its own
    // contents.
    std::optional<size_t> valueIndexAt(double seconds) const;
};

}  // namespace vf::compose
