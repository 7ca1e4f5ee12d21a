/*
 * Supplies the font for the imitated host windows and draws vertical labels with it, by turning
 * the graphics context instead of the glyphs.
 */
#include "SceneText.h"

#include "editor/Fonts.h"

namespace AutoDetect
{
juce::Font sceneFont (float height, bool bold)
{
    return makeArialFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

void drawRotatedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                      juce::Colour colour, float height)
{
    // Undoes the rotation, colour and font on return, so the caller's later drawing stays upright.
    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = r.getCentre();
    // Turning about r's centre keeps the label in place: for r 12 wide and 80 high, the text is
    // laid out in an 80 by 12 box that lands on r.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.setColour (colour);
    g.setFont (sceneFont (height, true));
    // Rotated a quarter turn, the box's width runs along r's height.
    g.drawText (text, juce::Rectangle<float> (centre.x - r.getHeight() / 2.0f, centre.y - r.getWidth() / 2.0f,
                                              r.getHeight(), r.getWidth()),
                juce::Justification::centred, false);
}
} // namespace AutoDetect
