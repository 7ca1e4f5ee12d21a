#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in window in each of its views, one sheet per group of views (chooser, home,
    settings, settling, paused, and the Settings page's tooltips), each window drawn by the
    software renderer at the given scale. Writes editor-GROUP@SCALEx.png into the folder; false
    when a file cannot be written. */
bool writeEditorSheets (const juce::File& folder, float scale);
