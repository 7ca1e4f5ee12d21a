#pragma once

#include <cstdint>
#include <vector>

#include "StreamSink.h"

namespace chain
{

/** A tick the unit played, on the chain's clock. */
struct UnitTick
{
    double ms = 0.0;            // since the chain's first frame
    std::uint32_t intoBar = 0;  // beat x 768 + tick
};

/** The sink's ticks, in the order it heard them, as the bus carried their words: firstFrame is
    the bus frame of the chain's first. The chain's plug-in is not told the unit's latency (no
    device poller runs), so the unit sounds each tick as its word arrives. */
void addUnitTicks (const units::StreamSink& sink, std::uint32_t firstFrame, double slotsPerMs, std::vector<UnitTick>& ticks);

/** Slots of the unit's stream per millisecond at a host rate: 44.1 for the 44.1 kHz family, else 48. */
double unitSlotsPerMs (double sampleRate);

/** The most one word moves a tick on the bus clock, which times a packet's slots at slotsPerMs from
    its frame's start: a slot, or, across the end of a packet with fewer words than a millisecond's
    44.1 slots, a tenth of a slot more. */
double wordStepMs (double slotsPerMs);

} // namespace chain
