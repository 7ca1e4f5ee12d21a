#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The plug-in's panel under the compact arrangement, as the insert and device panels of the
    side-chain pages show it: the area less 12 at the sides, from 65 down to 4 above the bottom,
    over a shadow 3 lower; returns the panel. */
juce::Rectangle<float> paintPluginPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour body);

/** The plug-in's window inside the panel, 2 in from its sides, from 2 below a row ending at
    rowBottom to 4 above the panel's bottom. */
void paintPanelWindow (juce::Graphics& g, juce::Rectangle<float> panel, float rowBottom, const juce::Image& artwork);
} // namespace AutoDetect
