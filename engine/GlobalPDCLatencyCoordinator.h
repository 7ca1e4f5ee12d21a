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
    when the last one lets go. Each registered instance holds a slot with two latencies in host
    samples: its own (before the device latency, after the guard) and the one it would report
    alone. Slot values and the generation are lock-free, so any thread may publish and scan; the
    mutex only orders registration against unregistration.
*/
class GlobalPDCLatencyCoordinator
{
public:
    static constexpr int numSlots = 64;

    static std::shared_ptr<GlobalPDCLatencyCoordinator> getInstance();

    /** The instance's slot (the one it already holds, or the first free one), or -1 when full. */
    int registerInstance (PluginAudioProcessor* processor);
    void unregisterInstance (PluginAudioProcessor* processor, int slot);

    /** True while the slot is the processor's. */
    bool holdsSlot (const PluginAudioProcessor* processor, int slot) const noexcept;

    /** Stores a slot's two latencies. A changed value moves the generation. */
    void publish (int slot, std::int32_t own, std::int32_t reported) noexcept;

    struct Latencies
    {
        std::int64_t own = 0;
        std::int64_t reported = 0;
    };

    /** The largest own and the largest reported latency over every occupied slot, neither below 0. */
    Latencies largestLatencies() const noexcept;

    /** The largest own latency of the session as one instance sees it before it publishes: its
        own, passed in, against those of every other occupied slot. */
    std::int64_t largestOwnLatency (const PluginAudioProcessor* asking, std::int64_t askingOwn) const noexcept;

    /** Moves on every registration, unregistration and changed slot value: an instance that saw
        another generation computes again. */
    std::int32_t getGeneration() const noexcept   { return generation.load(); }

private:
    std::mutex mutex;
    std::array<std::atomic<PluginAudioProcessor*>, numSlots> instances {};

    // High 32 bits the own latency, low 32 bits the reported one: one atomic, so a scan never
    // pairs halves of two publications.
    std::array<std::atomic<std::int64_t>, numSlots> slotLatencies {};
    std::atomic<std::int32_t> generation { 0 };
};
