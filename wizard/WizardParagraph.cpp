/*
 * Wraps and centres text as glyphs, then draws them and reports the space they took.
 */
#include "WizardParagraph.h"

namespace WizardParagraph
{
juce::GlyphArrangement layout (const juce::String& text, const juce::Font& font, float left, float top, float width)
{
    juce::GlyphArrangement glyphs;
    // The y given here is a baseline, so the ascent is added to make top the upper edge of the
    // text.
    glyphs.addJustifiedText (font, text, left, top + font.getAscent(), width, juce::Justification::horizontallyCentred, 2.0f);
    return glyphs;
}

juce::Rectangle<float> draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                             float left, float top, float width)
{
    const auto glyphs = layout (text, font, left, top, width);
    glyphs.draw (g);
    return glyphs.getBoundingBox (0, -1, true);
}
} // namespace WizardParagraph
