// Building packets from ring words: the plain copy with its one-word allowance, the right-aligned
// copy, and re-timing with its fall-back.

#include "EngineAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{

constexpr USHORT tick (int phase) { return static_cast<USHORT> (SYNC_WORD_KIND_TICK | phase); }

/** A ring whose words from `start` on are the given ones; everything else is empty. */
struct Ring
{
    std::vector<USHORT> words = std::vector<USHORT> (SHARED_RING_WORDS, SYNC_WORD_EMPTY);

    Ring& place (ULONG start, std::initializer_list<USHORT> values)
    {
        for (const auto value : values)
            words[start++ & SHARED_RING_MASK] = value;
        return *this;
    }
    Ring& fill (ULONG start, ULONG count, USHORT firstValue)
    {
        for (ULONG i = 0; i < count; ++i)
            words[(start + i) & SHARED_RING_MASK] = static_cast<USHORT> (firstValue + i);
        return *this;
    }
};

struct Packet
{
    std::array<USHORT, QTAVO_PACKET_MAX_WORDS + 8> slots {};   // a guard behind the 50 words
    ULONG words = 0;
};

struct CopyCase
{
    const char* name;
    ULONG count;
    ULONG slots;
    bool allowance;
    std::vector<ULONG> emptyAt;      // input positions that are empty words
    ULONG expectedWords;
    std::vector<ULONG> expectedDropped;
};

class CopyRingWordsTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P (CopyRingWordsTest, DropsEmptyWordsFirstAndNonEmptyOnlyFromTheEnd)
{
    const auto& param = GetParam();
    const ULONG start = 8180;    // across the ring's end
    Ring ring;
    ring.fill (start, param.count, 0x5100);
    for (const auto position : param.emptyAt)
        ring.words[(start + position) & SHARED_RING_MASK] = SYNC_WORD_EMPTY;

    Packet packet;
    packet.words = CopyRingWords (ring.words.data(), start, param.count, param.slots, param.allowance, packet.slots.data());

