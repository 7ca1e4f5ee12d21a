#include "DevicePoller.h"

#include <algorithm>

#include "DeviceManager.h"
#include "DeviceSession.h"

namespace
{
    constexpr int fastIntervalMs = 500;
    constexpr int slowestIntervalMs = 4000;

    /** Latencies are in 0.1 ms; anything above this is a misreading, not a device. */
    constexpr std::uint16_t largestDeviceLatency = 999;

    /** Longer than a cycle can take once told to leave: the latency read, which the driver
        completes in the call, a label step of two 100 ms transfers, and the device manager's lock,
        which a notification's rescan holds for up to 100 ms per removed unit. Only a platform call
        that never returns runs into it, and then the thread is ended rather than the host held. */
    constexpr int pollerStopTimeoutMs = 3000;

    /** The session word without its driver session id: connected bit, serial and slot. */
    constexpr std::int64_t sessionHalfOf (std::int64_t word) noexcept
    {
        return static_cast<std::int64_t> (static_cast<std::uint64_t> (word) & 0xFFFFFFFF00000000ull);
    }
}

DevicePoller::DevicePoller (DeviceManager& devicesToPoll, const std::atomic<std::int64_t>& session, PublishLatency publish)
    : juce::Thread ("Q-TAVO device poller"),
      devices (devicesToPoll),
      deviceSession (session),
      publishDeviceLatency (std::move (publish))
{
}

DevicePoller::~DevicePoller()
{
    stop();
}

void DevicePoller::start()
{
    startThread();
}

void DevicePoller::wake()
{
    notify();
}

void DevicePoller::stop()
{
    // stopThread raises the exit flag and ends the wait (notify) before it waits.
    stopThread (pollerStopTimeoutMs);
}

void DevicePoller::run()
{
    runDevicePoller();
}

void DevicePoller::runDevicePoller()
{
    int intervalMs = fastIntervalMs;
    std::int64_t lastHalf = 0;
    bool unsupported = false;

    while (! threadShouldExit())
    {
        const auto word = deviceSession.load();
        const auto half = sessionHalfOf (word);
        bool sessionMoved = false;

        if (half != lastHalf)
        {
            lastHalf = half;
            publishDeviceLatency (half, 0);
            intervalMs = fastIntervalMs;
            unsupported = false;
        }

        if (DeviceSessionWord::isConnected (word) && ! unsupported)
        {
            std::uint16_t value = 0;
            const auto result = devices.readDeviceLatency (DeviceSessionWord::slotOf (word),
                                                           DeviceSessionWord::sessionIdOf (word), &value);

            // A connect or disconnect during the read: start over with the new session at once.
            sessionMoved = deviceSession.load() != word;

            if (! sessionMoved)
            {
                if (result == DeviceManager::LatencyReadResult::unsupported)
                {
                    unsupported = true;
                    publishDeviceLatency (half, 0);
                }
                else if (result == DeviceManager::LatencyReadResult::ok && value <= largestDeviceLatency)
                {
                    publishDeviceLatency (half, value);
                    intervalMs = fastIntervalMs;
                }
                else
                {
                    intervalMs = std::min (2 * intervalMs, slowestIntervalMs);
                }
            }
        }

        if (! sessionMoved)
        {
            devices.pollLabels();
            wait (intervalMs);
        }
    }
}
