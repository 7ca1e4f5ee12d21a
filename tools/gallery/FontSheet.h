#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's four faces at the heights it uses, and optically centred samples with their
    areas and baselines marked, rendered at the given physical scale. */
juce::Image renderFontSheet (float scale);
