#include "Easing.h"

#include <algorithm>

namespace AutoDetect
{
double clamp01 (double x)
{
    return std::clamp (x, 0.0, 1.0);
}

double smoothStep (double x)
{
    const auto c = clamp01 (x);
    return c * c * (3.0 - 2.0 * c);
}

double linearProgress (double t, double start, double end)
{
    // A zero-length span would divide by zero: the step is taken at once instead.
    if (end == start)
        return t < start ? 0.0 : 1.0;
    return clamp01 ((t - start) / (end - start));
}

double easedProgress (double t, double start, double end)
{
    return smoothStep (linearProgress (t, start, end));
}

double fadeWindow (double t, double start, double end, double ramp)
{
    return std::min (1.0 - easedProgress (t, end - ramp, end), easedProgress (t, start, start + ramp));
}
} // namespace AutoDetect
