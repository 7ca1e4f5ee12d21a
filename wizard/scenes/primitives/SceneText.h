#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The plain face of the pictures' host imitations, bold or regular. */
juce::Font sceneFont (float height, bool bold);

/** Draws text in bold, running bottom to top, centred in r. */
void drawRotatedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                      juce::Colour colour, float height);
} // namespace AutoDetect
