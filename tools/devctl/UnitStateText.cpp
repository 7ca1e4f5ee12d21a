#include "UnitStateText.h"

#include <cstdio>

namespace UnitStateText
{
namespace
{
    /** The unit counts bars and beats from 0 on the wire. */
    std::string position (const devlink::UnitFollowed& state)
    {
        char text[48];
        std::snprintf (text, sizeof (text), "%llu.%llu.%03u", state.bar + 1ull, state.beat + 1ull, state.tick);
        return text;
    }
}

std::string summary (const devlink::UnitFollowed& state)
{
    char text[400];
    std::snprintf (text, sizeof (text),
                   "running=%d tempo=%.3f meter=%d/%d position=%s host=%d slots=%llu ticks=%llu last_tick_slot=%.4f frame=%u"
                   " malformed_words=%llu packets_lost=%llu words_lost=%llu",
                   state.running ? 1 : 0, state.tempo, state.numerator, state.denominator, position (state).c_str(),
                   state.hostCode, static_cast<unsigned long long> (state.slotsSeen),
                   static_cast<unsigned long long> (state.ticksSeen), state.lastTickSlot, state.currentFrame,
                   static_cast<unsigned long long> (state.malformedWords), static_cast<unsigned long long> (state.packetsLost),
                   static_cast<unsigned long long> (state.wordsLost));
    return text;
}

std::string live (const devlink::UnitFollowed& state)
{
    char text[400];
    std::snprintf (text, sizeof (text), "%-7s %8.3f bpm  %d/%d  %s  host %d  ticks %llu  frame %u",
                   state.running ? "playing" : "stopped", state.tempo, state.numerator, state.denominator,
                   position (state).c_str(), state.hostCode, static_cast<unsigned long long> (state.ticksSeen),
                   state.currentFrame);
    return text;
}
}
