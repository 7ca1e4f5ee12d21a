#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** Fills, in the current colour, a triangle in r: a play symbol pointing right, or one pointing
    down from r's top edge. */
void fillTriangle (juce::Graphics& g, juce::Rectangle<float> r, bool pointsRight);

/** Strokes, in the current colour, a ">" centred on c, size wide and twice size high. */
void strokeChevron (juce::Graphics& g, juce::Point<float> c, float size, float lineWidth);
} // namespace AutoDetect
