#pragma once

#include <mutex>
#include <thread>

#include "engine/device/DeviceManager.h"

/** In-process tests and tools stand in for the driver: they put blocks into a manager's slots
    as a slot's opening and closing would. */
class DeviceManagerTestAccess
{
public:
    /** Under the manager's mutex (the device poller reads the block under it); a block taken
        away only once the audio thread's pins have left. */
    static void setBlock (DeviceManager& manager, int slot, SharedSyncBlock* block)
    {
        auto& entry = manager.slots[(size_t) slot];

        {
            const std::scoped_lock lock (manager.mutex);
            entry.sharedBlock.exchange (block);
        }

        while (block == nullptr && entry.users.load() != 0)
            std::this_thread::yield();
    }

    /** Marks the slot open, as if its interface were found, so the device list shows its block.
        A listed slot must be unlisted before the manager goes: its handle is no real one. */
    static void setListed (DeviceManager& manager, int slot, bool listed)
    {
        const std::scoped_lock lock (manager.mutex);
        manager.slots[(size_t) slot].handle = listed ? listedHandle() : INVALID_HANDLE_VALUE;
    }

    /** The label the unit answered, as the device poller would store it. */
    static void setLabel (DeviceManager& manager, int slot, const juce::String& label)
    {
        const std::scoped_lock lock (manager.mutex);
        manager.slots[(size_t) slot].label = label;
    }

private:
    static HANDLE listedHandle() noexcept   { return reinterpret_cast<HANDLE> (static_cast<LONG_PTR> (0x7e57)); }
};
