/*
 * Pins the timing maths the wizard's pictures are drawn from: progress through a span, a fade
 * window, bar and beat counting, and the loop length of each step. The tests call free functions
 * with plain numbers, so no window or processor is involved. Most cases sit on or beside a
 * boundary, where a changed comparison shows first.
 */
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/SceneTiming.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AutoDetect;

namespace
{
struct ProgressCase
{
    double t, start, end, linear;
};

TEST (Easing, LinearProgressIncludingAZeroLengthSpan)
{
    const ProgressCase cases[] = {
        { 0.1, 0.2, 0.6, 0.0 },  { 0.4, 0.2, 0.6, 0.5 }, { 0.9, 0.2, 0.6, 1.0 },
        // Equal times divided by zero before: now a step at the common time, never NaN.
        { 0.29, 0.3, 0.3, 0.0 }, { 0.3, 0.3, 0.3, 1.0 }, { 0.31, 0.3, 0.3, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "t " << c.t << " from " << c.start << " to " << c.end);
        EXPECT_DOUBLE_EQ (linearProgress (c.t, c.start, c.end), c.linear);
        EXPECT_DOUBLE_EQ (easedProgress (c.t, c.start, c.end), smoothStep (c.linear));
    }
}

TEST (Easing, FadeWindowRisesHoldsAndFalls)
{
    // With a ramp of 0.1 the window rises from 0.2 to 0.3 and falls from 0.7 to 0.8, so both ramps
    // lie inside the span; 0.25 is halfway up and gives 0.5.
    const std::pair<double, double> cases[] = { { 0.1, 0.0 }, { 0.2, 0.0 }, { 0.25, 0.5 }, { 0.3, 1.0 }, { 0.5, 1.0 },
                                                { 0.7, 1.0 }, { 0.75, 0.5 }, { 0.8, 0.0 }, { 0.9, 0.0 } };
    for (const auto& [t, expected] : cases)
        EXPECT_NEAR (fadeWindow (t, 0.2, 0.8, 0.1), expected, 1e-9) << "t " << t;
}

TEST (Easing, FadeWindowWithoutRampIsOpenFromStartToEnd)
{
    // Without a ramp the start belongs to the window and the end does not.
    const std::pair<double, double> cases[] = { { 0.19, 0.0 }, { 0.2, 1.0 }, { 0.79, 1.0 }, { 0.8, 0.0 } };
    for (const auto& [t, expected] : cases)
    {
        const auto value = fadeWindow (t, 0.2, 0.8, 0.0);
        EXPECT_FALSE (std::isnan (value)) << "t " << t;
        EXPECT_DOUBLE_EQ (value, expected) << "t " << t;
    }
}

TEST (SceneTiming, BarAndBeatOfAPlayheadPosition)
{
    // Bars have four beats and both counts start at 1: beat 5.0 is one past the bar line at 4, so
    // bar 2, beat 2. Before zero, -0.6 gives bar 0 but beat 1, not the 4 that wrapping round would
    // give.
    const std::tuple<double, int, int> cases[] = { { -0.6, 0, 1 }, { 0.0, 1, 1 }, { 3.99, 1, 4 },
                                                   { 5.0, 2, 2 },  { 8.0, 3, 1 }, { 8.3, 3, 1 } };
    for (const auto& [beat, bar, beatNumber] : cases)
    {
        EXPECT_EQ (barOfBeat (beat), bar) << "beat " << beat;
        EXPECT_EQ (beatInBar (beat), beatNumber) << "beat " << beat;
    }
}

TEST (SceneTiming, PeriodsOfTheSteps)
{
    EXPECT_EQ (animationPeriod (Step::chooseSource), 0.0);
    EXPECT_EQ (animationPeriod (Step::record), 8.0);
    EXPECT_EQ (animationPeriod (Step::route), 6.5);
    EXPECT_EQ (animationPeriod (Step::playBack), 6.0);
    EXPECT_EQ (animationPeriod (Step::done), 2.2);
}
} // namespace
