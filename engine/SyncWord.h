#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "QTavoProtocol.h"
#include "SyncRing.h"

/** The words of the per-sample sync stream, one per base-rate slot, and their encoders. */
namespace SyncWord
{
    inline constexpr std::uint16_t empty           = SYNC_WORD_EMPTY;
    inline constexpr std::uint16_t start           = SYNC_WORD_START;
    inline constexpr std::uint16_t startAutoplay   = SYNC_WORD_START_AUTOPLAY;
    inline constexpr std::uint16_t stop            = SYNC_WORD_STOP;
    inline constexpr std::uint16_t filler          = SYNC_WORD_FILLER;
    inline constexpr std::uint16_t hostCode        = SYNC_WORD_HOST_CODE;
    inline constexpr std::uint16_t hostCodeTrailer = SYNC_WORD_HOST_CODE_TRAILER;
    inline constexpr std::uint16_t timeSignature   = SYNC_WORD_KIND_TIME_SIGNATURE;
    inline constexpr std::uint16_t tempoInteger    = SYNC_WORD_TEMPO_INTEGER;
    inline constexpr std::uint16_t tempoFraction   = SYNC_WORD_TEMPO_FRACTION;
    inline constexpr std::uint16_t tick            = SYNC_WORD_KIND_TICK;
    inline constexpr std::uint16_t songPositionHigh = SYNC_WORD_SONG_POSITION_HIGH;
    inline constexpr std::uint16_t songPositionMid  = SYNC_WORD_SONG_POSITION_MID;
    inline constexpr std::uint16_t songPositionLow  = SYNC_WORD_SONG_POSITION_LOW;

    inline constexpr int ticksPerQuarter = static_cast<int> (SYNC_TICKS_PER_QUARTER);
    inline constexpr int phaseSteps      = static_cast<int> (SYNC_TICK_PHASE_STEPS);

    /** Tempo words exist for 0 to 2047.99 bpm (11 integer bits). */
    inline constexpr double maxEncodableTempo = 2047.99;
}

/** A tick placed in the block: its slot offset and its word (phase in 1/4096 of a slot). */
struct TickPlacement
{
    int slot = 0;
    std::uint16_t word = SyncWord::tick;
};

/** Ticks further from the block start than this lie beyond any block; they are placed here. */
inline constexpr double farTickSlot = 1 << 30;

/** Places a tick that falls `slotOffset` slots after the block start (rounded to the nearest
    1/4096 slot, ties to even). At positions near the limit of a double's precision the offset can
    come out a hair below 0 (that tick goes at phase 0 of slot 0), and a count-in can put it hours
    ahead: the offset is kept within 0 to farTickSlot. */
inline TickPlacement makeTickWord (double slotOffset) noexcept
{
    const auto kept = slotOffset > 0.0 ? std::min (slotOffset, farTickSlot) : 0.0;
    const auto v = static_cast<std::int64_t> (std::nearbyint (kept * SyncWord::phaseSteps));
    return { static_cast<int> (v / SyncWord::phaseSteps),
             static_cast<std::uint16_t> (SyncWord::tick | (v % SyncWord::phaseSteps)) };
}

/** The time-signature word: the numerator's low 8 bits, then the denominator / 2 in 4 bits. */
constexpr std::uint16_t makeTimeSignatureWord (int numerator, int denominator) noexcept
{
    return static_cast<std::uint16_t> (SyncWord::timeSignature
                                       | ((numerator & 0xFF) << 4)
                                       | ((denominator / 2) & 0x0F));
}

/** Writes the two tempo words for 0 <= bpm <= 2047.99 at `index` and `index + 1` of the ring:
    the whole bpm, then the fraction in 1/2048 bpm (bpm x 2048 rounded, ties to even). */
inline void writeTempoWords (std::uint16_t* ring, int index, double bpm) noexcept
{
    const auto v = static_cast<std::int64_t> (std::nearbyint (bpm * 2048.0));
    ring[SyncRing::wrap (index)]     = static_cast<std::uint16_t> (SyncWord::tempoInteger | ((v / 2048) & 0x7FF));
    ring[SyncRing::wrap (index + 1)] = static_cast<std::uint16_t> (SyncWord::tempoFraction | (v % 2048));
}
