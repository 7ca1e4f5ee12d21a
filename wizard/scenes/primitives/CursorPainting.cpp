/*
 * Paints a CursorState as it stands, without any timing of its own. paintCursor draws back to
 * front: click ring, shadow, white arrow, black edge. The state's alpha scales each layer, so they
 * fade together.
 */
#include "CursorPainting.h"

namespace AutoDetect
{
namespace
{
juce::Path pointerOutline (const CursorState& state)
{
    juce::Path p;
    // The tip is the origin, so the scaling for a pressed button shrinks the arrow towards the
    // tip, which stays exactly at the state's position.
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (0.0f, 13.0f);
    p.lineTo (3.4f, 9.9f);
    p.lineTo (5.8f, 15.2f);
    p.lineTo (8.0f, 14.2f);
    p.lineTo (5.6f, 9.0f);
    p.lineTo (10.0f, 9.0f);
    p.closeSubPath();
    const auto scale = state.pressed ? 0.9f : 1.0f;
    p.applyTransform (juce::AffineTransform::scale (scale).translated (state.x, state.y));
    return p;
}

void paintClickRing (juce::Graphics& g, const CursorState& state)
{
    g.setColour (juce::Colours::white.withAlpha (state.clickRing * 0.5f * state.alpha));
    // The ring is widest when weakest: radius 5 at strength 1, 8.5 at 0.5, nearing 12 as it fades
    // out.
    const auto radius = (1.0f - state.clickRing) * 7.0f + 5.0f;
    g.drawEllipse (state.x - radius, state.y - radius, 2.0f * radius, 2.0f * radius, 1.5f);
}
} // namespace

void paintCursor (juce::Graphics& g, const CursorState& state)
{
    if (state.alpha <= 0.0f)
        return;
    if (state.clickRing > 0.0f)
        paintClickRing (g, state);

    const auto outline = pointerOutline (state);
    g.setColour (juce::Colours::black.withAlpha (0.35f * state.alpha));
    g.fillPath (outline, juce::AffineTransform::translation (0.8f, 1.2f));
    g.setColour (juce::Colours::white.withAlpha (state.alpha));
    g.fillPath (outline);
    g.setColour (juce::Colours::black.withAlpha (state.alpha));
    g.strokePath (outline, juce::PathStrokeType (0.9f));
}
} // namespace AutoDetect
