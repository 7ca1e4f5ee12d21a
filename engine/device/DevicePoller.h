#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

class DeviceManager;

/** The processor's device poller: a thread that asks the connected unit for its latency every
    500 ms (backing off to 4 s while reads fail, and stopping for a connection whose driver does
    not support the request), publishes each value with the session it belongs to, and runs one
    step of the device-label queries per cycle.

    It never locks processor state: it reads the session word, checks it again after the unlocked
    latency read, and hands values out through the publish callback.
*/
class DevicePoller : private juce::Thread
{
public:
    /** Called on the poller's thread with the session word's high half and a latency in 0.1 ms. */
    using PublishLatency = std::function<void (std::int64_t sessionHalf, std::uint16_t value)>;

    DevicePoller (DeviceManager& devices, const std::atomic<std::int64_t>& deviceSession, PublishLatency publish);
    ~DevicePoller() override;

    void start();

    /** Ends the current wait: the session or the device list changed. Any thread. */
    void wake();

    /** Asks the thread to leave and waits for it. Message thread. */
    void stop();

private:
    void run() override;
    void runDevicePoller();

    DeviceManager& devices;
    const std::atomic<std::int64_t>& deviceSession;
    const PublishLatency publishDeviceLatency;

    JUCE_DECLARE_NON_COPYABLE (DevicePoller)
};
