#include "GlobalPDCLatencyCoordinator.h"

#include <juce_core/juce_core.h>

std::shared_ptr<GlobalPDCLatencyCoordinator> GlobalPDCLatencyCoordinator::getInstance()
{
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

    for (int slot = 0; slot < numSlots; ++slot)
        if (instances[(size_t) slot].load() == processor)
            return slot;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (instances[(size_t) slot].load() == nullptr)
        {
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

    if (instances[(size_t) slot].load() != processor)
        return;

    slotLatencies[(size_t) slot].store (0);
    instances[(size_t) slot].store (nullptr);
    ++generation;
}

void GlobalPDCLatencyCoordinator::publish (int slot, std::int64_t value) noexcept
{
    if (slotLatencies[(size_t) slot].exchange (value) != value)
        ++generation;
}
