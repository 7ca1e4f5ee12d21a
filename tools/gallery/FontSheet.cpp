/*
 * Draws a specimen sheet for the editor's fonts: a list with one labelled row per face and height,
 * and below it a band that shows how optically centred text sits in its area. renderFontSheet
 * takes both sets of samples from the helpers, adds up the row heights to size the image, and then
 * draws with the same row formula. Coordinates are in unscaled sheet units, and one transform
 * brings them to the requested scale.
 */
#include "FontSheet.h"

#include "SheetWriter.h"
#include "editor/Fonts.h"
#include "editor/OpticallyCentredText.h"
#include "editor/ResourceLookup.h"

namespace
{
struct Sample
{
    juce::String face;
    juce::Font font;
    juce::String text;
};

// The embedded typeface is created on the first call and kept, so both seven-segment samples share
// it and differ only in height.
juce::Font sevenSegmentFont (float height)
{
    static const auto typeface = createEmbeddedTypeface ("seven_seg_font_ttf");
    return juce::Font (typeface).withHeight (height);
}

std::vector<Sample> samples()
{
    const juce::String pangram ("Latency Adjustment 0123456789 - Q-TAVO paused");
    return {
        { "Arial 9.5 bold", makeArialFont (9.5f, juce::Font::bold), "EARLIER  LATER  0 ms  250 ms" },
        { "Arial 12", makeArialFont (12.0f), "Moves the stream earlier or later against the host." },
        { "Arial 12 italic", makeArialFont (12.0f, juce::Font::italic), pangram },
        { "Arial 12 underlined", makeArialFont (12.0f, juce::Font::underlined), "Help for this host" },
        { "Arial 19 bold", makeArialFont (19.0f, juce::Font::bold), "Q-TAVO paused" },
        { "Poppins Regular 12", makeRegularFont (12.0f), pangram },
        { "Poppins Regular 14", makeRegularFont (14.0f), pangram },
        { "Poppins SemiBold 12", makeSemiBoldFont (12.0f), pangram },
        { "Poppins SemiBold 15", makeSemiBoldFont (15.0f), "Metraxa  Ostro II  Kavel" },
        { "Poppins SemiBold 19", makeSemiBoldFont (19.0f), "Select your device" },
        { "Poppins SemiBold 36", makeSemiBoldFont (36.0f), "120.00" },
        { "DSEG7 Classic Italic 56", sevenSegmentFont (56.0f), "120.00" },
        { "DSEG7 Classic Italic 80", sevenSegmentFont (80.0f), "88.8" },
    };
}

struct CentredSample
{
    juce::Font font;
    juce::Rectangle<float> area;
    juce::String text;
    bool centreHorizontally;
};

// Texts of different heights share one baseline in one area; a wide text overflows both edges.
std::vector<CentredSample> centredSamples()
{
    // The areas start at y = 0 because renderFontSheet moves them down to the band. They stand 20
    // units apart, and 34 after the 60-wide one to leave room for its overflowing text. The last
    // area has no height, to show where the baseline falls then.
    return {
        { makeSemiBoldFont (15.0f), { 20, 0, 132, 28 }, "Auto-detect", true },
        { makeSemiBoldFont (15.0f), { 172, 0, 132, 28 }, "x", true },
        { makeSemiBoldFont (15.0f), { 324, 0, 132, 28 }, "Hgjy", false },
        { makeArialFont (12.0f), { 476, 0, 90, 22 }, "Arial Hx", true },
        { makeRegularFont (14.0f), { 586, 0, 60, 30 }, "Wider than its area", true },
        { makeArialFont (19.0f, juce::Font::bold), { 680, 0, 120, 0 }, "Zero height", false },
    };
}
} // namespace

juce::Image renderFontSheet (float scale)
{
    const auto rows = samples();
    const auto centred = centredSamples();
    const float width = 860.0f;
    const float rowHeight = 24.0f;
    // The 24 units are the 16 above the first row and 8 below the last.
    float height = 24.0f;
    // A row is 24 high unless its font needs more: height 12 gives 15.6 and stays at 24, height 80
    // gives 104. The drawing loop must use the same formula, or rows would run into the band
    // below.
    for (const auto& row : rows)
        height += std::max (rowHeight, row.font.getHeight() * 1.3f);
    const float centredTop = height + 40.0f;
    height = centredTop + 80.0f;

    // The size is rounded up, so that a fractional scale does not cut the last row or column. The
    // software image type makes JUCE's own renderer draw the sheet instead of the platform's.
    juce::Image sheet (juce::Image::ARGB, (int) std::ceil (width * scale), (int) std::ceil (height * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (Sheet::background);

    float y = 16.0f;
    for (const auto& row : rows)
    {
        const auto h = std::max (rowHeight, row.font.getHeight() * 1.3f);
        g.setColour (Sheet::labelColour);
        g.setFont (Sheet::labelFont());
        // The sample's label is followed by the name and style the font itself reports, so that a
        // mismatch between them can be seen.
        g.drawText (row.face + "  (" + row.font.getTypefaceName() + ", " + row.font.getTypefaceStyle() + ")",
                    juce::Rectangle<float> (16, y, 250, h), juce::Justification::centredLeft, false);
        g.setColour (juce::Colour (0xffece2d0));
        g.setFont (row.font);
        // Starts right of the 250-wide label column and ends at 270 + 574 = 844, which leaves the
        // same margin of 16 as on the left.
        g.drawText (row.text, juce::Rectangle<float> (270, y, width - 286, h), juce::Justification::centredLeft, false);
        y += h;
    }

    g.setColour (Sheet::labelColour);
    g.setFont (Sheet::labelFont());
    g.drawText ("Optically centred: area outlined, its middle dotted, the baseline in orange",
                juce::Rectangle<float> (16.0f, centredTop - 28.0f, 700.0f, 16.0f), juce::Justification::centredLeft, false);
    for (const auto& sample : centred)
    {
        const auto area = sample.area.translated (0, centredTop);
        g.setColour (Sheet::guideColour);
        // Half a unit larger on each side, so that the line is centred on the area's edge and the
        // area of zero height still shows as a line.
        g.drawRect (area.expanded (0.5f), 1.0f);
        const float dashes[] = { 2.0f, 2.0f };
        g.drawDashedLine ({ area.getX(), area.getCentreY(), area.getRight(), area.getCentreY() }, dashes, 2, 1.0f);
        g.setColour (juce::Colour (0x80f0b25e));
        // The line needs a whole number, so the computed baseline is rounded and can lie up to
        // half a unit from the text's own.
        g.drawHorizontalLine ((int) std::round (opticallyCentredBaseline (sample.font, area)), area.getX() - 6, area.getRight() + 6);
        g.setColour (juce::Colour (0xffece2d0));
        drawOpticallyCentredText (g, sample.text, sample.font, area, sample.centreHorizontally);
    }
    return sheet;
}
