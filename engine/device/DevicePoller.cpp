#include "engine/PluginAudioProcessor.h"

namespace
{
    constexpr int fastIntervalMs = 500;
    constexpr int slowestIntervalMs = 4000;

    /** Latencies are in 0.1 ms; anything above this is a misreading, not a device. */
    constexpr std::uint16_t largestDeviceLatency = 999;

    /** The session word without its driver session id: connected bit, serial and slot. */
    constexpr std::int64_t sessionHalfOf (std::int64_t word) noexcept
    {
        return static_cast<std::int64_t> (static_cast<std::uint64_t> (word) & 0xFFFFFFFF00000000ull);
    }
}

void PluginAudioProcessor::runDevicePoller()
{
    int intervalMs = fastIntervalMs;
    std::int64_t lastHalf = 0;
    bool unsupported = false;

    while (! pollerShouldExit.load())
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
            const auto result = deviceManager->readDeviceLatency (DeviceSessionWord::slotOf (word),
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
            deviceManager->pollLabels();
            pollerWakeEvent.wait (intervalMs);
        }
    }
}

void PluginAudioProcessor::publishDeviceLatency (std::int64_t sessionHalf, std::uint16_t value)
{
    const auto old = deviceLatencyWord.exchange (sessionHalf | value);

    if (static_cast<std::uint16_t> (old & 0xFFFF) != value)
    {
        deviceLatencyChanged.exchange (true);
        triggerAsyncUpdate();
    }
}

std::uint16_t PluginAudioProcessor::getDeviceLatency() const noexcept
{
    const auto word = deviceLatencyWord.load();
    return (word >> 32) == (deviceSession.load() >> 32) ? static_cast<std::uint16_t> (word & 0xFFFF) : 0;
}
