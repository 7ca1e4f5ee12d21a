/*
 * Sets the session, wakes the poller and waits for its latency word to carry that session, so the
 * poller's clearing cannot wipe the value written last.
 */
#include "DeviceLatency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

void reportDeviceLatency (PluginAudioProcessor& processor, std::int64_t session, int tenthsOfMs)
{
    processor.deviceSession = session;
    processor.devicePoller.wake();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while ((processor.deviceLatencyWord.load() >> 32) != (session >> 32) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (processor.deviceLatencyWord.load() >> 32, session >> 32) << "the poller never saw the session";
    // The upper 32 bits keep the session, the lower take the latency: 12.5 ms is stored as 125.
    processor.deviceLatencyWord = (session & ~std::int64_t { 0xFFFFFFFF }) | tenthsOfMs;
}
