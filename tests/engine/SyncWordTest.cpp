/*
 * Pins down the exact bits of the 16-bit words for tick position, time signature and tempo, so
 * that a change to rounding, field layout or the carry into the next whole unit fails a case.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/SyncWord.h"

TEST (SyncWord, TickPlacementRoundsToTheNearestPhaseStepWithTiesToEven)
{
    // A slot has 4096 phase steps: 2.25 gives slot 2 and 0.25 * 4096 = 1024 = 0x400. When rounding
    // reaches 4096, the word must carry into the next slot with phase 0.
    struct Case { double offset; int slot; std::uint16_t word; };
    const Case cases[] = {
        { 0.0,                0, 0xA000 },
        { 0.5,                0, 0xA800 },
        { 2.25,               2, 0xA400 },
        { 1.0 - 1.0 / 8192.0, 1, 0xA000 },   // half a step below the slot: 4095.5 -> 4096
        { 3.0 / 8192.0,       0, 0xA002 },   // 1.5 steps: the tie goes to the even step
        { 5.0 / 8192.0,       0, 0xA002 },   // 2.5 steps: likewise
        { 117.999,          117, static_cast<std::uint16_t> (0xA000 | 4092) },
    };

    for (const auto& c : cases)
    {
        const auto tick = makeTickWord (c.offset);
        EXPECT_EQ (tick.slot, c.slot) << c.offset;
        EXPECT_EQ (tick.word, c.word) << c.offset;
    }
}

TEST (SyncWord, TimeSignatureWordPacksNumeratorAndHalfTheDenominator)
{
    // 7/8 packs as 0x6000 | (7 << 4) | (8 / 2) = 0x6074. Halving lets a denominator of 16 fit the
    // low four bits.
    EXPECT_EQ (makeTimeSignatureWord (4, 4), 0x6042);
    EXPECT_EQ (makeTimeSignatureWord (7, 8), 0x6074);
    EXPECT_EQ (makeTimeSignatureWord (6, 8), 0x6064);
    EXPECT_EQ (makeTimeSignatureWord (3, 2), 0x6031);
    EXPECT_EQ (makeTimeSignatureWord (15, 16), 0x60F8);
}

TEST (SyncWord, TempoWordsCarryWholeBpmAndTheFractionIn2048ths)
{
    // For 120.5 the pair is 0x7800 | 120 = 0x7878 and 0x7000 | 0.5 * 2048 = 0x7400.
    struct Case { double bpm; std::uint16_t integer; std::uint16_t fraction; };
    const Case cases[] = {
        { 120.5,   0x7878, 0x7400 },
        { 30.0,    0x781E, 0x7000 },
        { 0.0,     0x7800, 0x7000 },
        { 133.0,   0x7885, 0x7000 },
        { 2047.99, 0x7FFF, static_cast<std::uint16_t> (0x7000 | 2028) },
        { 119.99999, 0x7878, 0x7000 },   // rounds up into the next whole bpm
    };

    for (const auto& c : cases)
    {
        std::array<std::uint16_t, SyncRing::size> ring {};
        writeTempoWords (ring.data(), SyncRing::size - 1, c.bpm);   // the pair wraps around the ring end

        EXPECT_EQ (ring[SyncRing::size - 1], c.integer) << c.bpm;
        EXPECT_EQ (ring[0], c.fraction) << c.bpm;
    }
}
