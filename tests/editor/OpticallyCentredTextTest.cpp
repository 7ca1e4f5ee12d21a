#include "editor/Fonts.h"
#include "editor/OpticallyCentredText.h"

#include <gtest/gtest.h>

namespace
{
// Rows and columns that the drawn text covers (alpha above half), as a rectangle of pixels.
juce::Rectangle<int> inkBounds (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, bool centre)
{
    juce::Image canvas (juce::Image::ARGB, 400, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::white);
        drawOpticallyCentredText (g, text, font, area, centre);
    }
    int left = canvas.getWidth(), top = canvas.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt (x, y).getAlpha() > 128)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

// The capital H sits centred in the area and every text shares its baseline, whatever the face's
// ascent and descent, and whatever the area's height (zero included).
TEST (OpticallyCentredText, CentresCapitalsOnTheAreaAndKeepsOneBaselineForEveryText)
{
    struct Case
    {
        juce::Font font;
        juce::Rectangle<float> area;
    };
    const Case cases[] = {
        { makeSemiBoldFont (15.0f), { 100, 40, 132, 28 } },
        { makeRegularFont (30.0f), { 100, 20, 200, 80 } },
        { makeArialFont (19.0f, juce::Font::bold), { 100, 60, 120, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName() + " " + c.area.toString());
        const auto capital = inkBounds ("H", c.font, c.area, true);
        ASSERT_FALSE (capital.isEmpty());
        EXPECT_NEAR ((float) (capital.getY() + capital.getBottom()) * 0.5f, c.area.getCentreY(), 1.0f);

        // Texts without descenders end on the same baseline as the capital.
        for (const auto* text : { "x", "Auto-detect", "ma" })
            EXPECT_EQ (inkBounds (text, c.font, c.area, true).getBottom(), capital.getBottom()) << text;
    }
}

TEST (OpticallyCentredText, StartsAtTheLeftEdgeOrCentresEvenBeyondBothEdges)
{
    const auto font = makeSemiBoldFont (15.0f);
    const juce::Rectangle<float> area (150, 40, 60, 28);

    const auto leftAligned = inkBounds ("Hxample", font, area, false);
    EXPECT_NEAR (leftAligned.getX(), area.getX(), 2.0f); // a glyph's side bearing, no more

    const auto wide = inkBounds ("Much wider than its area", font, area, true);
    EXPECT_LT (wide.getX(), area.getX());
    EXPECT_GT (wide.getRight(), area.getRight());
    EXPECT_NEAR ((float) (wide.getX() + wide.getRight()) * 0.5f, area.getCentreX(), 2.0f);
}
