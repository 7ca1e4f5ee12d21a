/*
 * Turns what the unit heard into times on the chain's clock, and gives the slot rates and
 * tolerance needed to compare them with the host.
 */
#include "UnitTicks.h"

#include <cmath>
#include <limits>

namespace chain
{

void addUnitTicks (const units::StreamSink& sink, std::uint32_t firstFrame, double slotsPerMs, std::vector<UnitTick>& ticks)
{
    for (const auto& tick : sink.ticks (0, std::numeric_limits<std::size_t>::max()))
        ticks.push_back ({ static_cast<double> (tick.frame - firstFrame) + tick.slotInPacket / slotsPerMs, tick.intoBar });
}

double unitSlotsPerMs (double sampleRate)
{
    // 88200 divides evenly by 11025 and gives 44.1; 96000 leaves 7800 and gives 48.
    return std::fmod (sampleRate, 11025.0) == 0.0 ? 44.1 : 48.0;
}

double wordStepMs (double slotsPerMs)
{
    return 1.0 - (std::floor (slotsPerMs) - 1.0) / slotsPerMs;
}

} // namespace chain
