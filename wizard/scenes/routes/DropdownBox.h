#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** A host's drop-down field: a rounded box with the text and a small downward triangle, outlined
    in highlightColour while highlighted. */
void paintDropdownBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, juce::Colour fill,
                       juce::Colour textColour, bool highlighted, juce::Colour highlightColour);
} // namespace AutoDetect
