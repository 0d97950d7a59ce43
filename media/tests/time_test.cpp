/*
 * Checks time arithmetic on small hand-worked values, mostly at 600 ticks a second, where a third
 * of a second is exactly 200 ticks. The cases go from making times out of seconds, through sums,
 * scaling and the non-numeric kinds, to ranges built from two times. Equality compares lengths of
 * time, not fields, so expected values are often written at another timescale than the result's.
 */
#include "media/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vf::media {
namespace {

TEST(Time, MakeWithSecondsRoundsToNearestTick) {
    struct Case { double seconds; int32_t timescale; int64_t value; };
    // Halves round away from zero: 0.005 s at 100 ticks is half a tick and gives 1, -0.005 s gives
    // -1, and 0.0049 s, at 0.49 ticks, gives 0.
    const Case cases[] = {{2.5, 600, 1500}, {7.5, 600, 4500}, {1.0 / 3, 600, 200}, {0.0049, 100, 0},
                          {0.005, 100, 1},  {-0.005, 100, -1}, {15.0, 44100, 661500}};
    for (const auto& c : cases) {
        const Time t = Time::makeWithSeconds(c.seconds, c.timescale);
        // Ticks and timescale are compared separately, because equality of whole times would
        // accept the same length at another timescale.
        EXPECT_EQ(t.value, c.value) << c.seconds;
        EXPECT_EQ(t.timescale, c.timescale);
    }
    EXPECT_FALSE(Time::makeWithSeconds(1, 0).isValid());
    EXPECT_FALSE(Time::make(1, -5).isValid());
}

TEST(Time, ArithmeticIsExactAcrossTimescales) {
    // 1/3 s at 600 plus 1/44100 s: exact at the common timescale.
    const Time sum = Time::make(200, 600) + Time::make(1, 44100);
    // The common timescale is 88200: 29400 ticks plus 2 make 29402, which is 14701 at 44100.
    EXPECT_EQ(sum, Time::make(14701, 44100));
    EXPECT_EQ(Time::make(4500, 600) - Time::make(1500, 600), Time::make(5, 1));
    // Adding a frame of 1/30 s ninety thousand times lands exactly on 3000 s.
    Time t = Time::zero();
    for (int i = 0; i < 90000; ++i) t = t + Time::make(1, 30);
    EXPECT_EQ(t, Time::make(3000, 1));
    EXPECT_DOUBLE_EQ(t.seconds(), 3000.0);
    // Large values do not overflow in comparisons.
    EXPECT_LT(Time::make(INT64_MAX / 2, 1000000000), Time::make(INT64_MAX / 2 + 1, 1000000000));
    EXPECT_EQ(Time::make(1, 3), Time::make(200, 600));
}

TEST(Time, MultiplyAndSpecialValues) {
    EXPECT_EQ(multiplyByFloat64(Time::make(6000, 600), 0.5), Time::make(3000, 600));
    EXPECT_EQ(multiplyByFloat64(Time::make(6000, 600), 1 / 0.5), Time::make(12000, 600));
    EXPECT_FALSE((Time::invalid() + Time::zero()).isValid());
    // Opposite infinities have no meaningful sum, while a finite time added to an infinity leaves
    // it as it was.
    EXPECT_FALSE((Time::positiveInfinity() + Time::negativeInfinity()).isValid());
    EXPECT_EQ(Time::positiveInfinity() + Time::make(5, 1), Time::positiveInfinity());
    EXPECT_LT(Time::negativeInfinity(), Time::make(INT64_MIN, 1));
    EXPECT_GT(Time::positiveInfinity(), Time::make(INT64_MAX, 1));
    EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
}

TEST(TimeRange, EndContainsIntersection) {
    const TimeRange r = TimeRange::make(Time::make(1500, 600), Time::make(3000, 600));
    EXPECT_EQ(r.end(), Time::make(4500, 600));
    EXPECT_TRUE(r.containsTime(Time::make(5, 2)));
    EXPECT_FALSE(r.containsTime(Time::make(15, 2)));  // end is exclusive
    EXPECT_EQ(TimeRange::fromTimeToTime(Time::make(0, 100), Time::make(250, 100)).duration, Time::make(5, 2));
    // The range runs from 2.5 s to 7.5 s, so cutting it with 0 to 5 s leaves 2.5 s to 5 s.
    const TimeRange i = r.intersection(TimeRange::make(Time::zero(), Time::make(5, 1)));
    EXPECT_EQ(i, TimeRange::fromTimeToTime(Time::make(5, 2), Time::make(5, 1)));
    EXPECT_TRUE(r.intersection(TimeRange::make(Time::make(10, 1), Time::make(1, 1))).isEmpty());
}

}  // namespace
}  // namespace vf::media
