#pragma once

#include <juce_graphics/juce_graphics.h>

/** The wizard's wrapped paragraphs: lines centred on a width, 2 units of extra leading. */
namespace WizardParagraph
{
/** Lays the text out with its first baseline one ascent below top. */
juce::GlyphArrangement layout (const juce::String& text, const juce::Font& font, float left, float top, float width);

/** Draws the laid-out text in the current colour; returns the paragraph's bounding box. */
juce::Rectangle<float> draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                             float left, float top, float width);
} // namespace WizardParagraph
