#include "PluginAudioProcessor.h"

bool PluginAudioProcessor::isStartDelayOver (bool playing)
{
    if (! playing)
    {
        startGateState = 0;
        startDelayRemaining = 0;
        return false;
    }

    startGateState = 2;
    return true;
}

void PluginAudioProcessor::pushBlockToDevice (int slots, const DeviceSessionUse&)
{
    // The block's words leave the local ring one per base-rate slot; the delay line advances
    // exactly as the writer expects.
    syncRingReadIndex = SyncRing::wrap (syncRingReadIndex + slots);
}
