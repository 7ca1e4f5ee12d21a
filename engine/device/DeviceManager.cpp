#include "DeviceManager.h"

std::unique_ptr<DeviceManager> DeviceManager::create()
{
    return std::make_unique<DeviceManager>();
}

void DeviceManager::destroy (std::unique_ptr<DeviceManager> manager)
{
    if (manager != nullptr)
        manager->setOnDevicesChanged (nullptr);
}

void DeviceManager::setOnDevicesChanged (std::function<void()> callback)
{
    const std::scoped_lock lock (mutex);
    onDevicesChanged = std::move (callback);
}

void DeviceManager::rescan()
{
}

DeviceModelSnapshot DeviceManager::getDeviceModels() const
{
    return {};
}

juce::String DeviceManager::getSlotId (int) const
{
    return {};
}

bool DeviceManager::slotIdMatches (int slot, const juce::String& id) const
{
    return id.isNotEmpty() && getSlotId (slot) == id;
}
