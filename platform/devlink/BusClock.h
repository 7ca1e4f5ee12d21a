#pragma once

#include "Messages.h"

#include <cmath>
#include <cstdint>

namespace devlink
{

/** The device host's bus set against this machine's monotonic clock: bus frame `frame` began at
    `ms` (ms since the steady clock's epoch). A frame lasts 1 ms; a bus made to drift is taken as
    keeping time, so a clock set near the ticks it times serves best. */
struct BusClock
{
    std::uint32_t frame = 0;
    double ms = 0.0;

    /** When the unit sounded a tick it heard, on the monotonic clock: its word's place on the bus
        and the unit's own delay from a word to its sound. */
    double msOf (const TickHeard& tick, double slotsPerMs, double soundDelayMs) const
    {
        const auto frames = static_cast<std::int32_t> (tick.frame - frame);   // the counter wraps
        return ms + static_cast<double> (frames) + tick.slotInPacket / slotsPerMs + soundDelayMs;
    }
};

/** Slots of a unit's stream per millisecond: 44.1 for the 44.1 kHz family of host rates, else 48. */
inline double unitSlotsPerMs (double sampleRate)
{
    return std::fmod (sampleRate, 44100.0) == 0.0 ? 44.1 : 48.0;
}

} // namespace devlink
