#pragma once

#include <cstdint>

/** The musical position of the next tick the stream carries.

    Two 32-bit words: the first holds the bar (bits 0-17, counted from 0 at each play pass and
    after a jump) and the beat within the bar in quarter notes (bits 18-25); the second the tick
    within the beat (bits 0-9, 0 to 767).
*/
struct SongPosition
{
    std::uint32_t barBeat = 0;
    std::uint32_t tickWord = 0;

    static constexpr std::uint32_t barMask = (1u << 18) - 1;

    std::uint32_t bar() const noexcept   { return barBeat & barMask; }
    std::uint32_t beat() const noexcept  { return (barBeat >> 18) & 0xFF; }
    std::uint32_t tick() const noexcept  { return tickWord & 0x3FF; }

    void setBar (std::uint32_t bar) noexcept   { barBeat = (barBeat & ~barMask) | (bar & barMask); }
    void setBeat (std::uint32_t beat) noexcept { barBeat = (barBeat & barMask) | ((beat & 0xFF) << 18); }
    void setTick (std::uint32_t tick) noexcept { tickWord = tick & 0x3FF; }

    /** The three song-position words at index, index + 1 and index + 2 of the processor's ring. */
    void writeWords (std::uint16_t* ring, int index) const noexcept;

    /** One tick on: the tick wraps at 768 into the beat, the beat at beatsPerBar into the bar,
        the bar within 18 bits. */
    void advanceTick (int beatsPerBar) noexcept;

    /** Ticks from this position to `other` within one bar (bars ignored), folded into
        -(B/2) .. B/2 with B = beatsPerBar x 768. */
    int tickDistance (const SongPosition& other, int beatsPerBar) const noexcept;

    /** Sets beat and tick to the first tick at or after `ppq` in the bar that starts at
        `barStartPpq` (the bar field is kept) and returns that tick's ppq. */
    double setFromPpq (double ppq, double barStartPpq, int beatsPerBar) noexcept;

    bool operator== (const SongPosition&) const = default;
};
