/*
 * Paints the dark-shadowed panel and the plug-in window inside it. The rectangle returned by the
 * first function is what the second expects as its panel, with the caller's own row in between.
 */
#include "PluginPanel.h"

#include "wizard/scenes/primitives/PluginWindow.h"

namespace AutoDetect
{
juce::Rectangle<float> paintPluginPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour body)
{
    const juce::Rectangle<float> panel (area.getX() + 12.0f, area.getY() + 65.0f,
                                        juce::jmax (area.getWidth() - 24.0f, 0.0f), juce::jmax (area.getHeight() - 69.0f, 0.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (panel.translated (0.0f, 3.0f), 4.0f);
    g.setColour (body);
    g.fillRoundedRectangle (panel, 3.0f);
    return panel;
}

void paintPanelWindow (juce::Graphics& g, juce::Rectangle<float> panel, float rowBottom, const juce::Image& artwork)
{
    // The 4 off the height is 2 above and 2 below: with rowBottom 120 and a panel ending at 200,
    // the window spans 122 to 198.
    paintPluginWindow (g, { panel.getX() + 2.0f, rowBottom + 2.0f, juce::jmax (panel.getWidth() - 4.0f, 0.0f),
                            juce::jmax (panel.getBottom() - rowBottom - 4.0f, 0.0f) }, artwork);
}
} // namespace AutoDetect
