#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginAudioProcessor;

/** The plug-in window: 500 x 315 logical pixels. */
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginAudioProcessorEditor (PluginAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    PluginAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
