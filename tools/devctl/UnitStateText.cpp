/*
 * Turns what a followed unit reports into text for a script or a terminal. Both summary and live
 * take the position from one helper, so they cannot disagree on how bars and beats are counted.
 * Those two return a line without a line end, while malformed ends each of its lines itself and
 * returns an empty text when there is nothing to list, so a caller can print it straight after a
 * summary.
 */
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
        // Adding 1ull shifts the count and also widens the sum to the type %llu reads. Bar 0, beat
        // 2, tick 5 becomes 1.3.005.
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

std::string malformedWord (const devlink::MalformedWordSeen& seen)
{
    char word[64];
    std::snprintf (word, sizeof (word), "malformed word 0x%04X at slot %llu:", seen.word, static_cast<unsigned long long> (seen.slot));
    std::string text = word;

    // Each word's slot is worked out from firstSlot, as the words lie in consecutive slots: with
    // firstSlot 10 and slot 12, the third word gets the brackets. The buffer is used again here,
    // so the heading must already be in text.
    for (std::size_t i = 0; i < seen.around.size(); ++i)
    {
        std::snprintf (word, sizeof (word), seen.firstSlot + i == seen.slot ? " [0x%04X]" : " 0x%04X", seen.around[i]);
        text += word;
    }
    return text;
}

std::string malformed (const devlink::UnitFollowed& state)
{
    std::string text;

    for (const auto& seen : state.malformed)
        text += malformedWord (seen) + "\n";

    return text;
}
}
