#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The measured adjustment as the result picture shows it: rounded to 0.1 ms, one decimal unless
    whole, " ms", with a sign ("+", or the minus sign U+2212) unless it rounds to 0. */
juce::String resultValueText (double resultMs);

/** The colour of that text: blue when earlier, amber when later, cream for 0. */
juce::Colour resultValueColour (double resultMs);
} // namespace AutoDetect
