/*
 * Checks the arithmetic of a bar, beat and tick position, with 768 ticks to the beat. It covers
 * packing a position into three ring words, stepping it by one tick, measuring the signed distance
 * between two positions, and setting one from the host's quarter-note position. Most tests run a
 * table of cases built with one small helper.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/SongPosition.h"
#include "engine/SyncRing.h"

namespace
{
    SongPosition at (std::uint32_t bar, std::uint32_t beat, std::uint32_t tick)
    {
        SongPosition position;
        position.setBar (bar);
        position.setBeat (beat);
        position.setTick (tick);
        return position;
    }
}

TEST (SongPosition, WordsSplitBarBeatAndTickOverThreeWords)
{
    std::array<std::uint16_t, SyncRing::size> ring {};
    // Starting two slots before the end puts the third word at index 0, so this also checks that
    // writing wraps around the ring.
    at (0x2ABCD, 0xB7, 0x2F1).writeWords (ring.data(), SyncRing::size - 2);

    // bar 0b10_1010_1011_1100_1101, beat 0b1011_0111, tick 0b10_1111_0001
    EXPECT_EQ (ring[SyncRing::size - 2], 0xBAAF);   // bar bits 6-17
    EXPECT_EQ (ring[SyncRing::size - 1], 0xC36D);   // bar bits 0-5, beat bits 2-7
    EXPECT_EQ (ring[0], 0xDEF1);                    // beat bits 0-1, tick
}

TEST (SongPosition, AdvanceCarriesTicksIntoBeatsAndBeatsIntoBars)
{
    struct Case { SongPosition from; int beatsPerBar; SongPosition to; };
    // A carry needs the last tick, 767, and reaches the bar only from the last beat of the given
    // meter: beat 2 carries in a bar of 3, and beat 0 in a bar of 1.
    const Case cases[] = {
        { at (0, 0, 0),        4, at (0, 0, 1) },
        { at (0, 0, 767),      4, at (0, 1, 0) },
        { at (5, 3, 767),      4, at (6, 0, 0) },
        { at (5, 2, 767),      3, at (6, 0, 0) },
        { at (0, 0, 767),      1, at (1, 0, 0) },
        { at ((1u << 18) - 1, 3, 767), 4, at (0, 0, 0) },   // the bar wraps within 18 bits
    };

    for (const auto& c : cases)
    {
        auto position = c.from;
        position.advanceTick (c.beatsPerBar);
        EXPECT_EQ (position, c.to) << c.from.bar() << "." << c.from.beat() << "." << c.from.tick();
    }
}

TEST (SongPosition, TickDistanceIgnoresBarsAndFoldsIntoHalfABar)
{
    struct Case { SongPosition from, to; int beatsPerBar; int distance; };
    // A 4-beat bar has 3072 ticks. From beat 3, tick 760 (3064) to tick 2 the plain difference is
    // -3062, and adding a bar gives 10. A difference of 1537 is past half a bar and becomes 1537 -
    // 3072 = -1535.
    const Case cases[] = {
        { at (0, 0, 10),  at (0, 0, 13),  4, 3 },
        { at (0, 0, 13),  at (0, 0, 10),  4, -3 },
        { at (7, 1, 0),   at (2, 1, 5),   4, 5 },       // bars do not count
        { at (0, 3, 760), at (0, 0, 2),   4, 10 },      // across the bar line: forward, not back
        { at (0, 0, 2),   at (0, 3, 760), 4, -10 },
        { at (0, 0, 0),   at (0, 2, 0),   4, 1536 },    // exactly half a bar stays
        { at (0, 0, 0),   at (0, 2, 1),   4, -1535 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.from.tickDistance (c.to, c.beatsPerBar), c.distance);
}

TEST (SongPosition, FromPpqFindsTheFirstTickAtOrAfterThePosition)
{
    struct Case { double ppq, barStart; int beatsPerBar; std::uint32_t beat, tick; double nextTickPpq; };
    // The returned position is that of the tick found, not folded into the bar: 11.9999 gives beat
    // 0 but returns 12.0. A tenth of a tick past 9.5 already moves on to tick 385.
    const Case cases[] = {
        { 8.0,                  8.0, 4, 0, 0,   8.0 },
        { 9.5,                  8.0, 4, 1, 384, 9.5 },
        { 9.5 + 0.1 / 768.0,    8.0, 4, 1, 385, 9.5 + 1.0 / 768.0 },
        { 0.4346354166666667,   0.1, 4, 0, 257, 0.1 + 257.0 / 768.0 },   // 257.00000000000006 ticks: whole
        { 11.9999,              8.0, 4, 0, 0,   12.0 },  // rounds up into the next bar: beat 4 is 0
        { 7.5,                  8.0, 4, 0, 0,   8.0 },   // before the bar start
        { 3.75,                 0.0, 3, 0, 576, 3.75 },  // 7/8: the half beat after beat 3 counts as 0
    };

    for (const auto& c : cases)
    {
        // No case expects beat 2 or tick 5, so values left over from the start would fail, while
        // bar 9 must survive.
        auto position = at (9, 2, 5);
        const auto next = position.setFromPpq (c.ppq, c.barStart, c.beatsPerBar);
        EXPECT_EQ (position.bar(), 9u) << c.ppq;
        EXPECT_EQ (position.beat(), c.beat) << c.ppq;
        EXPECT_EQ (position.tick(), c.tick) << c.ppq;
        EXPECT_DOUBLE_EQ (next, c.nextTickPpq) << c.ppq;
    }

    // A position below zero also clears the bar, unlike 7.5 before a bar start of 8.0 above, which
    // keeps it.
    auto beforeZero = at (9, 2, 5);
    EXPECT_EQ (beforeZero.setFromPpq (-0.5, 0.0, 4), 0.0);
    EXPECT_EQ (beforeZero, at (0, 0, 0));
}
