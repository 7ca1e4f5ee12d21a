#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PluginAudioProcessor;

/** Shares the latencies of every instance in one process, for the hosts that need all instances
    to report the largest latency of the session.

    One per process: created by the first instance that asks, shared by every instance and gone
    when the last one lets go. Slot values and the generation are lock-free; the mutex only orders
    registration against unregistration.
*/
class GlobalPDCLatencyCoordinator
{
public:
    static constexpr int numSlots = 64;

    static std::shared_ptr<GlobalPDCLatencyCoordinator> getInstance();

    /** The instance's slot (the one it already holds, or the first free one), or -1 when full. */
    int registerInstance (PluginAudioProcessor* processor);
    void unregisterInstance (PluginAudioProcessor* processor, int slot);

    /** Stores a slot's value: high half the instance's own latency, low half the latency it
        would report alone. A changed value moves the generation. */
    void publish (int slot, std::int64_t value) noexcept;

    std::mutex mutex;
    std::array<std::atomic<PluginAudioProcessor*>, numSlots> instances {};
    std::array<std::atomic<std::int64_t>, numSlots> slotLatencies {};
    std::atomic<std::int32_t> generation { 0 };
};
