/*
 * Turns the seconds spent on a step into a position within its picture's loop.
 */
#include "StepAnimation.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

#include "wizard/scenes/primitives/SceneTiming.h"

namespace AutoDetect
{
namespace
{
constexpr double heldResultPhase = 0.999;
} // namespace

double scenePhase (Step step, double elapsedSeconds)
{
    const auto period = animationPeriod (step);
    // This also keeps a zero period out of the divisions below.
    if (period <= 0.0)
        return 0.0;

    jassert (elapsedSeconds >= 0.0);
    if (step == Step::done)
        return std::min (elapsedSeconds / period, heldResultPhase);
    // With a period of 4 s, 9 s leaves a remainder of 1 and gives 0.25.
    return std::fmod (elapsedSeconds, period) / period;
}

bool sceneHolds (Step step, double elapsedSeconds)
{
    return step == Step::done && scenePhase (step, elapsedSeconds) >= heldResultPhase;
}
} // namespace AutoDetect
