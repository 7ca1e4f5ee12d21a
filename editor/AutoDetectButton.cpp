/*
 * Paints a pill-shaped text button whose colours follow its state: grey when disabled, filled
 * cream when active, and a faint fill with an outline at rest. The label is drawn from a fixed
 * string, so changing the button's text does not change what is shown.
 */
#include "AutoDetectButton.h"

#include "Fonts.h"
#include "OpticallyCentredText.h"
#include "WindowPalette.h"

#include <algorithm>

AutoDetectButton::AutoDetectButton()
    : juce::Button ("Auto detect")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Measure the latency adjustment, guided step by step");
}

juce::Rectangle<float> AutoDetectButton::pillArea (int width, int height)
{
    // The half-pixel inset puts the one-pixel outline on whole pixels: at 100 by 24 its path runs
    // from 0.5 to 99.5 and 0.5 to 23.5. The max keeps an empty button from getting a negative
    // size.
    return { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) };
}

void AutoDetectButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto pill = pillArea (getWidth(), getHeight());
    const auto radius = pill.getHeight() * 0.5f;
    juce::Colour textColour;

    // Tested first, so a disabled button looks grey even while toggled on.
    if (! isEnabled())
    {
        g.setColour (WindowPalette::dimGrey.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (WindowPalette::dimGrey);
        g.drawRoundedRectangle (pill, radius, 1.0f);
        textColour = WindowPalette::dimGrey;
    }
    else if (highlighted || down || getToggleState())
    {
        g.setColour (down ? WindowPalette::pressedCream : WindowPalette::cream);
        g.fillRoundedRectangle (pill, radius);
        textColour = WindowPalette::darkText;
    }
    else
    {
        g.setColour (WindowPalette::cream.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (WindowPalette::cream.withAlpha ((juce::uint8) 140));
        g.drawRoundedRectangle (pill, radius, 1.0f);
        textColour = WindowPalette::cream;
    }

    g.setColour (textColour);
    drawOpticallyCentredText (g, "Auto-detect", makeSemiBoldFont (12.0f), pill, true);
}
