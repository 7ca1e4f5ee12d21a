/*
 * Reserves slots under the mutex, then lets publishing and scanning run on atomics alone. A caller
 * registers, keeps the index it gets, publishes its two latencies as one packed word and reads
 * back the maxima over the occupied slots.
 */
#include "GlobalPDCLatencyCoordinator.h"

#include <algorithm>

#include <juce_core/juce_core.h>

namespace
{
    std::int64_t ownHalf (std::int64_t value) noexcept      { return static_cast<std::int32_t> (value >> 32); }
    // The cast restores the sign that the mask drops: a low half of 0xFFFFFFFF reads as -1, not
    // 4294967295.
    std::int64_t reportedHalf (std::int64_t value) noexcept { return static_cast<std::int32_t> (value & 0xFFFFFFFF); }
}

std::shared_ptr<GlobalPDCLatencyCoordinator> GlobalPDCLatencyCoordinator::getInstance()
{
    // Without the lock, two first callers could both find the weak pointer expired and each build
    // a coordinator of their own.
    static juce::SpinLock lock;
    static std::weak_ptr<GlobalPDCLatencyCoordinator> living;

    const juce::SpinLock::ScopedLockType scope (lock);

    if (auto coordinator = living.lock())
        return coordinator;

    auto coordinator = std::make_shared<GlobalPDCLatencyCoordinator>();
    living = coordinator;
    return coordinator;
}

int GlobalPDCLatencyCoordinator::registerInstance (PluginAudioProcessor* processor)
{
    const std::scoped_lock scope (mutex);

    // Needs a full pass of its own: a free slot may lie before the one already held, and a single
    // combined loop would then register the processor twice.
    for (int slot = 0; slot < numSlots; ++slot)
        if (instances[(size_t) slot].load() == processor)
            return slot;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (instances[(size_t) slot].load() == nullptr)
        {
            // Cleared before the pointer is stored, so a scan that already sees the slot as
            // occupied finds 0 or a new value, not what the previous holder left.
            slotLatencies[(size_t) slot].store (0);
            instances[(size_t) slot].store (processor);
            ++generation;
            return slot;
        }
    }

    return -1;
}

void GlobalPDCLatencyCoordinator::unregisterInstance (PluginAudioProcessor* processor, int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const std::scoped_lock scope (mutex);

    // A stale index must not evict the instance that has taken the slot since.
    if (instances[(size_t) slot].load() != processor)
        return;

    slotLatencies[(size_t) slot].store (0);
    instances[(size_t) slot].store (nullptr);
    ++generation;
}

bool GlobalPDCLatencyCoordinator::holdsSlot (const PluginAudioProcessor* processor, int slot) const noexcept
{
    return slot >= 0 && slot < numSlots && instances[(size_t) slot].load() == processor;
}

void GlobalPDCLatencyCoordinator::publish (int slot, std::int32_t own, std::int32_t reported) noexcept
{
    // Going through uint32_t keeps a negative reported value from sign-extending over the own
    // half: -1 becomes 0x00000000FFFFFFFF before the OR.
    const auto value = static_cast<std::int64_t> ((static_cast<std::uint64_t> (static_cast<std::uint32_t> (own)) << 32)
                                                  | static_cast<std::uint32_t> (reported));

    // Publishing an unchanged value leaves the generation alone. Otherwise instances that
    // recompute on a moved generation would keep waking each other. The slot is not range-checked
    // here, so callers confirm it with holdsSlot first.
    if (slotLatencies[(size_t) slot].exchange (value) != value)
        ++generation;
}

GlobalPDCLatencyCoordinator::Latencies GlobalPDCLatencyCoordinator::largestLatencies() const noexcept
{
    Latencies largest;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (instances[(size_t) slot].load() == nullptr)
            continue;

        const auto value = slotLatencies[(size_t) slot].load();
        // The two maxima are independent and may come from different slots: (500, 900) and (700,
        // 800) give own 700 and reported 900.
        largest.own = std::max (largest.own, ownHalf (value));
        largest.reported = std::max (largest.reported, reportedHalf (value));
    }

    return largest;
}

std::int64_t GlobalPDCLatencyCoordinator::largestOwnLatency (const PluginAudioProcessor* asking, std::int64_t askingOwn) const noexcept
{
    auto largest = askingOwn;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto* instance = instances[(size_t) slot].load();

        // The asking instance's slot still holds its previous publication. If its own latency
        // falls from 900 to 400 while the others hold 300, the answer must be 400.
        if (instance != nullptr && instance != asking)
            largest = std::max (largest, ownHalf (slotLatencies[(size_t) slot].load()));
    }

    return largest;
}
