/*
 * Builds the pointer's path as timed keys and samples it at any phase. addClick appends three keys
 * at one point, and cursorAt finds the key in force, eases towards the next one and derives
 * button, ring and visibility. Keys must be appended in time order, since the lookup takes the
 * last key whose time has passed.
 */
#include "CursorAnimation.h"

#include "Easing.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
constexpr double clickRingFade = 0.08;
constexpr double fadeInTime = 0.04;
constexpr double fadeOutTime = 0.05;

/** The last key at or before t; the first key when t lies before all of them. */
size_t keyIndexAt (double t, const CursorKeyframes& keys)
{
    size_t c = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].time <= t)
            c = i;
    return c;
}
} // namespace

void addClick (CursorKeyframes& keys, double t, juce::Point<float> p, double arrivalLead)
{
    // Checks the time order in debug builds; the arrival must come after the last key already
    // there.
    jassert (keys.empty() || keys.back().time < t - arrivalLead);
    keys.push_back ({ t - arrivalLead, p.x, p.y, false });
    keys.push_back ({ t, p.x, p.y, true });
    keys.push_back ({ t + 0.02, p.x, p.y, false });
}

CursorState cursorAt (double t, const CursorKeyframes& keys, double fadeOutAt)
{
    CursorState state;
    if (keys.empty())
    {
        state.alpha = 0.0f;
        return state;
    }

    const auto c = keyIndexAt (t, keys);
    const auto& key = keys[c];
    state.x = key.x;
    state.y = key.y;
    if (c + 1 < keys.size() && t > key.time)
    {
        const auto& next = keys[c + 1];
        // The keys of one click share a position, so the pointer stands still between arrival and
        // release.
        const auto u = (float) easedProgress (t, key.time, next.time);
        state.x = key.x + (next.x - key.x) * u;
        state.y = key.y + (next.y - key.y) * u;
    }

    state.pressed = key.pressed;
    // The first key has no predecessor, so no release can have happened before it.
    const auto justReleased = c > 0 && ! key.pressed && keys[c - 1].pressed;
    if (key.pressed)
        state.clickRing = 1.0f;
    else if (justReleased)
        state.clickRing = (float) (1.0 - clamp01 ((t - key.time) / clickRingFade));

    // The smaller of the two fades wins. The pointer is invisible up to the first key's time and
    // again from fadeOutAt + 0.05.
    state.alpha = (float) std::min (1.0 - smoothStep ((t - fadeOutAt) / fadeOutTime),
                                    smoothStep ((t - keys.front().time) / fadeInTime));
    return state;
}
} // namespace AutoDetect
