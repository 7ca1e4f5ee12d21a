#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's plain face: "Arial" where the system has it, else Liberation Sans, which has
    Arial's metrics. styleFlags are juce::Font's (1 bold, 2 italic, 4 underlined). */
juce::Font makeArialFont (float height, int styleFlags = juce::Font::plain);

/** The embedded Poppins SemiBold, its typeface made once per process and shared by every font. */
juce::Font makeSemiBoldFont (float height);

/** The embedded Poppins Regular, its typeface made once per process and shared by every font. */
juce::Font makeRegularFont (float height);

/** A typeface made from a font in the resource set; the set must hold it. */
juce::Typeface::Ptr createEmbeddedTypeface (const char* resourceName);
