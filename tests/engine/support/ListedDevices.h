#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/PluginAudioProcessor.h"

/** Devices a processor's device manager lists as present, one block per model in slots 0, 1, ...,
    without a driver behind them: what a device chooser shows. Unlisted again on destruction,
    which must come before the processor's. */
class ListedDevices
{
public:
    ListedDevices (PluginAudioProcessor& processor, const std::vector<DeviceModel>& models);

    /** A device in a slot of its own, carrying the label the unit answered (may be empty). */
    struct Entry
    {
        int slot = 0;
        DeviceModel model = DeviceModel::metraxa;
        juce::String label;
    };

    ListedDevices (PluginAudioProcessor& processor, const std::vector<Entry>& entries);
    ~ListedDevices();

    ListedDevices (const ListedDevices&) = delete;
    ListedDevices& operator= (const ListedDevices&) = delete;

private:
    PluginAudioProcessor& processor;
    std::vector<std::pair<int, std::unique_ptr<SharedSyncBlock>>> blocks;
};
