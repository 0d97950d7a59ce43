/*
 * Does exact arithmetic on times held as a tick count over a timescale, with extra kinds for
 * invalid and for the two infinities. Integer operations widen to 128 bits, round to whole ticks
 * and come back through one narrowing step that turns overflow into an infinity. Scaling by a
 * floating-point number works in long double and applies its own limits. Invalid input makes
 * arithmetic results invalid, and ranges rest on the same ordering and sums.
 */
#include "media/time.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace vf::media {
namespace {

// Wide enough for the product of two 64-bit values, the largest formed here. The prefix keeps
// pedantic builds from warning about a non-standard type.
__extension__ typedef __int128 i128;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// num / den rounded to the nearest integer, halves away from zero. den > 0.
i128 roundedDiv(i128 num, i128 den) {
    // Integer division drops the fraction, so half the divisor is added first: 5 / 2 becomes 6 / 2
    // = 3. Negative values are turned positive for this and back again, giving -3 for -5 / 2.
    const i128 half = den / 2;
    return num >= 0 ? (num + half) / den : -((-num + half) / den);
}

// A numeric time from a 128-bit value, or an infinity when it does not fit in 64 bits.
Time fromWide(i128 value, int32_t timescale) {
    if (value > kInt64Max) return Time::positiveInfinity();
    if (value < kInt64Min) return Time::negativeInfinity();
    return Time::make(int64_t(value), timescale);
}

int sign(const Time& t) {
    switch (t.kind) {
    case Time::Kind::PositiveInfinity: return 1;
    case Time::Kind::NegativeInfinity: return -1;
    default: return t.value > 0 ? 1 : (t.value < 0 ? -1 : 0);
    }
}

// The timescale a sum of two numeric times is expressed in.
int32_t commonTimescale(int32_t a, int32_t b) {
    if (a == b) return a;
    // The least common multiple holds both times exactly: 600 and 44100 give 88200. When it
    // exceeds 32 bits the larger timescale is used, and the other operand may be rounded.
    const int64_t lcm = std::lcm(int64_t(a), int64_t(b));
    if (lcm <= std::numeric_limits<int32_t>::max()) return int32_t(lcm);
    return std::max(a, b);
}

}  // namespace

Time Time::make(int64_t value, int32_t timescale) {
    // Later divisions and comparisons count on a positive timescale, so zero and negative ones
    // become invalid here.
    if (timescale <= 0) return invalid();
    return {value, timescale, Kind::Numeric};
}

Time Time::makeWithSeconds(double seconds, int32_t timescale) {
    if (timescale <= 0 || std::isnan(seconds)) return invalid();
    if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
    const long double ticks = std::round((long double)seconds * timescale);
    // The limit itself counts as too large: where long double is no more precise than double, it
    // rounds up to 2^63, which the cast below could not hold.
    if (ticks >= (long double)kInt64Max) return positiveInfinity();
    if (ticks <= (long double)kInt64Min) return negativeInfinity();
    return make(int64_t(ticks), timescale);
}

double Time::seconds() const {
    switch (kind) {
    case Kind::Invalid: return std::numeric_limits<double>::quiet_NaN();
    case Kind::PositiveInfinity: return std::numeric_limits<double>::infinity();
    case Kind::NegativeInfinity: return -std::numeric_limits<double>::infinity();
    case Kind::Numeric: break;
    }
    return double(value) / double(timescale);
}

Time Time::convertScale(int32_t newTimescale) const {
    if (kind != Kind::Numeric) return *this;
    if (newTimescale <= 0) return invalid();
    if (newTimescale == timescale) return *this;
    // Going to a coarser timescale can lose time: one tick at 44100 becomes 0 at 600.
    return fromWide(roundedDiv(i128(value) * newTimescale, timescale), newTimescale);
}

