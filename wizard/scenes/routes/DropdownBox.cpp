/*
 * Paints a closed drop-down field in layers: fill, outline, then text and triangle. It keeps no
 * state, but leaves its text colour and font set on the graphics context, so callers must set
 * their own again.
 */
#include "DropdownBox.h"

#include "editor/Fonts.h"
#include "wizard/scenes/primitives/Shapes.h"

#include <algorithm>

namespace AutoDetect
{
void paintDropdownBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, juce::Colour fill,
                       juce::Colour textColour, bool highlighted, juce::Colour highlightColour)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, 2.5f);
    if (highlighted)
    {
        g.setColour (highlightColour);
        g.drawRoundedRectangle (r, 2.5f, 1.1f);
    }
    else
    {
        g.setColour (fill.brighter (0.3f));
        g.drawRoundedRectangle (r, 2.5f, 0.7f);
    }

    g.setColour (textColour);
    g.setFont (makeArialFont (7.5f));
    // The text ends 9 before the right edge and the triangle starts 7 before it, which keeps them
    // 2 apart. Longer text is cut with an ellipsis.
    g.drawText (text, juce::Rectangle<float> (r.getX() + 4.0f, r.getY(), std::max (std::max (r.getWidth() - 4.0f, 0.0f) - 9.0f, 0.0f), r.getHeight()),
                juce::Justification::centredLeft, true);
    fillTriangle (g, { r.getRight() - 7.0f, r.getCentreY() - 1.25f, 4.0f, 2.5f }, false);
}
} // namespace AutoDetect
