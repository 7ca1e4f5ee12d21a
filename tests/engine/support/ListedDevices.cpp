#include "ListedDevices.h"

#include <cstring>

#include "DeviceManagerTestAccess.h"

ListedDevices::ListedDevices (PluginAudioProcessor& p, const std::vector<DeviceModel>& models)
    : processor (p)
{
    jassert (models.size() <= (size_t) DeviceManager::numSlots);

    for (const auto model : models)
    {
        auto block = std::make_unique<SharedSyncBlock>();
        std::memset (block.get(), 0, sizeof (SharedSyncBlock));
        block->modelIndex = (std::uint32_t) model;

        const auto slot = (int) blocks.size();
        DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, block.get());
        DeviceManagerTestAccess::setListed (*processor.deviceManager, slot, true);
        blocks.push_back (std::move (block));
    }
}

ListedDevices::~ListedDevices()
{
    for (int slot = 0; slot < (int) blocks.size(); ++slot)
    {
        DeviceManagerTestAccess::setListed (*processor.deviceManager, slot, false);
        DeviceManagerTestAccess::setBlock (*processor.deviceManager, slot, nullptr);
    }
}
