#include "engine/PluginAudioProcessor.h"

void PluginAudioProcessor::runDevicePoller()
{
    constexpr int intervalMs = 500;

    while (! pollerShouldExit.load())
        pollerWakeEvent.wait (intervalMs);
}
