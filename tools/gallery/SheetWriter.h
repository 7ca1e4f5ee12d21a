#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours and the label face every sheet shares, so the sheets read alike. */
namespace Sheet
{
const juce::Colour background { 0xff000000 };
const juce::Colour labelColour { 0xff9a9a97 };
const juce::Colour guideColour { 0xff3a3a38 };

juce::Font labelFont();

/** Writes the image as a PNG file; false (with the reason on stderr) when it cannot. */
bool writePng (const juce::Image& image, const juce::File& file);
}
