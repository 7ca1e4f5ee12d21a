#pragma once

#include "wizard/scenes/primitives/CursorAnimation.h"

namespace AutoDetect
{
/** A route page's pointer keys, starting with the pointer at rest near the area's lower right
    corner at phase 0. */
inline CursorKeyframes routeCursorStart (juce::Rectangle<float> area)
{
    return { { 0.0, area.getRight() - 30.0f, area.getBottom() - 10.0f, false } };
}
} // namespace AutoDetect
