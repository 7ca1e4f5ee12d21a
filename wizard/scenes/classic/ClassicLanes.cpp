// The classic ruler with its bar numbers, and the beat grid and lane separators.

#include "ClassicSkin.h"

#include "editor/Fonts.h"

#include <cmath>

namespace AutoDetect
{
void ClassicSkin::paintRuler (juce::Graphics& g, const Layout& layout) const
{
    const auto& ruler = layout.ruler;
    g.setColour (palette.rulerBar);
    g.fillRect (ruler);

    g.setFont (makeArialFont (8.0f, juce::Font::bold));
    for (int bar = 0; bar < 3; ++bar)
    {
        const auto x = layout.beatToX (4.0 * bar);
        g.setColour (palette.rulerText.withAlpha (0.6f));
        g.fillRect (x, ruler.getBottom() - 5.0f, 1.0f, 5.0f);
        g.setColour (palette.rulerText);
        g.drawText (juce::String (bar + 1), juce::Rectangle<float> (x + 2.0f, ruler.getY(), 20.0f, ruler.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

void ClassicSkin::paintGrid (juce::Graphics& g, const Layout& layout) const
{
    const auto& lanes = layout.lanesArea;
    for (auto beat = (int) std::ceil (layout.beatStart); beat <= (int) layout.beatEnd; ++beat)
    {
        g.setColour (beat % 4 == 0 ? palette.barLine : palette.beatLine);
        g.fillRect (layout.beatToX (beat), lanes.getY(), 1.0f, lanes.getHeight());
    }

    g.setColour (palette.backdrop.darker (0.3f));
    for (const auto& lane : layout.lanes)
        g.fillRect (lane.getX(), lane.getBottom() - 1.0f, lane.getWidth(), 1.0f);
}
} // namespace AutoDetect
