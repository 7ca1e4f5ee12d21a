#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/host/Timeline.h"

namespace
{
    /** 4 bars of 4/4 at 120 bpm, then 140 bpm and 7/8 from bar index 4 (ppq 16, 8 s). */
    Timeline songWithChangesAtBar4()
    {
        Timeline timeline (120.0, { 4, 4 });
        timeline.setTempo (16.0, 140.0);
        timeline.setMeter (16.0, { 7, 8 });
        return timeline;
    }
}

TEST (Timeline, TimeAndPpqFollowTheTempoMap)
{
    const auto timeline = songWithChangesAtBar4();

    struct Case { double seconds, ppq; };
    const Case cases[] = {
        { 0.0, 0.0 },
        { 2.0, 4.0 },
        { 8.0, 16.0 },                    // the change itself
        { 8.0 + 60.0 / 140.0, 17.0 },     // one beat at the new tempo
        { 8.0 + 6.0, 30.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (timeline.ppqAfterSeconds (0.0, c.seconds), c.ppq, 1.0e-9) << c.seconds;
        EXPECT_NEAR (timeline.timeAtPpq (c.ppq), c.seconds, 1.0e-9) << c.ppq;
    }

    EXPECT_EQ (timeline.tempoAtPpq (15.999), 120.0);
    EXPECT_EQ (timeline.tempoAtPpq (16.0), 140.0);
}

// Durations come from the distance between positions, so they are as exact far out in the song,
// or before its start, as near it; across tempo changes they add up segment by segment.
TEST (Timeline, DurationsHoldWhereverTheyStart)
{
    const auto timeline = songWithChangesAtBar4();
    const auto beatAt140 = 60.0 / 140.0;

    struct Case { double from, quarters, seconds; };
    const Case cases[] = {
        { -4.0,    24.0, 2.0 + 8.0 + 4 * beatAt140 },   // before the song, through the change
        { 14.0,     4.0, 1.0 + 2 * beatAt140 },
        { 1.0e12,  16.0, 16 * beatAt140 },
        { 1.0e300, 16.0, 16 * beatAt140 },              // the position no longer moves; the time does
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (timeline.secondsOfQuarters (c.from, c.quarters), c.seconds) << c.from;
        EXPECT_DOUBLE_EQ (timeline.secondsOfQuarters (c.from + c.quarters, -c.quarters), -c.seconds) << c.from;
        EXPECT_DOUBLE_EQ (timeline.quartersInSeconds (c.from, c.seconds), c.quarters) << c.from;
    }

    EXPECT_DOUBLE_EQ (timeline.timeAtPpq (-5.0), -2.5);
    EXPECT_DOUBLE_EQ (timeline.ppqAfterSeconds (1.0e12, 30 * beatAt140), 1.0e12 + 30.0);
}

// Blocks end on whole samples, so the time a bar line is reached at comes back a hair before it
// now and then: that counts as on it. A real distance before it does not.
TEST (Timeline, APositionReachedAHairBeforeABarLineIsOnIt)
{
    const auto timeline = songWithChangesAtBar4();

    EXPECT_EQ (timeline.ppqAfterSeconds (0.0, 8.0 - 1.0e-12), 16.0);
    EXPECT_EQ (timeline.ppqAfterSeconds (16.0, 3.5 * 60.0 / 140.0 - 1.0e-12), 19.5);
    EXPECT_NEAR (timeline.ppqAfterSeconds (0.0, 8.0 - 1.0e-3), 16.0 - 2.0e-3, 1.0e-9);
}

TEST (Timeline, BarsFollowTheMeterMap)
{
    const auto timeline = songWithChangesAtBar4();

    struct Case { double ppq; double index; double startPpq; Timeline::Meter meter; };
    const Case cases[] = {
        { 0.0,             0, 0.0,  { 4, 4 } },
        { 15.5,            3, 12.0, { 4, 4 } },
        { 16.0,            4, 16.0, { 7, 8 } },
        { 19.4,            4, 16.0, { 7, 8 } },
        { 19.5,            5, 19.5, { 7, 8 } },
        { 23.0 - 1.0e-3,   5, 19.5, { 7, 8 } },
        // A position a host gives is taken as it is, even a hair before a bar line.
        { 16.0 - 1.0e-9,   3, 12.0, { 4, 4 } },
        // Before the song, bars count back from bar 0 in the first meter.
        { -5.0,           -2, -8.0, { 4, 4 } },
        { -1.0e-300,      -1, -4.0, { 4, 4 } },
        { 1.0e-300,        0, 0.0,  { 4, 4 } },
        // Far out, the bar still holds the position: 16 + 285714285709 bars of 7/8.
        { 1.0e12,          285714285713.0, 999999999997.5, { 7, 8 } },
        // Bar index 2^31, one past what a 32-bit count from 0 holds.
        { 16.0 + (2147483648.0 - 4) * 3.5 + 1.0,   2147483648.0, 16.0 + (2147483648.0 - 4) * 3.5, { 7, 8 } },
    };

    for (const auto& c : cases)
    {
        const auto bar = timeline.barAtPpq (c.ppq);
        EXPECT_EQ (bar.index, c.index) << c.ppq;
        EXPECT_EQ (bar.startPpq, c.startPpq) << c.ppq;
        EXPECT_EQ (bar.meter, c.meter) << c.ppq;
    }

    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (-2), -8.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (2), 8.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (4), 16.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (6), 23.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (2147483647), 16.0 + (2147483647.0 - 4) * 3.5);
}

