/*
 * Paints a disc with a cross in its middle, both scaled from the button's height, and shades them
 * by the pointer's state.
 */
#include "WizardRoundIconButton.h"

#include <algorithm>

#include "WizardColours.h"

AutoDetectWizard::RoundIconButton::RoundIconButton (const juce::String& name)
    : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoDetectWizard::RoundIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = h / 22.0f;
    // The half-unit inset leaves room for the smooth edge; max keeps a button without a size from
    // giving negative measures.
    const juce::Rectangle<float> disc { s / 2.0f, s / 2.0f, std::max (w - s, 0.0f), std::max (h - s, 0.0f) };

    g.setColour (WizardColours::pointerShade (juce::Colour (0xff1c1c1c), 0.12f, 0.2f, highlighted, down));
    g.fillEllipse (disc);

    // Centred on the disc, so the cross stays in the middle even if width and height differ.
    const auto cross = juce::Rectangle<float> (7.5f * s, 7.5f * s).withCentre (disc.getCentre());
    g.setColour (highlighted ? WizardColours::cream : juce::Colour (0xff9a968e));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.5f * s);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.5f * s);
}