std::strong_ordering operator<=>(const Time& lhs, const Time& rhs) {
    const auto rank = [](const Time& t) {
        switch (t.kind) {
        case Time::Kind::Invalid: return 0;
        case Time::Kind::NegativeInfinity: return 1;
        case Time::Kind::Numeric: return 2;
        case Time::Kind::PositiveInfinity: return 3;
        }
        return 0;
    };
    // Invalid sorts below everything, and two invalid times compare equal, as do two infinities of
    // the same sign.
    if (rank(lhs) != rank(rhs) || !lhs.isNumeric()) return rank(lhs) <=> rank(rhs);
    // Cross-multiplying avoids division and so rounding: 1/3 and 200/600 both give 600 and are
    // equal. Positive timescales keep the order from flipping.
    return i128(lhs.value) * rhs.timescale <=> i128(rhs.value) * lhs.timescale;
}

Time operator+(const Time& lhs, const Time& rhs) {
    if (!lhs.isValid() || !rhs.isValid()) return Time::invalid();
    if (lhs.isInfinite() || rhs.isInfinite()) {
        if (lhs.isInfinite() && rhs.isInfinite() && lhs.kind != rhs.kind) return Time::invalid();
        return lhs.isInfinite() ? lhs : rhs;
    }
    const int32_t ts = commonTimescale(lhs.timescale, rhs.timescale);
    // Each operand is rounded on its own, which changes nothing when the timescale is a common
    // multiple.
    const i128 a = roundedDiv(i128(lhs.value) * ts, lhs.timescale);
    const i128 b = roundedDiv(i128(rhs.value) * ts, rhs.timescale);
    return fromWide(a + b, ts);
}

Time operator-(const Time& t) {
    switch (t.kind) {
    case Time::Kind::PositiveInfinity: return Time::negativeInfinity();
    case Time::Kind::NegativeInfinity: return Time::positiveInfinity();
    case Time::Kind::Invalid: return t;
    case Time::Kind::Numeric: break;
    }
    // Negating the smallest 64-bit value gives 2^63, which does not fit, so the result is positive
    // infinity.
    return fromWide(-i128(t.value), t.timescale);
}

Time operator-(const Time& lhs, const Time& rhs) { return lhs + (-rhs); }

Time multiplyByFloat64(const Time& t, double multiplier) {
    if (!t.isValid() || std::isnan(multiplier)) return Time::invalid();
    if (t.isInfinite() || std::isinf(multiplier)) {
        // Only the signs matter once an infinity is involved, and zero times infinity is invalid.
        const int s = sign(t) * (multiplier > 0 ? 1 : (multiplier < 0 ? -1 : 0));
        if (s == 0) return Time::invalid();
        return s > 0 ? Time::positiveInfinity() : Time::negativeInfinity();
    }
    const long double ticks = std::round((long double)t.value * multiplier);
    if (ticks >= (long double)kInt64Max) return Time::positiveInfinity();
    if (ticks <= (long double)kInt64Min) return Time::negativeInfinity();
    return Time::make(int64_t(ticks), t.timescale);
}

Time multiplyByRatio(const Time& t, int64_t num, int64_t den) {
    if (!t.isValid() || den == 0) return Time::invalid();
    // The rounding helper needs a positive divisor, so the sign moves to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    if (t.isInfinite()) {
        if (num == 0) return Time::invalid();
        return num > 0 ? t : -t;
    }
    return fromWide(roundedDiv(i128(t.value) * num, den), t.timescale);
}

// Both return the first argument on a tie, so its timescale is the one kept.
Time min(const Time& a, const Time& b) { return b < a ? b : a; }
Time max(const Time& a, const Time& b) { return a < b ? b : a; }

bool TimeRange::containsTime(const Time& t) const {
    // Validity is tested first because an invalid time still has a place in the ordering. The end
    // is excluded, so a time on the border of two adjoining ranges belongs to the later one.
    return isValid() && t.isValid() && start <= t && t < end();
}

bool TimeRange::containsRange(const TimeRange& other) const {
    // Ends may coincide here, so a range contains itself.
    return isValid() && other.isValid() && start <= other.start && other.end() <= end();
}

TimeRange TimeRange::intersection(const TimeRange& other) const {
    if (!isValid() || !other.isValid()) return {};
    const Time s = max(start, other.start);
    const Time e = min(end(), other.end());
    // Ranges that are apart or only touch give an empty range at the later start: 2.5 to 7.5 s and
    // 10 to 11 s meet in zero length at 10 s.
    if (e <= s) return {s, Time::zero()};
    return fromTimeToTime(s, e);
}

}  // namespace vf::media
