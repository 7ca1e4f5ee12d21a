#include "PluginAudioProcessor.h"

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void PluginAudioProcessor::setStateInformation (const void*, int)
{
}
