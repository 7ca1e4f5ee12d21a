#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

/** The status line's text with the connected unit worked in: its model name and label in front,
    or in place of the bare model name the text begins with. A text that already names the model
    (or offers a new plug-in version) is left as it is when the unit has no label. */
juce::String withDeviceName (const juce::String& text, std::int32_t kind, const juce::String& modelName,
                             const juce::String& label);