// Where a double no longer resolves a bar, a bar is still found for every position: a whole,
// finite index and a start at the position or before it, never after.
TEST (Timeline, EveryFinitePositionHasABarStartingAtOrBeforeIt)
{
    auto timeline = songWithChangesAtBar4();
    timeline.setMeter (1.0e300, { 1, 32 });

    constexpr auto largest = std::numeric_limits<double>::max();
    for (const auto ppq : { 1.0e15 + 0.5, 1.0e17 + 16.0, 1.0e300, 1.0e300 + 1.0e285, largest, -largest, -1.0e300 })
    {
        const auto bar = timeline.barAtPpq (ppq);
        EXPECT_LE (bar.startPpq, ppq) << ppq;
        EXPECT_TRUE (std::isfinite (bar.index) && bar.index == std::round (bar.index)) << ppq << ": " << bar.index;
    }
}

TEST (Timeline, BarsAfterAPositionKeepTheOffsetWithinTheBarAcrossMeterChanges)
{
    const auto timeline = songWithChangesAtBar4();

    struct Case { double from, bars, to; };
    const Case cases[] = {
        { 0.0,  4.0, 16.0 },
        { 0.0,  6.0, 23.0 },
        { 14.0, 1.0, 17.75 },    // half a 4/4 bar on is half a 7/8 bar on
        { 16.0, 0.5, 17.75 },
        { 12.0, 2.5, 21.25 },
        { -5.0, 6.0, 18.625 },   // from before the song into the 7/8, three quarters into a bar
        { 1.0e12, 1.0, 1.0e12 + 3.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.from + timeline.quartersInBars (c.from, c.bars), c.to) << c.from << " + " << c.bars;

    // Where the position cannot move by a bar, the bars still last as long.
    EXPECT_DOUBLE_EQ (timeline.quartersInBars (1.0e300, 4.0), 14.0);
}

TEST (Timeline, AMeterChangeMidBarRemetersThatBarFromItsStart)
{
    Timeline timeline;
    timeline.setMeter (9.0, { 6, 8 });   // within bar index 2, which starts at ppq 8

    const auto bar = timeline.barAtPpq (9.0);
    EXPECT_EQ (bar.index, 2);
    EXPECT_DOUBLE_EQ (bar.startPpq, 8.0);
    EXPECT_EQ (bar.meter, (Timeline::Meter { 6, 8 }));
    EXPECT_EQ (timeline.barAtPpq (11.0).index, 3);
}

TEST (Timeline, AChangeRewritesTheMapFromItsPositionOn)
{
    auto timeline = songWithChangesAtBar4();
    timeline.setMeter (8.0, { 3, 4 });
    timeline.setTempo (8.0, 60.0);

    EXPECT_EQ (timeline.barAtPpq (30.0).meter, (Timeline::Meter { 3, 4 }));
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (4), 14.0);
    EXPECT_EQ (timeline.tempoAtPpq (30.0), 60.0);
    EXPECT_DOUBLE_EQ (timeline.timeAtPpq (10.0), 6.0);
    EXPECT_DOUBLE_EQ (timeline.timeAtPpq (4.0), 2.0);   // before the change, nothing moves
}
