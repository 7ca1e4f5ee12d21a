/*
 * Paints a miniature plug-in window: black ground, a dark strip over the left fifth, the artwork
 * centred in the strip and the name centred in what remains.
 */
#include "PluginWindow.h"

#include "editor/Artwork.h"
#include "editor/Fonts.h"
#include "wizard/WizardColours.h"

#include <algorithm>

namespace AutoDetect
{
void paintPluginWindow (juce::Graphics& g, juce::Rectangle<float> r, const juce::Image& artwork)
{
    g.setColour (juce::Colour (0xFF000000));
    g.fillRect (r);

    const auto s = std::min (0.2f * r.getWidth(), r.getWidth());
    g.setColour (juce::Colour (0xFF191919));
    g.fillRect (r.withWidth (s));

    if (artwork.isValid())
    {
        // At most 16, with 4 free on either side: a window 100 wide has a strip of 20 and a
        // picture of 12. A strip of 8 or less gets no picture.
        const auto e = std::min (16.0f, s - 8.0f);
        if (e > 0.0f)
        {
            // Size and position are rounded to whole units.
            const auto side = (float) juce::roundToInt (e);
            drawArtwork (g, artwork,
                         { (float) juce::roundToInt (r.getX() + s / 2.0f - e / 2.0f),
                           (float) juce::roundToInt (r.getY() + r.getHeight() / 2.0f - e / 2.0f), side, side },
                         juce::RectanglePlacement::centred);
        }
    }

    g.setColour (WizardColours::cream);
    g.setFont (makeSemiBoldFont (12.0f));
    g.drawText ("Q-TAVO", r.withTrimmedLeft (s), juce::Justification::centred, false);
}
} // namespace AutoDetect
