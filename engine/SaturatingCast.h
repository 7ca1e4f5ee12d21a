#pragma once

#include <cmath>
#include <limits>

/** A double from the host (or derived from one) as an integer, truncated toward zero: values
    beyond the integer's range give its limits and NaN gives 0, where a plain conversion would be
    undefined. */
template <typename Integer>
constexpr Integer saturatingCast (double value) noexcept
{
    constexpr auto lowest = static_cast<double> (std::numeric_limits<Integer>::lowest());
    constexpr auto highest = static_cast<double> (std::numeric_limits<Integer>::max());

    if (! (value == value))
        return 0;

    if (value <= lowest)
        return std::numeric_limits<Integer>::lowest();

    // The integer's maximum may round up to a double just above it (2^63 for int64): compare with >=.
    if (value >= highest)
        return std::numeric_limits<Integer>::max();

    return static_cast<Integer> (value);
}
