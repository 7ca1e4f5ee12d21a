#include "PluginAudioProcessorEditor.h"

#include "engine/PluginAudioProcessor.h"

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), processorRef (processor)
{
    setSize (500, 315);
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
    g.setColour (juce::Colours::white);
    g.setFont (18.0f);
    g.drawFittedText (processorRef.getName(), getLocalBounds(), juce::Justification::centred, 1);
}
