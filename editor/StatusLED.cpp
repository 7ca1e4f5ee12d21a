/*
 * Paints a dot in the current colour with a scaled-down caption below it. setLit picks one of two
 * fixed colours and asks for a repaint, and paint reads nothing but that colour, the picture and
 * the component's size.
 */
#include "StatusLED.h"

#include "Artwork.h"

#include <cmath>

namespace
{
constexpr int dotSize = 15;
constexpr int dotRiseAboveMiddle = 14;
constexpr float captionScale = 0.25f;   // the caption picture is drawn at a quarter of its own size
}

StatusLED::StatusLED (juce::Image caption, juce::Colour litColour, juce::Colour unlitColour)
    : image (std::move (caption)), currentColour (unlitColour), onColour (litColour), offColour (unlitColour)
{
}

void StatusLED::setLit (bool lit)
{
    const auto colour = lit ? onColour : offColour;
    if (colour == currentColour)
        return;

    currentColour = colour;
    repaint();
}

void StatusLED::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (currentColour);
    // At a height of 60 the dot's top is 30 - 14 = 16, so it ends at 31.
    g.fillEllipse (juce::Rectangle<int> ((w - dotSize) / 2, h / 2 - dotRiseAboveMiddle, dotSize, dotSize).toFloat());

    // Without a picture the dot stands alone.
    if (! image.isValid())
        return;

    const auto iw = (int) std::lround ((float) image.getWidth() * captionScale);
    const auto ih = (int) std::lround ((float) image.getHeight() * captionScale);
    // Centred at three quarters of the height.
    drawArtwork (g, image, juce::Rectangle<int> ((w - iw) / 2, (3 * h) / 4 - ih / 2, iw, ih).toFloat(),
                 juce::RectanglePlacement::stretchToFit);
}
