#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace AutoDetect
{
/** The geometry of an arrangement picture, in the wizard's design units. Track 0 is the
    plug-in's track (upper), track 1 the recording track. Rectangles not laid out stay empty. */
struct Layout
{
    juce::Rectangle<float> area;
    juce::Rectangle<float> transport;
    juce::Rectangle<float> ruler;
    juce::Rectangle<float> lanesArea;
    std::array<juce::Rectangle<float>, 2> headers;
    std::array<juce::Rectangle<float>, 2> lanes;
    juce::Rectangle<float> playButton;
    juce::Rectangle<float> stopButton;
    juce::Rectangle<float> recordButton;
    std::array<juce::Rectangle<float>, 2> armButtons;
    juce::Rectangle<float> monitorButton; // only a skin that shows the recording's monitoring
    double beatStart = -0.6;
    double beatEnd = 9.0;

    /** The x of a beat across the lanes area, beatStart at its left edge, beatEnd at its right. */
    float beatToX (double beat) const;
};
} // namespace AutoDetect
