#pragma once

#include <memory>
#include <vector>

#include "engine/PluginAudioProcessor.h"

/** Devices a processor's device manager lists as present, one block per model in slots 0, 1, ...,
    without a driver behind them: what a device chooser shows. Unlisted again on destruction,
    which must come before the processor's. */
class ListedDevices
{
public:
    ListedDevices (PluginAudioProcessor& processor, const std::vector<DeviceModel>& models);
    ~ListedDevices();

    ListedDevices (const ListedDevices&) = delete;
    ListedDevices& operator= (const ListedDevices&) = delete;

private:
    PluginAudioProcessor& processor;
    std::vector<std::unique_ptr<SharedSyncBlock>> blocks;
};
