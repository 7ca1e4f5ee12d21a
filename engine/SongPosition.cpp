/*
 * Does the tick arithmetic of the song position: placing it from a host position in quarter notes,
 * stepping it, comparing two of them and packing one into three ring words. Bar, beat and tick are
 * split across words, and a comparison works within one bar, so it wraps at the bar line.
 */
#include "SongPosition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "SyncRing.h"
#include "SyncWord.h"

void SongPosition::writeWords (std::uint16_t* ring, int index) const noexcept
{
    const auto b = bar();
    const auto bt = beat();
    // The 18-bit bar and 8-bit beat straddle the words: bar 100, beat 5, tick 300 goes out as 1,
    // then 36 and 1, then 1 and 300.
    ring[SyncRing::wrap (index)]     = static_cast<std::uint16_t> (SyncWord::songPositionHigh | ((b >> 6) & 0xFFF));
    ring[SyncRing::wrap (index + 1)] = static_cast<std::uint16_t> (SyncWord::songPositionMid | ((b & 0x3F) << 6) | ((bt >> 2) & 0x3F));
    ring[SyncRing::wrap (index + 2)] = static_cast<std::uint16_t> (SyncWord::songPositionLow | ((bt & 0x3) << 10) | tick());
}

void SongPosition::advanceTick (int beatsPerBar) noexcept
{
    auto t = tick() + 1;

    if (t < static_cast<std::uint32_t> (SyncWord::ticksPerQuarter))
    {
        setTick (t);
        return;
    }

    setTick (0);
    auto b = beat() + 1;

    // Testing with >= also wraps a beat left over from a longer meter.
    if (b >= static_cast<std::uint32_t> (beatsPerBar))
    {
        b = 0;
        setBar (bar() + 1);
    }

    setBeat (b);
}

int SongPosition::tickDistance (const SongPosition& other, int beatsPerBar) const noexcept
{
    const auto distance = (static_cast<int> (other.beat()) - static_cast<int> (beat())) * SyncWord::ticksPerQuarter
                        + static_cast<int> (other.tick()) - static_cast<int> (tick());
    const auto ticksPerBar = beatsPerBar * SyncWord::ticksPerQuarter;

    // Take the short way round the bar line: with 4 beats, from beat 3 tick 767 to beat 0 tick 0
    // is -3071, which folds to 1.
    if (distance > ticksPerBar / 2)
        return distance - ticksPerBar;

    if (distance < -(ticksPerBar / 2))
        return distance + ticksPerBar;

    return distance;
}

namespace
{
    /** A value within double-precision tolerance of a whole number counts as that number. */
    bool isWholeWithinTolerance (double value, double whole) noexcept
    {
        const auto difference = std::abs (value - whole);
        // Near zero the relative tolerance shrinks to almost nothing, so this absolute bound takes
        // over.
        return difference <= DBL_MIN
            || difference <= std::max (std::abs (value), std::abs (whole)) * DBL_EPSILON;
    }
}

double SongPosition::setFromPpq (double ppq, double barStartPpq, int beatsPerBar) noexcept
{
    // Before the song's start the next tick is the one at ppq 0, whatever the bar start; only this
    // branch resets the bar too.
    if (ppq < 0.0)
    {
        setBar (0);
        setBeat (0);
        setTick (0);
        return 0.0;
    }

    const auto t = ppq * SyncWord::ticksPerQuarter - barStartPpq * SyncWord::ticksPerQuarter;

    if (t < 0.0)
    {
        setBeat (0);
        setTick (0);
        return barStartPpq;
    }

    const auto nearest = std::nearbyint (t);
    // Rounding up finds the next tick, but a product such as 768.0000000000001 must stay 768 or
    // that tick would be skipped.
    const auto wholeTicks = isWholeWithinTolerance (t, nearest) ? nearest : std::ceil (t);
    const auto ticks = static_cast<std::uint32_t> (std::fmod (wholeTicks, 4294967296.0)); // as a u32
    const auto quarter = static_cast<std::uint32_t> (SyncWord::ticksPerQuarter);
    const auto beatIndex = (ticks / quarter) & 0xFF;

    // Rounding up can reach the next bar line: tick 3072 with 4 beats is beat 4, stored as 0,
    // while the returned ppq still counts all 3072.
    setBeat (beatIndex >= static_cast<std::uint32_t> (beatsPerBar) ? 0 : beatIndex);
    setTick (ticks % quarter);
    return barStartPpq + static_cast<double> (ticks) / SyncWord::ticksPerQuarter;
}
