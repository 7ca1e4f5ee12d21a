/*
 * Gives the pictures their loop lengths and converts a running beat count into bar and beat
 * numbers.
 */
#include "SceneTiming.h"

#include <algorithm>
#include <cmath>

namespace AutoDetect
{
double animationPeriod (Step step)
{
    switch (step)
    {
        case Step::record:   return 8.0;
        case Step::route:    return 6.5;
        case Step::playBack: return 6.0;
        case Step::done:     return 2.2;
        case Step::chooseSource: break;
    }
    return 0.0;
}

int beatInBar (double beat)
{
    // Beat 5.5 leaves 1.5 within its bar, which is beat 2.
    return (int) std::floor (std::fmod (std::max (beat, 0.0), 4.0)) + 1;
}

int barOfBeat (double beat)
{
    // Rounds down, not towards zero: beat -1 gives bar 0.
    return (int) std::floor (beat / 4.0) + 1;
}
} // namespace AutoDetect
