#include "engine/PluginAudioProcessor.h"

PluginAudioProcessor::DeviceConnectResult PluginAudioProcessor::connectDevice (int slot)
{
    if (processingPaused.load())
        return DeviceConnectResult::failed;

    if (getSessionInfo().connected)
        disconnectDevice (true);

    if (! deviceManager->getDeviceModels().contains (slot))
        return DeviceConnectResult::noLongerAvailable;

    // Without a driver client no stream can be claimed.
    return DeviceConnectResult::failed;
}

void PluginAudioProcessor::disconnectDevice (bool cancelCalibration)
{
    const auto word = deviceSession.load();

    if (! DeviceSessionWord::isConnected (word))
    {
        waitForSessionUsers();
        return;
    }

    if (cancelCalibration)
        disarmCalibration (stopped);

    deviceSession.exchange (DeviceSessionWord::withoutConnected (word));
    pollerWakeEvent.signal();
    waitForSessionUsers();

    lastTransportRunning = false;
    holdStartForRealignment = false;

    updateBottomBand (false, connectedDeviceModel.load(), 0);
}

void PluginAudioProcessor::autoConnect()
{
    const auto present = deviceManager->getDeviceModels();
    const std::scoped_lock lock (deviceSelectionMutex);

    if (! autoConnectEnabled)
        return;

    if (processingPaused.load())
    {
        devicesChanged = true;
        return;
    }

    if (const auto session = getSessionInfo(); session.connected)
    {
        if (! (savedDeviceRestorePending && savedDeviceId.isNotEmpty()
               && ! deviceManager->slotIdMatches (session.slot, savedDeviceId)))
        {
            savedDeviceRestorePending = false;
            savedDeviceId = deviceManager->getSlotId (session.slot);
            savedDeviceType = present.modelOf (session.slot);
            return;
        }

        disconnectDevice (true);
    }

    savedDeviceRestorePending = false;

    if (savedDeviceId.isNotEmpty())
    {
        for (int slot = 0; slot < DeviceManager::numSlots; ++slot)
        {
            if (present.contains (slot) && deviceManager->slotIdMatches (slot, savedDeviceId))
            {
                connectDevice (slot);
                return;
            }
        }

        // A saved Metraxa or Ostro II is awaited by its id; a Kavel may come back on another port.
        if (savedDeviceType != DeviceModel::kavel)
            return;
    }

    for (int slot = 0; slot < DeviceManager::numSlots; ++slot)
    {
        if (! present.contains (slot))
            continue;

        if (savedDeviceId.isNotEmpty() && present.modelOf (slot) != DeviceModel::kavel)
            continue;

        if (connectDevice (slot) == DeviceConnectResult::connected)
            return;
    }
}
