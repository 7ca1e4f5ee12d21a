#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace AutoDetect
{
/** One point of the mouse pointer's path in a picture: at phase time the tip is at (x, y), and
    the button is held from here on when pressed. */
struct CursorKeyframe
{
    double time = 0.0;
    float x = 0.0f;
    float y = 0.0f;
    bool pressed = false;
};

using CursorKeyframes = std::vector<CursorKeyframe>;

/** The pointer at one phase. */
struct CursorState
{
    float x = 0.0f;
    float y = 0.0f;
    bool pressed = false;
    float alpha = 1.0f;     // visibility 0 to 1
    float clickRing = 0.0f; // strength of the ring shown at a click, 0 to 1
};

/** Appends a click at phase t on p: arriving arrivalLead before, pressing at t, releasing 0.02
    after. */
void addClick (CursorKeyframes& keys, double t, juce::Point<float> p, double arrivalLead = 0.06);

/** The pointer at phase t of keyframes in increasing time order: it eases from key to key, shows
    a ring while pressed and fading after a release, fades in after the first key and out after
    fadeOutAt. Invisible when there are no keys. */
CursorState cursorAt (double t, const CursorKeyframes& keys, double fadeOutAt);
} // namespace AutoDetect
