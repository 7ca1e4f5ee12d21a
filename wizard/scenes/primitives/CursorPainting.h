#pragma once

#include "CursorAnimation.h"

namespace AutoDetect
{
/** Draws the mouse pointer of the state: a white arrow with a black edge and a soft shadow,
    a little smaller while pressed, and the widening ring of a click. */
void paintCursor (juce::Graphics& g, const CursorState& state);
} // namespace AutoDetect