    EXPECT_EQ (packet.words, param.expectedWords);
    std::vector<USHORT> expected;
    for (ULONG i = 0; i < param.count; ++i)
    {
        const bool dropped = std::find (param.expectedDropped.begin(), param.expectedDropped.end(), i) != param.expectedDropped.end();
        if (! dropped)
            expected.push_back (ring.words[(start + i) & SHARED_RING_MASK]);
    }
    expected.resize (param.expectedWords, SYNC_WORD_EMPTY);
    EXPECT_EQ (std::vector<USHORT> (packet.slots.begin(), packet.slots.begin() + packet.words), expected);
    for (auto i = QTAVO_PACKET_MAX_WORDS; i < packet.slots.size(); ++i)
        EXPECT_EQ (packet.slots[i], 0) << "wrote beyond the packet buffer";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CopyRingWordsTest,
    ::testing::Values (CopyCase { "FiftyIntoFortyEightDropsTheTwoEmpties", 50, 48, false, { 3, 7 }, 48, { 3, 7 } },
                       CopyCase { "FortyNineWithAllowanceSendsAll", 49, 48, true, {}, 49, {} },
                       CopyCase { "FortyNineWithoutAllowanceDropsFirstEmpty", 49, 48, false, { 10, 20 }, 48, { 10 } },
                       CopyCase { "FortyNineWithoutAllowanceLosesTheLastWord", 49, 48, false, {}, 48, { 48 } },
                       CopyCase { "FortySevenWithAllowanceSendsFortySeven", 47, 48, true, {}, 47, {} },
                       CopyCase { "FortySevenWithoutAllowanceIsPadded", 47, 48, false, {}, 48, {} },
                       CopyCase { "SixtyIntoFortyFourLosesOnlyFromTheEnd", 60, 44, false, { 0, 1 }, 44,
                                  { 0, 1, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59 } },
                       CopyCase { "OversizedSlotsAreCutAtTheBuffer", 60, 60, false, {}, 50,
                                  { 50, 51, 52, 53, 54, 55, 56, 57, 58, 59 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (AlignedCopyTest, KeepsTheLastWordsRightAligned)
{
    Ring ring;
    ring.fill (100, 60, 0x5100);
    Packet packet;

    packet.words = CopyRingWordsAligned (ring.words.data(), 100, 60, 47, packet.slots.data());
    EXPECT_EQ (packet.words, 47u);
    EXPECT_EQ (packet.slots[0], 0x5100 + 13);
    EXPECT_EQ (packet.slots[46], 0x5100 + 59);

    Packet shortPacket;
    shortPacket.words = CopyRingWordsAligned (ring.words.data(), 100, 10, 48, shortPacket.slots.data());
    EXPECT_EQ (shortPacket.words, 48u);
    EXPECT_EQ (shortPacket.slots[37], 0);
    EXPECT_EQ (shortPacket.slots[38], 0x5100);
    EXPECT_EQ (shortPacket.slots[47], 0x5100 + 9);
}

TEST (RetimeWordsTest, SpreadsTheInputIntervalAndMovesTicksToTheirNewPhase)
{
    Ring ring;
    ring.place (0, { tick (0) }).place (24, { tick (2048) }).place (30, { SYNC_WORD_FILLER });
    // 49 input words over 48 output slots.
    const RETIME_TIMING timing { 0, 49 << 20 };
    Packet packet;

    packet.words = RetimeWords (&timing, ring.words.data(), 0, SHARED_RING_MASK, 49, 48, packet.slots.data());

    EXPECT_EQ (packet.words, 48u);
    EXPECT_EQ (packet.slots[0], tick (0));
    // 24.5 input words of 49 land at 24.0 output slots: slot 24, phase 0.
    EXPECT_EQ (packet.slots[24], tick (0));
    EXPECT_EQ (packet.slots[29], SYNC_WORD_FILLER);
}

TEST (RetimeWordsTest, FallsBackToAPlainCopyForATickBeforeTheFrameStart)
{
    Ring ring;
    ring.place (0, { tick (100), SYNC_WORD_FILLER });
    const RETIME_TIMING timing { 1 << 19, 48 << 20 };    // the frame starts half a word in
    Packet packet;

    packet.words = RetimeWords (&timing, ring.words.data(), 0, SHARED_RING_MASK, 49, 48, packet.slots.data());

    EXPECT_EQ (packet.words, 49u);
    EXPECT_EQ (packet.slots[0], tick (100));
    EXPECT_EQ (packet.slots[1], SYNC_WORD_FILLER);
}

TEST (RetimeWordsTest, FallsBackRatherThanMoveAPlacedTick)
{
    Ring ring;
    // Two ticks that land in the same output slot: the second would have to push the first.
    ring.place (10, { tick (4000), tick (4095) });
    const RETIME_TIMING timing { 0, 96 << 20 };
    Packet packet;

    packet.words = RetimeWords (&timing, ring.words.data(), 0, SHARED_RING_MASK, 50, 48, packet.slots.data());

    EXPECT_EQ (packet.words, 50u);
    EXPECT_EQ (packet.slots[10], tick (4000));
    EXPECT_EQ (packet.slots[11], tick (4095));
}

struct ClockCase
{
    const char* name;
    LONG phase;
    LONG backlog;
    LONG wanted;
    USHORT boundaryWord;      // the word at the fractional boundary
    ULONG maxCount;
    ULONG expectedWords;
    LONG expectedAccepted;
};

class FixedPointClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P (FixedPointClockTest, DecidesTheFrameLength)
{
    const auto& param = GetParam();
    Ring ring;
    ring.fill (0, 60, 0x5100);
    ring.words[48] = param.boundaryWord;
    const RETIME_CLOCK current { param.phase, param.backlog };
    RETIME_CLOCK next {};
    RETIME_TIMING timing {};
    LONG accepted = 99;

    const auto words = StepFixedPointClock (&current, &next, &timing, ring.words.data(), 0, SHARED_RING_MASK, param.maxCount,
                                            48, param.wanted, &accepted);

    EXPECT_EQ (words, param.expectedWords);
    EXPECT_EQ (accepted, param.expectedAccepted);
    if (words != 0)
    {
        EXPECT_EQ (timing.offset, param.phase);
        EXPECT_EQ (next.backlog, param.backlog - param.expectedAccepted - static_cast<LONG> (words) + 48);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FixedPointClockTest,
    ::testing::Values (ClockCase { "WholeFrame", 0, 0, 0, 0x5100, 100, 48, 0 },
                       // A backlog of one word slews by 2^20 / 512 = 2048 units: the boundary word is empty.
                       ClockCase { "EmptyBoundaryWordJoins", 0, 1, 0, SYNC_WORD_EMPTY, 100, 49, 0 },
                       ClockCase { "OtherBoundaryWordWaits", 0, 1, 0, SYNC_WORD_FILLER, 100, 48, 0 },
                       ClockCase { "EarlyTickJoins", 0, 1, 0, tick (0), 100, 49, 0 },
                       ClockCase { "LateTickWaits", 0, 1, 0, tick (4095), 100, 48, 0 },
                       ClockCase { "StepWithinBacklogIsAccepted", 0, 0, -1, 0x5100, 100, 48, -1 },
                       ClockCase { "StepBeyondBacklogIsRefused", 0, -64, 1, 0x5100, 100, 47, 0 },
                       ClockCase { "TooFewWordsInTheRing", 0, 0, 0, 0x5100, 47, 0, 0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

struct DriftCase
{
    const char* name;
    double ppm;     // host clock against the USB clock
};

class FixedPointClockDriftTest : public ::testing::TestWithParam<DriftCase> {};

// The clock against a host that drifts, with single-word steps asked for as the tracker does (at
// most one every 96 frames, and again in the next frame while refused): the words the clock owes
// must be worked off about as fast as steps come, so that the ring stays near where the steps put
// it rather than running off towards an overrun or an underrun.
TEST_P (FixedPointClockDriftTest, KeepsTheRingWhereTheStepsPutIt)
{
    constexpr ULONG nominal = 48;
    constexpr int frames = 60000;
    constexpr int stepInterval = 96;
    Ring ring;
    std::fill (ring.words.begin(), ring.words.end(), static_cast<USHORT> (SYNC_WORD_FILLER));
    RETIME_CLOCK clock {};
    double supplied = 0.0;
    std::int64_t consumed = 0;
    int framesSinceStep = stepInterval;
    double worstFill = 0.0;

    for (int frame = 0; frame < frames; ++frame)
    {
        const double fill = supplied - static_cast<double> (consumed);   // against where the run started
        const double seen = fill - clock.backlog;                         // what the tracker is shown
        LONG wanted = 0;
        if (framesSinceStep >= stepInterval)
            wanted = seen >= 1.0 ? -1 : (seen <= -1.0 ? 1 : 0);

        RETIME_CLOCK next {};
        RETIME_TIMING timing {};
        LONG accepted = 0;
        const auto words = StepFixedPointClock (&clock, &next, &timing, ring.words.data(), 0, SHARED_RING_MASK, 1000,
                                                nominal, wanted, &accepted);
        ASSERT_NE (words, 0u) << frame;
        clock = next;
        consumed += words;
        supplied += nominal * (1.0 + GetParam().ppm * 1e-6);
        framesSinceStep = accepted != 0 ? 0 : framesSinceStep + 1;
        worstFill = std::max (worstFill, std::abs (fill));
    }

    // Well inside the 48 words between the fill band and an underrun.
    EXPECT_LE (worstFill, 24.0);
}

INSTANTIATE_TEST_SUITE_P (Drifts, FixedPointClockDriftTest,
                          ::testing::Values (DriftCase { "Plus200ppm", 200.0 }, DriftCase { "Minus200ppm", -200.0 },
                                             DriftCase { "Plus100ppm", 100.0 }, DriftCase { "Minus100ppm", -100.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

}
