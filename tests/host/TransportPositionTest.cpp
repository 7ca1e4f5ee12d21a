#include <gtest/gtest.h>

#include <limits>

#include "tools/host/TransportPosition.h"

// A host may put its play head anywhere: the report gives the ppq exactly as it was put, and
// the bar, the tempo and the time that go with it on the timeline, or leaves out what no count
// holds. 120 bpm in 4/4 at 48 kHz: a quarter note is 24000 samples.
TEST (TransportPosition, AfterAMoveTheReportGivesThePpqAsGivenAndTheRestToMatch)
{
    constexpr auto largest = std::numeric_limits<double>::max();
    constexpr std::optional<std::int64_t> none;

    struct Case
    {
        double ppq;
        double barStartPpq;
        std::optional<std::int64_t> barCount;
        std::optional<std::int64_t> timeInSamples;
        bool hasTimeInSeconds = true;
    };

    const Case cases[] = {
        { 6.0,               4.0,    1,                 144000 },
        { -5.0,             -8.0,   -2,                -120000 },
        { 1.0e-300,          0.0,    0,                 0 },
        { -1.0e-300,        -4.0,   -1,                 0 },
        { 15.999999999,     12.0,    3,                 384000 },   // a hair before bar 4: still bar 3
        { 8589934588.0,  8589934588.0, 2147483647,     206158430112000 },   // the start of bar 2^31, counted from 1
        { 8589934592.0,  8589934592.0, 2147483648,     206158430208000 },   // the bar after it
        { 1.0e12,         1.0e12,    250000000000,      24000000000000000 },
        { 1.0e300,        1.0e300,   none,              none },
        { largest,        largest,   none,              none },
        { -largest,      -largest,   none,              none },
    };

    Timeline timeline;
    TransportPosition position (timeline);

    for (const auto& c : cases)
    {
        position.moveTo (c.ppq);
        const auto report = position.report();

        EXPECT_EQ (report.ppq, c.ppq);
        EXPECT_EQ (report.barStartPpq, c.barStartPpq) << c.ppq;
        EXPECT_EQ (report.barCount, c.barCount) << c.ppq;
        EXPECT_EQ (report.timeInSamples, c.timeInSamples) << c.ppq;
        EXPECT_EQ (report.timeInSeconds.has_value(), c.hasTimeInSeconds) << c.ppq;
        EXPECT_EQ (report.bpm, 120.0);
        EXPECT_EQ (report.meter, (Timeline::Meter { 4, 4 }));
    }
}

// Playing on from a jump far out, the position moves by what was played, the tempo map and the
// sample rate followed, as it does near the start of the song.
TEST (TransportPosition, PlayingOnFromAJumpMovesByWhatWasPlayed)
{
    Timeline timeline;
    timeline.setTempo (1.0e12 + 1.0, 60.0);

    TransportPosition position (timeline);
    position.moveTo (1.0e12);
    position.advance (48000);                       // 2 quarter notes at 120 bpm, 1 at 60

    EXPECT_EQ (position.getPpq(), 1.0e12 + 1.5);
    EXPECT_EQ (position.ppqAfter (48000), 1.0e12 + 2.5);
    EXPECT_EQ (position.report().timeInSamples, 24000000000000000 + 48000);

    position.setSampleRate (96000.0);
    EXPECT_EQ (position.getSamplesSinceMove(), 96000);
    EXPECT_EQ (position.getPpq(), 1.0e12 + 1.5);

    position.moveTo (-5.0);
    position.advance (96000 * 2);                   // through the start of the song at 120 bpm
    EXPECT_EQ (position.getPpq(), -1.0);
    EXPECT_EQ (position.report().barStartPpq, -4.0);
}
