/*
 * Finds which picture an animation shows at a movie time by wrapping the time into one pass and
 * looking up the fraction reached.
 */
#include "media/compose/keyframe_animation.h"

#include <algorithm>

namespace vf::compose {

std::optional<size_t> KeyframeAnimation::valueIndexAt(double seconds) const {
    if (values.empty() || !(duration > 0.0)) return std::nullopt;
    const double local = seconds - beginTime;
    if (local < 0.0) return std::nullopt;
    const double passes = repeatCount > 0.0f ? double(repeatCount) : 1.0;
    if (std::isfinite(passes) && local >= passes * duration) return std::nullopt;

    const double fraction = std::fmod(local, duration) / duration;
    if (keyTimes.size() != values.size()) {
        return std::min(values.size() - 1, size_t(fraction * double(values.size())));
    }
    // The last key time at or before the fraction.
    const auto after = std::upper_bound(keyTimes.begin(), keyTimes.end(), fraction);
    if (after == keyTimes.begin()) return 0;
    // With key times 0, 0.25 and 0.5 and a duration of 2, local time 5 wraps to 1, fraction 0.5;
    // the search ends past the last key, giving index 2.
    return size_t(std::distance(keyTimes.begin(), after) - 1);
}

}  // namespace vf::compose
