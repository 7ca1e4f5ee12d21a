/*
 * Paints one frame of the result picture from a loop phase. paintResultScene fills the background,
 * fixes a centre 52 below the area's top edge and hands it to three helpers, which place their
 * parts relative to it. Each helper derives its own eased progress from the same phase, so nothing
 * is kept between frames. The stages overlap: the ring closes from 0.05 to 0.45, the check mark
 * appears from 0.35 to 0.6 and the value from 0.45 to 0.7.
 */
#include "Scenes.h"

#include "ResultText.h"
#include "editor/Fonts.h"
#include "wizard/scenes/primitives/Easing.h"

namespace AutoDetect
{
namespace
{
const juce::Colour checkGreen { 0xFF6CC070 };

void paintRing (juce::Graphics& g, juce::Point<float> c, double x)
{
    const auto e = (float) smoothStep ((x - 0.05) / 0.4);
    g.setColour (checkGreen.withAlpha (0.14f * e));
    g.fillEllipse (c.x - 25.0f, c.y - 25.0f, 50.0f, 50.0f);

    // At phase 0.25 the eased progress is 0.5: half the circle is drawn, clockwise from the top,
    // and the disc behind it has alpha 0.07.
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, 23.0f, 23.0f, 0.0f, 0.0f, e * juce::MathConstants<float>::twoPi, true);
    g.setColour (checkGreen);
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintCheckMark (juce::Graphics& g, juce::Point<float> c, double x)
{
    const auto t = (float) smoothStep ((x - 0.35) * 4.0);
    if (t <= 0.0f)
        return;

    juce::Path mark;
    mark.startNewSubPath (c.x - 9.5f, c.y + 0.5f);
    mark.lineTo (c.x - 3.0f, c.y + 7.0f);
    mark.lineTo (c.x + 10.5f, c.y - 6.5f);
    juce::Path outline;
    juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, mark);

    // Restores the clip on return; without it the value painted next, below the mark, would be cut
    // away.
    juce::Graphics::ScopedSaveState saved (g);
    // Revealed from left to right.
    g.reduceClipRegion (juce::roundToInt (c.x - 12.0f), juce::roundToInt (c.y - 12.0f), juce::roundToInt (24.0f * t), 24);
    // The mark with its stroke fits the 24 by 24 clip box, so the full width shows all of it. At
    // phase 0.475 t is 0.5 and 12 units are open, up to the centre.
    g.setColour (checkGreen);
    g.fillPath (outline);
}

void paintValue (juce::Graphics& g, juce::Rectangle<float> area, float cy, double x, double resultMs)
{
    const auto shown = (float) smoothStep ((x - 0.45) / 0.25);
    g.setColour (resultValueColour (resultMs).withAlpha (shown));
    g.setFont (makeSemiBoldFont (26.0f));
    // The number rises 6 units into place while it fades in; the caption below fades without
    // moving.
    g.drawText (resultValueText (resultMs), juce::Rectangle<float> (area.getX(), cy + 32.0f - (1.0f - shown) * 6.0f, area.getWidth(), 32.0f),
                juce::Justification::centred, false);

    g.setColour (juce::Colour (0xFF8F8B84).withAlpha (shown));
    g.setFont (makeRegularFont (10.0f));
    g.drawText ("Latency Adjustment", juce::Rectangle<float> (area.getX(), cy + 62.0f, area.getWidth(), 14.0f),
                juce::Justification::centred, false);
}
} // namespace

void paintResultScene (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneStatus& status)
{
    g.setColour (juce::Colour (0xFF0C0C0C));
    g.fillRect (area);
    const juce::Point<float> centre { area.getCentreX(), area.getY() + 52.0f };
    paintRing (g, centre, phase);
    paintCheckMark (g, centre, phase);
    paintValue (g, area, centre.y, phase, status.resultMs);
}
} // namespace AutoDetect
