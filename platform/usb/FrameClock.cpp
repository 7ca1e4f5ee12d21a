/*
 * Converts between steady-clock time and bus frames with one fixed factor, in both directions.
 */
#include "FrameClock.h"

#include <cmath>

namespace usb
{

// At 100 ppm the factor is 1.0001e-6, so ten seconds count about 10001 frames.
RealTimeFrameClock::RealTimeFrameClock (double driftPpm)
    : origin (std::chrono::steady_clock::now()),
      framesPerNanosecond ((1.0 + driftPpm * 1.0e-6) / 1.0e6)
{
}

std::uint64_t RealTimeFrameClock::framesElapsed() const
{
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    return static_cast<std::uint64_t> (std::floor (static_cast<double> (elapsed.count()) * framesPerNanosecond));
}

std::chrono::steady_clock::time_point RealTimeFrameClock::timeOfFrame (std::uint64_t frames) const
{
    // Rounded up, because framesElapsed rounds down and would otherwise still report the previous
    // frame.
    const auto nanoseconds = std::ceil (static_cast<double> (frames) / framesPerNanosecond);
    return origin + std::chrono::nanoseconds (static_cast<std::int64_t> (nanoseconds));
}

} // namespace usb
