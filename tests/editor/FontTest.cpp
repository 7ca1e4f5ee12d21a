/*
 * Checks the font factories both by what a juce::Font reports (family, style, height) and by
 * whether text set in it leaves marks. Two helpers supply the second proof: hasGlyphOutlines looks
 * for vector outlines, and inkedPixels renders into an in-memory image and counts the solid
 * pixels. The tests run them over small tables of fonts, so a face that reports the right name but
 * draws nothing still fails.
 */
#include "editor/Fonts.h"

#include <gtest/gtest.h>

namespace
{
bool hasGlyphOutlines (const juce::Font& font, const juce::String& text)
{
    // A text of spaces alone would also give an empty path, so pass visible characters.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return ! outline.isEmpty();
}

int inkedPixels (const juce::Font& font, const juce::String& text)
{
    // The canvas starts cleared to alpha 0, so any ink counted below came from the text.
    juce::Image canvas (juce::Image::ARGB, 200, 80, true, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 60);
    }
    int inked = 0;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            inked += canvas.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    return inked;
}
} // namespace

TEST (EmbeddedFonts, EachFaceLoadsWithItsFamilyAndDrawsGlyphs)
{
    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
        const char* text;
    };
    const Case cases[] = {
        { makeRegularFont (20.0f), "Poppins", "Regular", "Hx 120" },
        { makeSemiBoldFont (20.0f), "Poppins", "SemiBold", "Hx 120" },
        { juce::Font (createEmbeddedTypeface ("seven_seg_font_ttf")).withHeight (40.0f), "DSEG7 Classic", "Italic", "120.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.family) + " " + c.style);
        const auto typeface = c.font.getTypefacePtr();
        // ASSERT rather than EXPECT, because the next lines dereference the pointer.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_TRUE (hasGlyphOutlines (c.font, c.text));
        EXPECT_GT (inkedPixels (c.font, c.text), 50);
    }
}

TEST (EmbeddedFonts, EveryFontSharesTheOneTypefaceAndKeepsItsOwnHeight)
{
    const auto large = makeSemiBoldFont (19.0f);
    const auto small = makeSemiBoldFont (12.0f);
    // Typefaces are compared by pointer: equal means one shared object, while the height belongs
    // to the Font that refers to it.
    EXPECT_EQ (large.getTypefacePtr(), small.getTypefacePtr());
    EXPECT_FLOAT_EQ (large.getHeight(), 19.0f);
    EXPECT_FLOAT_EQ (small.getHeight(), 12.0f);
    EXPECT_EQ (makeRegularFont (14.0f).getTypefacePtr(), makeRegularFont (30.0f).getTypefacePtr());
    EXPECT_NE (makeRegularFont (14.0f).getTypefacePtr(), large.getTypefacePtr());
}

TEST (ArialFont, ResolvesToAFaceWithGlyphsInEveryStyle)
{
    struct Case
    {
        float height;
        int style;
        // Differs from height in the last row, where a requested 0 comes back as 0.1, the smallest
        // height juce::Font allows.
        float expectedHeight;
    };
    const Case cases[] = {
        { 11.5f, juce::Font::bold, 11.5f },
        { 12.0f, juce::Font::plain, 12.0f },
        { 12.0f, juce::Font::italic, 12.0f },
        { 12.0f, juce::Font::underlined, 12.0f },
        { 0.0f, juce::Font::plain, 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " style " + juce::String (c.style));
        const auto font = makeArialFont (c.height, c.style);
        // Either name passes, because the face found depends on the fonts installed.
        EXPECT_TRUE (font.getTypefaceName() == "Arial" || font.getTypefaceName() == "Liberation Sans") << font.getTypefaceName();
        EXPECT_EQ (font.getStyleFlags(), c.style);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expectedHeight);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_TRUE (hasGlyphOutlines (font, "Hx"));
    }
    EXPECT_GT (inkedPixels (makeArialFont (20.0f), "Latency"), 50);
}
