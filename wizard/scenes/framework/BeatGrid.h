#pragma once

#include "Layout.h"

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The lanes' grid as every skin draws it, in the skin's colours: a 1-unit line over the lanes
    area at every whole visible beat (barLine on the bar lines, beatLine between them), then a
    1-unit separator along the bottom row of each lane. */
void paintBeatGrid (juce::Graphics& g, const Layout& layout, juce::Colour barLine, juce::Colour beatLine, juce::Colour separator);
} // namespace AutoDetect
