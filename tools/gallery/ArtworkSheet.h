#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every picture drawn through drawArtwork into each box the editor draws it in, at the common
    display scales and at 1.1, each cell labelled with the copy it used or with "resampled". */
juce::Image renderArtworkSheet();
