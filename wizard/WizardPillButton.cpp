/*
 * Paints a rounded pill with its caption, with all measures scaled from the button's height, while
 * its width is free to follow the text.
 */
#include "WizardPillButton.h"

#include "WizardColours.h"
#include "editor/Fonts.h"
#include "editor/OpticallyCentredText.h"

AutoDetectWizard::PillButton::PillButton (const juce::String& name, bool isPrimary)
    : juce::Button (name), primary (isPrimary)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoDetectWizard::PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto h = (float) getHeight();
    const auto s = h / 28.0f;
    // Inset by half the outline's thickness, so the stroke is not clipped at the edges. At a
    // height of 56, s is 2, the pill runs from 1 to 55 and the radius is 27.
    const juce::Rectangle<float> pill { s / 2.0f, s / 2.0f, (float) getWidth() - s, h - s };
    const auto radius = (h - s) / 2.0f;

    if (primary)
    {
        g.setColour (WizardColours::pointerShade (WizardColours::cream, 0.2f, 0.12f, highlighted, down));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (WizardColours::darkText);
    }
    else
    {
        // Pressed is tested first, since a pressed button is usually highlighted too.
        g.setColour (WizardColours::cream.withAlpha (down ? 0.16f : (highlighted ? 0.1f : 0.05f)));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (WizardColours::cream.withAlpha (highlighted || down ? 0.75f : 0.45f));
        g.drawRoundedRectangle (pill, radius, s);
        g.setColour (WizardColours::cream);
    }

    drawOpticallyCentredText (g, getButtonText(), makeSemiBoldFont (12.5f * s), pill, true);
}
