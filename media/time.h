#pragma once
// Rational media time: a value counted in ticks of 1/timescale second, plus the special
// invalid and infinite times. All arithmetic is exact integer arithmetic (128-bit
// intermediates); rounding happens only where a result cannot be represented, and then
// to the nearest tick.
#include <compare>
#include <cstdint>

namespace vf::media {

struct Time {
    enum class Kind : uint8_t { Invalid, Numeric, PositiveInfinity, NegativeInfinity };

    int64_t value = 0;
    int32_t timescale = 0;
    Kind kind = Kind::Invalid;

    // value / timescale seconds. A timescale <= 0 gives an invalid time.
    static Time make(int64_t value, int32_t timescale);
    // The time nearest to `seconds` at `timescale` (rounded half away from zero).
    static Time makeWithSeconds(double seconds, int32_t timescale);
    static Time zero() { return make(0, 1); }
    static Time invalid() { return {}; }
    static Time positiveInfinity() { return {0, 0, Kind::PositiveInfinity}; }
    static Time negativeInfinity() { return {0, 0, Kind::NegativeInfinity}; }

    bool isValid() const { return kind != Kind::Invalid; }
    bool isNumeric() const { return kind == Kind::Numeric; }
    bool isInfinite() const { return kind == Kind::PositiveInfinity || kind == Kind::NegativeInfinity; }

    // Seconds as a double (NaN when invalid, +-inf when infinite).
    double seconds() const;
    // The same instant at another timescale, rounded to the nearest tick.
    Time convertScale(int32_t newTimescale) const;

    // Exact comparison across timescales. Invalid times compare equal to each other and
    // below every valid time, so sorting is total.
    friend std::strong_ordering operator<=>(const Time& lhs, const Time& rhs);
    friend bool operator==(const Time& lhs, const Time& rhs) { return (lhs <=> rhs) == 0; }
};

// Sum and difference. Mixed timescales use their least common multiple when it fits,
// otherwise the larger timescale (rounded). Invalid in, invalid out; inf + -inf is invalid.
Time operator+(const Time& lhs, const Time& rhs);
Time operator-(const Time& lhs, const Time& rhs);
Time operator-(const Time& t);
// t * multiplier at t's timescale, rounded to the nearest tick.
Time multiplyByFloat64(const Time& t, double multiplier);
// t * num / den at t's timescale, exact up to rounding of the last tick.
Time multiplyByRatio(const Time& t, int64_t num, int64_t den);
Time min(const Time& a, const Time& b);
Time max(const Time& a, const Time& b);

struct TimeRange {
    Time start = Time::invalid();
    Time duration = Time::invalid();

    static TimeRange make(Time start, Time duration) { return {start, duration}; }
    static TimeRange fromTimeToTime(Time start, Time end) { return {start, end - start}; }

    bool isValid() const { return start.isValid() && duration.isValid() && duration >= Time::zero(); }
    bool isEmpty() const { return !isValid() || duration == Time::zero(); }
    Time end() const { return start + duration; }
    // start <= t < end.
    bool containsTime(const Time& t) const;
    bool containsRange(const TimeRange& other) const;
    // The overlap of two ranges; an empty range at the later start when they do not meet.
    TimeRange intersection(const TimeRange& other) const;

    friend bool operator==(const TimeRange& lhs, const TimeRange& rhs) {
        return lhs.start == rhs.start && lhs.duration == rhs.duration;
    }
};

}  // namespace vf::media
