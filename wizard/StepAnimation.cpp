#include "StepAnimation.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace AutoDetect
{
std::optional<double> animationPeriodSeconds (Step step)
{
    switch (step)
    {
        case Step::record:   return 8.0;
        case Step::route:    return 6.5;
        case Step::playBack: return 6.0;
        case Step::done:     return 2.2;
        case Step::chooseSource:
        default:             return std::nullopt;
    }
}

double scenePhase (Step step, double elapsedSeconds)
{
    const auto period = animationPeriodSeconds (step);
    if (! period)
        return 0.0;

    jassert (elapsedSeconds >= 0.0);
    if (step == Step::done)
        return std::min (elapsedSeconds / *period, 0.999);
    return std::fmod (elapsedSeconds, *period) / *period;
}
} // namespace AutoDetect
