/*
 * Packs the processor's settings into a ProcessorState for the host to save, and spreads a
 * restored one back over the same members. The device id and type travel as a pair under
 * deviceSelectionMutex, while the other settings are loaded and stored one by one.
 */
#include "PluginAudioProcessor.h"

#include "ProcessorState.h"

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ProcessorState state;
    state.latencyAdjustment = latencyAdjustment.load();
    state.latencyGuardMs = latencyGuardMs.load();
    state.showSettingsPage = showSettingsPage.load();
    state.forceAutoplay = forceAutoplay.load();

    {
        const std::scoped_lock lock (deviceSelectionMutex);
        state.savedDeviceId = savedDeviceId.toStdString();
        state.savedDeviceType = savedDeviceType;
    }

    const auto bytes = state.write();
    destData.replaceAll (bytes.data(), bytes.size());
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size would become a huge std::size_t, so it is read as 0 bytes.
    const auto state = ProcessorState::read (data, static_cast<std::size_t> (std::max (sizeInBytes, 0)));

    latencyAdjustment = state.latencyAdjustment;
    latencyGuardMs = state.latencyGuardMs;
    showSettingsPage = state.showSettingsPage;

    {
        const std::scoped_lock lock (deviceSelectionMutex);
        savedDeviceId = juce::String::fromUTF8 (state.savedDeviceId.data(), static_cast<int> (state.savedDeviceId.size()));
        savedDeviceType = state.savedDeviceType;
        // Set under the same lock as the id and type, so a thread holding it sees the request
        // together with the device it refers to.
        savedDeviceRestorePending = true;
        autoConnectEnabled = true;
    }

    forceAutoplay.exchange (state.forceAutoplay);

    devicesChanged = true;
    triggerAsyncUpdate();

    updateLatencyLocked();
}
