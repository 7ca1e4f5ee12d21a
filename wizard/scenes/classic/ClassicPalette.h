#pragma once

#include "wizard/AutoDetectDaw.h"

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The colours, clip corners and track names of the classic look in one host. */
struct ClassicPalette
{
    juce::Colour backdrop, transportBar, header, headerSelected, lane, lanesArea, rulerBar, rulerText,
        beatLine, barLine, text, textSelected, audioClip, midiClip, accent, recordLight, button, play;
    float clipCornerRadius = 2.0f;
    juce::String audioTrackName, midiTrackName, pluginTrackName;
};

/** The palette of a host; hosts without a column of their own share the neutral one. */
ClassicPalette makeClassicPalette (Daw daw);
} // namespace AutoDetect
