#include "UnitTicks.h"

#include <cmath>

namespace chain
{

void addUnitTicks (const units::StreamSink& sink, std::uint32_t firstFrame, double slotsPerMs, std::vector<UnitTick>& ticks)
{
    const auto words = sink.words();
    for (const auto& event : sink.events())
    {
        if (event.kind != SyncStreamDecoder::Event::Kind::tick || event.slot < 0
            || static_cast<std::size_t> (event.slot) >= words.size())
            continue;
        const auto& word = words[(std::size_t) event.slot];
        ticks.push_back ({ static_cast<double> (word.frame - firstFrame) + (word.position + event.phase / 4096.0) / slotsPerMs,
                           event.position.beat * SYNC_TICKS_PER_QUARTER + event.position.tick });
    }
}

double unitSlotsPerMs (double sampleRate)
{
    return std::fmod (sampleRate, 11025.0) == 0.0 ? 44.1 : 48.0;
}

} // namespace chain
