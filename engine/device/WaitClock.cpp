/*
 * Gives waiting code its clock: the lent one while a ScopedWaitClock lives, else one wall clock
 * shared by the process. Each loan puts back the clock it replaced, so nested loans must end in
 * reverse order, and a lent clock must outlive its loan.
 */
#include "WaitClock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <juce_core/juce_core.h>

namespace
{
    class WallClock final : public WaitClock
    {
    public:
        double nowMs() override            { return juce::Time::getMillisecondCounterHiRes(); }
        void sleepMs (int ms) override     { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }
    };

    std::atomic<WaitClock*>& lentClock()
    {
        static std::atomic<WaitClock*> clock { nullptr };
        return clock;
    }
}

WaitClock& WaitClock::current()
{
    if (auto* lent = lentClock().load())
        return *lent;

    static WallClock wall;
    return wall;
}

ScopedWaitClock::ScopedWaitClock (WaitClock& clock)
    : previous (lentClock().exchange (&clock))
{
}

ScopedWaitClock::~ScopedWaitClock()
{
    lentClock().store (previous);
}
