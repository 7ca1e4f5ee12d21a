#include "AutoDetectButton.h"

#include "Fonts.h"
#include "OpticallyCentredText.h"

#include <algorithm>

namespace
{
const juce::Colour grey { 0xff515150 };
const juce::Colour cream { 0xffece2d0 };
const juce::Colour pressedCream { 0xffd2c9b9 };
const juce::Colour darkText { 0xff111111 };
}

AutoDetectButton::AutoDetectButton()
    : juce::Button ("Auto detect")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Measure the latency adjustment, guided step by step");
}

juce::Rectangle<float> AutoDetectButton::pillArea (int width, int height)
{
    return { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) };
}

void AutoDetectButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto pill = pillArea (getWidth(), getHeight());
    const auto radius = pill.getHeight() * 0.5f;
    juce::Colour textColour;

    if (! isEnabled())
    {
        g.setColour (grey.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (grey);
        g.drawRoundedRectangle (pill, radius, 1.0f);
        textColour = grey;
    }
    else if (highlighted || down || getToggleState())
    {
        g.setColour (down ? pressedCream : cream);
        g.fillRoundedRectangle (pill, radius);
        textColour = darkText;
    }
    else
    {
        g.setColour (cream.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (pill, radius);
        g.setColour (cream.withAlpha ((juce::uint8) 140));
        g.drawRoundedRectangle (pill, radius, 1.0f);
        textColour = cream;
    }

    g.setColour (textColour);
    drawOpticallyCentredText (g, "Auto-detect", makeSemiBoldFont (12.0f), pill, true);
}
