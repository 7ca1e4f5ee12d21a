#include "WaitClock.h"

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
}

WaitClock& WaitClock::wall()
{
    static WallClock clock;
    return clock;
}
