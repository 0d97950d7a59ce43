#pragma once
// A value that changes over movie time: set at a time (held until the next change) or ramped
// linearly from a start value to an end value over a time range (held at the end value after).
#include <algorithm>
#include <vector>

namespace vf::compose {

template <typename T, typename Mix>
class PropertyTimeline {
public:
    explicit PropertyTimeline(T initial) : initial_(std::move(initial)) {}

    // From `time` on the value is `value`.
    void set(const T& value, double time) { insert({time, time, value, value}); }

    // Over [start, end) the value moves linearly from `from` to `to`; from `end` on it is `to`.
    void ramp(const T& from, const T& to, double start, double end) {
        insert({start, std::max(start, end), from, to});
    }

    // Before the first change the initial value holds.
    T valueAt(double time) const {
        auto after = std::upper_bound(changes_.begin(), changes_.end(), time,
                                      [](double t, const Change& c) { return t < c.start; });
        if (after == changes_.begin()) return initial_;
        const Change& c = *std::prev(after);
        if (time >= c.end || c.end <= c.start) return c.to;
        return Mix{}(c.from, c.to, (time - c.start) / (c.end - c.start));
    }

    bool empty() const { return changes_.empty(); }

private:
    struct Change {
        double start, end;
        T from, to;
    };

    // Kept sorted by start; a later change at the same start replaces the earlier one.
    void insert(Change change) {
        auto at = std::lower_bound(changes_.begin(), changes_.end(), change.start,
                                   [](const Change& c, double t) { return c.start < t; });
        if (at != changes_.end() && at->start == change.start) {
            *at = std::move(change);
        } else {
            changes_.insert(at, std::move(change));
        }
    }

    T initial_;
    std::vector<Change> changes_;
};

}  // namespace vf::compose
