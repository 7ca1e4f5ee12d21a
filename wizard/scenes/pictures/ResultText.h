#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The measured adjustment as the result picture shows it: as the Settings page shows the Latency
    Adjustment (formatSignedMs), "+4 ms", "0 ms", or with the minus sign U+2212. */
juce::String resultValueText (double resultMs);

/** The colour of that text: blue when earlier, amber when later, cream for 0. */
juce::Colour resultValueColour (double resultMs);
} // namespace AutoDetect
