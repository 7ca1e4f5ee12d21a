#pragma once

#include <chrono>
#include <cstdint>

/** Milliseconds on a clock that never jumps: the pause watchdog must not react to a change of
    the wall clock. */
inline std::int64_t monotonicMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
