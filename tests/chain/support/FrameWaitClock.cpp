#include "FrameWaitClock.h"

#include <algorithm>
#include <thread>

#include <juce_core/juce_core.h>

namespace chain
{

double FrameWaitClock::nowMs()
{
    const std::scoped_lock lock (mutex);
    return static_cast<double> (frames);
}

void FrameWaitClock::sleepMs (int ms)
{
    std::unique_lock lock (mutex);
    jassert (running);   // with nobody to run the frames, the sleep would never end
    wakeAt = frames + static_cast<std::uint64_t> (std::max (ms, 0));
    changed.notify_all();
    changed.wait (lock, [this] { return ! wakeAt; });
}

void FrameWaitClock::runWhileWaiting (const std::function<void()>& work, const std::function<void()>& advanceFrame)
{
    const ScopedWaitClock lent (*this);
    {
        const std::scoped_lock lock (mutex);
        running = true;
        workDone = false;
    }

    // The work keeps the caller's thread (the plug-in's disconnect belongs to the message thread);
    // the frames run on one of their own.
    std::thread frameRunner ([&]
    {
        std::unique_lock lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return workDone || wakeAt; });
            if (workDone)
                return;

            while (frames < *wakeAt)
            {
                lock.unlock();
                advanceFrame();
                lock.lock();
                ++frames;
            }
            wakeAt.reset();
            changed.notify_all();
        }
    });

    work();
    {
        const std::scoped_lock lock (mutex);
        workDone = true;
        running = false;
        changed.notify_all();
    }
    frameRunner.join();
}

} // namespace chain
