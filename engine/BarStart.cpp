/*
 * Keeps a plausible host bar start, else counts whole bars: ppq 9.5, anchor 0 and length 4 give 8.
 */
#include "BarStart.h"

#include <cmath>

double resolveBarStart (double ppq, std::optional<double> reported, double lastBarStart, double barLength) noexcept
{
    if (reported && *reported <= ppq && ppq - *reported < barLength)
        return *reported;

    const auto anchor = lastBarStart <= ppq ? lastBarStart : 0.0;
    return anchor + std::floor ((ppq - anchor) / barLength) * barLength;
}
