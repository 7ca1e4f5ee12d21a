#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** A small window of the plug-in as a host shows it: a dark strip with the product picture (when
    the image is valid) and the product name in the rest. */
void paintPluginWindow (juce::Graphics& g, juce::Rectangle<float> r, const juce::Image& artwork);
} // namespace AutoDetect
