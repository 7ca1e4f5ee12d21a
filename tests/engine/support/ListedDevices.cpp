/*
 * Builds a zeroed block for each entry, puts it into the manager's slot, marks the slot listed and
 * labels it. The constructor that takes models only numbers them into entries and delegates. The
 * blocks stay owned here until the destructor has taken them out of the manager again.
 */
#include "ListedDevices.h"

#include <cstring>

#include "DeviceManagerTestAccess.h"

namespace
{
std::vector<ListedDevices::Entry> inFirstSlots (const std::vector<DeviceModel>& models)
{
    std::vector<ListedDevices::Entry> entries;
    // The size is read before the push, so three models land in slots 0, 1 and 2.
    for (const auto model : models)
        entries.push_back ({ (int) entries.size(), model, {} });
    return entries;
}
} // namespace

ListedDevices::ListedDevices (PluginAudioProcessor& p, const std::vector<DeviceModel>& models)
    : ListedDevices (p, inFirstSlots (models))
{
}

ListedDevices::ListedDevices (PluginAudioProcessor& p, const std::vector<Entry>& entries)
    : processor (p)
{
    jassert (entries.size() <= (size_t) DeviceManager::numSlots);

    for (const auto& entry : entries)
    {
        auto block = std::make_unique<SharedSyncBlock>();
        std::memset (block.get(), 0, sizeof (SharedSyncBlock));
        block->modelIndex = (std::uint32_t) entry.model;

        auto& manager = *processor.deviceManager;
        DeviceManagerTestAccess::setBlock (manager, entry.slot, block.get());
        DeviceManagerTestAccess::setListed (manager, entry.slot, true);
        DeviceManagerTestAccess::setLabel (manager, entry.slot, entry.label);
        // Moving the pointer leaves the block at the address the manager already holds.
        blocks.emplace_back (entry.slot, std::move (block));
    }
}

ListedDevices::~ListedDevices()
{
    for (const auto& [slot, block] : blocks)
    {
        // Unlisted first, so the device list stops showing the slot before its block goes.
        DeviceManagerTestAccess::setListed (*processor.deviceManager, slot, false);
        DeviceManagerTestAccess::setLabel (*processor.deviceManager, slot, {});
        DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, nullptr);
    }
}
