#include "PluginAudioProcessor.h"

void PluginAudioProcessor::runUpdateCheck()
{
    while (! updateCheckShouldExit.load())
        updateCheckWakeEvent.wait (-1);
}
