/*
 * Measures a font's capitals from the outline of an "H" and derives the baseline for drawing from
 * that.
 */
#include "OpticallyCentredText.h"

namespace
{
// How far the top of a capital lies above the baseline (0 for a face without "H").
float capitalHeight (const juce::Font& font)
{
    juce::GlyphArrangement capital;
    capital.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    capital.createPath (outline);
    // The "H" stands on baseline 0 and y grows downwards, so its top is negative.
    return outline.isEmpty() ? 0.0f : -outline.getBounds().getY();
}
} // namespace

float opticallyCentredBaseline (const juce::Font& font, juce::Rectangle<float> area)
{
    // An area from y 10 to 30 with capitals 8 high gives 10 + 10 + 4 = 24.
    return area.getY() + area.getHeight() * 0.5f + capitalHeight (font) * 0.5f;
}

void drawOpticallyCentredText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                               juce::Rectangle<float> area, bool centreHorizontally)
{
    const auto x = centreHorizontally ? area.getX() + area.getWidth() * 0.5f - font.getStringWidthFloat (text) * 0.5f
                                      : area.getX();
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, x, opticallyCentredBaseline (font, area));
    line.draw (g);
}
