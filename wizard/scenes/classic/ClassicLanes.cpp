// The classic ruler with its bar numbers, and the beat grid and lane separators.

#include "ClassicSkin.h"

#include "editor/Fonts.h"
#include "wizard/scenes/framework/BeatGrid.h"

namespace AutoDetect
{
void ClassicSkin::paintRuler (juce::Graphics& g, const Layout& layout) const
{
    const auto& ruler = layout.ruler;
    g.setColour (palette.rulerBar);
    g.fillRect (ruler);

    g.setFont (makeArialFont (8.0f, juce::Font::bold));
    // Bars count from 0 here, four beats each: index 2 sits at beat 8 and is labelled "3".
    for (int bar = 0; bar < 3; ++bar)
    {
        const auto x = layout.beatToX (4.0 * bar);
        g.setColour (palette.rulerText.withAlpha (0.6f));
        // The tick's top is measured back from the ruler's bottom edge, so it rests on the lanes
        // at any ruler height.
        g.fillRect (x, ruler.getBottom() - 5.0f, 1.0f, 5.0f);
        g.setColour (palette.rulerText);
        g.drawText (juce::String (bar + 1), juce::Rectangle<float> (x + 2.0f, ruler.getY(), 20.0f, ruler.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

void ClassicSkin::paintGrid (juce::Graphics& g, const Layout& layout) const
{
    // The third colour is derived from the backdrop rather than stored, so the separators follow a
    // palette change.
    paintBeatGrid (g, layout, palette.barLine, palette.beatLine, palette.backdrop.darker (0.3f));
}
} // namespace AutoDetect
