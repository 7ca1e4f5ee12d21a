#pragma once

#include <chrono>
#include <cstdint>

namespace usb
{

/** The bus's frame counter in real time: one frame per millisecond of the monotonic clock, running
    driftPpm parts per million fast (positive) or slow (negative) against it. */
class RealTimeFrameClock
{
public:
    explicit RealTimeFrameClock (double driftPpm);

    /** Frames elapsed since construction. */
    std::uint64_t framesElapsed() const;

    /** The monotonic time at which the given elapsed frame count is reached. */
    std::chrono::steady_clock::time_point timeOfFrame (std::uint64_t frames) const;

private:
    std::chrono::steady_clock::time_point origin;
    double framesPerNanosecond;
};

} // namespace usb
