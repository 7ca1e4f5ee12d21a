#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/device/WaitClock.h"

namespace chain
{

/** The chain's frames as the clock a thread waits on while it waits for the driver: the caller
    runs frames only while that thread sleeps, and exactly as many as it sleeps, so its wait
    spans the same frames every run however the threads are scheduled. */
class FrameWaitClock final : public WaitClock
{
public:
    /** Frames run here so far, in ms. */
    double nowMs() override;
    /** Returns once the caller of runWhileWaiting has run `ms` frames. */
    void sleepMs (int ms) override;

    /** Runs `work` until it returns, and `advanceFrame` on a thread of its own whenever it sleeps;
        every wait on the driver meanwhile runs on this clock. */
    void runWhileWaiting (const std::function<void()>& work, const std::function<void()>& advanceFrame);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t frames = 0;
    std::optional<std::uint64_t> wakeAt;   // the sleeper's frame to wake at
    bool running = false;                  // a runWhileWaiting runs the frames
    bool workDone = false;
};

} // namespace chain
