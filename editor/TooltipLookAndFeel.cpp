/*
 * Sizes, places and paints tooltips. getTooltipBounds and drawTooltip both go through layoutTip,
 * so the bubble is measured with the same wrapping that is later drawn. The padding constants link
 * the two: what the bounds add around the text, the drawing takes off again. A change to one side
 * must be matched in the other.
 */
#include "TooltipLookAndFeel.h"

#include "Fonts.h"
#include "WindowPalette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxTextWidth = 230.0f;
// High enough that the width alone decides the number of lines.
constexpr float unlimitedHeight = 10000000.0f;
constexpr int narrowingSteps = 8;
constexpr int horizontalPadding = 24;
constexpr int verticalPadding = 16;
constexpr int screenMargin = 6;
constexpr int gapBelowPointer = 20;
constexpr int gapAbovePointer = 10;

juce::TextLayout layoutAt (const juce::AttributedString& text, float width)
{
    juce::TextLayout layout;
    layout.createLayout (text, width, unlimitedHeight);
    return layout;
}
} // namespace

juce::TextLayout TooltipLookAndFeel::layoutTip (const juce::String& text)
{
    juce::AttributedString styled;
    styled.append (text, makeArialFont (12.0f), WindowPalette::cream);
    styled.setJustification (juce::Justification::centredLeft);
    styled.setWordWrap (juce::AttributedString::byWord);
    styled.setLineSpacing (2.0f);

    auto layout = layoutAt (styled, maxTextWidth);
    const auto lines = layout.getNumLines();
    if (lines <= 1)
        return layout;

    // Halve the gap between a width that needs more lines and one that does not.
    auto lo = maxTextWidth / (float) lines;
    auto hi = maxTextWidth;
    // Eight halvings leave 1/256 of the first gap: for two lines, 115 to 230 pixels shrinks to
    // about 0.45.
    for (int step = 0; step < narrowingSteps; ++step)
    {
        const auto mid = (lo + hi) * 0.5f;
        if (layoutAt (styled, mid).getNumLines() > lines)
            lo = mid;
        else
            hi = mid;
    }
    // hi is the end known to keep the line count; lo may need one more line.
    return layoutAt (styled, hi);
}

juce::Rectangle<int> TooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTip (tipText);
    // Rounded up so that a fraction of a pixel is not lost from the text's room.
    const auto tw = (int) std::ceil (layout.getWidth()) + horizontalPadding;
    const auto th = (int) std::ceil (layout.getHeight()) + verticalPadding;

    const juce::Rectangle<int> allowed (parentArea.getX() + screenMargin, parentArea.getY() + screenMargin,
                                        std::max (0, parentArea.getWidth() - 2 * screenMargin),
                                        std::max (0, parentArea.getHeight() - 2 * screenMargin));

    auto x = screenPos.x - tw / 2;
    auto y = screenPos.y + gapBelowPointer;
    // With the pointer at y = 580, a tip 40 high and an allowed bottom of 594, 600 + 40 does not
    // fit, so the tip goes to 580 - 40 - 10 = 530.
    if (y + th > allowed.getBottom())
        y = screenPos.y - th - gapAbovePointer;

    // The inner max keeps the upper limit from falling below the lower one; a tip larger than the
    // area starts at its left or top edge and is cut to its size below.
    x = juce::jlimit (allowed.getX(), allowed.getX() + std::max (0, allowed.getWidth() - tw), x);
    y = juce::jlimit (allowed.getY(), allowed.getY() + std::max (0, allowed.getHeight() - th), y);
    return { x, y, std::min (tw, allowed.getWidth()), std::min (th, allowed.getHeight()) };
}

void TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The half-pixel inset keeps the one-pixel outline inside the component.
    const juce::Rectangle<float> bubble (0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1));
    constexpr float cornerRadius = 8.0f;

    g.setColour (WindowPalette::tooltipBubble);
    g.fillRoundedRectangle (bubble, cornerRadius);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (bubble, cornerRadius, 1.0f);

    // Half of each padding plus the bubble's 0.5 inset gives 12.5 and 8.5.
    layoutTip (text).draw (g, { 12.5f, 8.5f, (float) std::max (0, width - 1 - horizontalPadding),
                                (float) std::max (0, height - 1 - verticalPadding) });
}
