#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** The pictures' borrowed artwork: the product picture the editor hands to the wizard (may be
    a null image). */
struct SceneAssets
{
    juce::Image artwork;
};
} // namespace AutoDetect
