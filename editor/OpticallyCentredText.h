#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws one line of text in the context's current colour with its capitals centred vertically in
    the area, whatever the font's ascent and descent: the baseline lies half a capital height below
    the area's middle, so every text in one font and area shares it. Starts at the area's left edge,
    or is centred on the area when centreHorizontally; never wrapped, shortened or clipped. */
void drawOpticallyCentredText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                               juce::Rectangle<float> area, bool centreHorizontally);

/** The baseline drawOpticallyCentredText uses for the font in the area. */
float opticallyCentredBaseline (const juce::Font& font, juce::Rectangle<float> area);
