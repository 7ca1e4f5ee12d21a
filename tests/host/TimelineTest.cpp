#include <gtest/gtest.h>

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
        EXPECT_NEAR (timeline.ppqAtTime (c.seconds), c.ppq, 1.0e-9) << c.seconds;
        EXPECT_NEAR (timeline.timeAtPpq (c.ppq), c.seconds, 1.0e-9) << c.ppq;
    }

    EXPECT_EQ (timeline.tempoAtPpq (15.999), 120.0);
    EXPECT_EQ (timeline.tempoAtPpq (16.0), 140.0);
}

TEST (Timeline, BarsFollowTheMeterMap)
{
    const auto timeline = songWithChangesAtBar4();

    struct Case { double ppq; int index; double startPpq; Timeline::Meter meter; };
    const Case cases[] = {
        { 0.0,             0, 0.0,  { 4, 4 } },
        { 15.5,            3, 12.0, { 4, 4 } },
        { 16.0,            4, 16.0, { 7, 8 } },
        { 19.4,            4, 16.0, { 7, 8 } },
        { 19.5,            5, 19.5, { 7, 8 } },
        { 16.0 - 1.0e-9,   4, 16.0, { 7, 8 } },   // rounding noise before a bar line is on it
        { 23.0 - 1.0e-3,   5, 19.5, { 7, 8 } },   // a real distance before it is not
    };

    for (const auto& c : cases)
    {
        const auto bar = timeline.barAtPpq (c.ppq);
        EXPECT_EQ (bar.index, c.index) << c.ppq;
        EXPECT_DOUBLE_EQ (bar.startPpq, c.startPpq) << c.ppq;
        EXPECT_EQ (bar.meter, c.meter) << c.ppq;
    }

    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (2), 8.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (4), 16.0);
    EXPECT_DOUBLE_EQ (timeline.ppqOfBar (6), 23.0);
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
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (timeline.ppqAfterBars (c.from, c.bars), c.to) << c.from << " + " << c.bars;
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
