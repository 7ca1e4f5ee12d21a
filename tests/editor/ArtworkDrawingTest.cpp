/*
 * Checks that artwork is copied pixel for pixel where a pre-rendered copy has the exact size, is
 * resampled from its source elsewhere, and leaves the graphics context unchanged. The tests load a
 * picture, ask findArtworkCopy which copy a given area and scale call for and where it lies, then
 * draw through drawArtwork onto a blank canvas and inspect the pixels. Areas are in logical units;
 * canvases and copies are in device pixels, which are logical units times the scale.
 */
#include "editor/Artwork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Drawing
{
    const char* resourceName;
    juce::Rectangle<float> area;
    juce::RectanglePlacement placement;
};

// Cleared to transparent, which the blankness and exactness checks build on. The software image
// type keeps the rendering in JUCE's own renderer instead of a platform one.
juce::Image blankCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The drawing on a canvas of device pixels, as a window at that display scale would hold it.
juce::Image drawAtScale (const juce::Image& picture, const Drawing& drawing, float scale, float opacity = 1.0f)
{
    // Two logical units of margin at the right and bottom let a drawing that spills over show up.
    // An area ending at 20 gives 22 * 1.25 = 27.5, so 28 pixels.
    auto canvas = blankCanvas ((int) std::ceil ((drawing.area.getRight() + 2) * scale),
                               (int) std::ceil ((drawing.area.getBottom() + 2) * scale));
    juce::Graphics g (canvas);
    // The scale goes into the context and not into the area, so drawArtwork has to find it there,
    // as it would in a window.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setOpacity (opacity);
    drawArtwork (g, picture, drawing.area, drawing.placement);
    return canvas;
}

bool isBlank (const juce::Image& canvas)
{
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// The canvas holds exactly the copy's pixels at the offset, and nothing anywhere else.
::testing::AssertionResult holdsExactly (const juce::Image& canvas, const juce::Image& copy, juce::Point<int> offset)
{
    // The offset is in device pixels. Outside the copy the expected colour is fully transparent,
    // and whole ARGB values are compared, so even a faint blended edge fails. The first difference
    // ends the scan and is the one reported.
    const auto copyBounds = copy.getBounds() + offset;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
        {
            const auto expected = copyBounds.contains (x, y) ? copy.getPixelAt (x - offset.x, y - offset.y) : juce::Colour();
            if (canvas.getPixelAt (x, y).getARGB() != expected.getARGB())
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << canvas.getPixelAt (x, y).toString() << ", not " << expected.toString();
        }
    return ::testing::AssertionSuccess();
}

// Both placements and areas away from the origin, so that fractional scales put edges between
// pixels.
const Drawing copiedDrawings[] = {
    { "help_png", { 3, 2, 17, 17 }, juce::RectanglePlacement::centred },
    { "qtavoconnected_png", { 28, 7, 50, 48 }, juce::RectanglePlacement::centred },
    { "locked_png", { 14, 35, 57, 9 }, juce::RectanglePlacement::stretchToFit },
    { "kavelcurve_png", { 0, 0, 363, 144 }, juce::RectanglePlacement::centred },
};

// Each drawing above needs a copy at each of these scales; a new entry in either list fails the
// test until its copies exist.
const float commonScales[] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f };
} // namespace

TEST (DrawArtwork, CopiesThePreRenderedCopyPixelForPixelAtEachCommonScale)
{
    for (const auto& drawing : copiedDrawings)
        for (const auto scale : commonScales)
        {
            SCOPED_TRACE (juce::String (drawing.resourceName) + " at " + juce::String (scale));
            const auto picture = loadArtwork (drawing.resourceName);
            const auto copy = findArtworkCopy (picture, drawing.area, drawing.placement, scale);
            // Stops the test here, as there would be no pixels to compare with; the message names
            // the copy that was looked for.
            ASSERT_TRUE (copy.image.isValid()) << copy.resourceName;

            // Halves round up: a left edge at 3 lies at 4.5 for scale 1.5 and lands on pixel 5.
            const juce::Point<int> offset ((int) std::floor (copy.placed.getX() * scale + 0.5),
                                           (int) std::floor (copy.placed.getY() * scale + 0.5));
            EXPECT_TRUE (holdsExactly (drawAtScale (picture, drawing, scale), copy.image, offset));
        }
}

TEST (DrawArtwork, ResamplesTheSourceWhereNoCopyHasThePixelSize)
{
    // The name holds the pixel size asked for, so it checks the size calculation even though no
    // such copy is found.
    struct Case
    {
        Drawing drawing;
        float scale;
        bool tagged;
        const char* nameLookedFor;
    };
    // 17 * 1.1 = 18.7 asks for 19 pixels, 107 * 2.5 = 267.5 for 268, and a width of 0.4 still for
    // one. The untagged case has a size for which a copy of the help picture does exist, so it
    // shows that the lookup goes by the picture's name.
    const Case cases[] = {
        { { "help_png", { 0, 0, 17, 17 }, juce::RectanglePlacement::centred }, 1.1f, true, "art_help_19x19_png" },
        { { "sidebardivider_png", { 0, 0, 2, 285 }, juce::RectanglePlacement::stretchToFit }, 3.0f, true, "art_sidebardivider_6x855_png" },
        { { "metraxa_png", { 0, 0, 107, 107 }, juce::RectanglePlacement::centred }, 2.5f, true, "art_metraxa_268x268_png" },
        { { "help_png", { 0, 0, 20, 20 }, juce::RectanglePlacement::centred }, 1.0f, true, "art_help_20x20_png" },
        { { "help_png", { 0, 0, 17, 17 }, juce::RectanglePlacement::centred }, 1.0f, false, "art__17x17_png" },
        { { "sidebardivider_png", { 0, 0, 0.4f, 285 }, juce::RectanglePlacement::stretchToFit }, 1.0f, true, "art_sidebardivider_1x285_png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nameLookedFor);
        auto picture = loadArtwork (c.drawing.resourceName);
        if (! c.tagged)
            picture = picture.createCopy(); // pixels without the artwork name

        const auto copy = findArtworkCopy (picture, c.drawing.area, c.drawing.placement, c.scale);
        EXPECT_EQ (copy.resourceName, c.nameLookedFor);
        // A failed lookup still fills in the name and the placed rectangle, which is used below.
        EXPECT_FALSE (copy.image.isValid());

        // Drawn all the same, inside the placed rectangle.
        const auto canvas = drawAtScale (picture, c.drawing, c.scale);
        // Widened to whole pixels, because resampling may partly cover the edge ones: a width of
        // 18.7 allows columns 0 to 18.
        const auto placed = (copy.placed * c.scale).getSmallestIntegerContainer().toFloat();
        bool inked = false;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (canvas.getPixelAt (x, y).getAlpha() != 0)
                {
                    inked = true;
                    ASSERT_TRUE (placed.contains ((float) x, (float) y)) << x << ", " << y;
                }
        // Without this, a drawing that left the canvas empty would pass the check above.
        EXPECT_TRUE (inked);
    }
}

TEST (DrawArtwork, DrawsNothingIntoAnEmptyAreaOrForANullImage)
{
    const auto help = loadArtwork ("help_png");
    // Zero width, zero height and a negative width. The last has its right edge at -1, and the
    // margin in drawAtScale still leaves a canvas two pixels wide to look at.
    const Drawing empty[] = {
        { "help_png", { 4, 4, 0, 17 }, juce::RectanglePlacement::centred },
        { "help_png", { 4, 4, 17, 0 }, juce::RectanglePlacement::stretchToFit },
        { "help_png", { 4, 4, -5, 17 }, juce::RectanglePlacement::centred },
    };
    for (const auto& drawing : empty)
        EXPECT_TRUE (isBlank (drawAtScale (help, drawing, 2.0f)));

    // The area is a valid one here, so only the null image can be the reason for a blank canvas.
    EXPECT_TRUE (isBlank (drawAtScale ({}, { "", { 0, 0, 17, 17 }, juce::RectanglePlacement::centred }, 1.0f)));
}

TEST (DrawArtwork, KeepsTheOpacityAndLeavesTheContextAsItFoundIt)
{
    const auto help = loadArtwork ("help_png");
    const juce::Rectangle<float> area (0, 0, 17, 17);

    // Half opacity halves the copied alpha.
    const auto full = drawAtScale (help, { "help_png", area, juce::RectanglePlacement::centred }, 2.0f);
    const auto half = drawAtScale (help, { "help_png", area, juce::RectanglePlacement::centred }, 2.0f, 0.5f);
    // Looks for a fully opaque pixel, as only there is the halved alpha known in advance. Both
    // loops end at the first one found.
    int opaqueX = -1, opaqueY = -1;
    for (int y = 0; y < full.getHeight() && opaqueX < 0; ++y)
        for (int x = 0; x < full.getWidth() && opaqueX < 0; ++x)
            if (full.getPixelAt (x, y).getAlpha() == 255)
                opaqueX = x, opaqueY = y;
    ASSERT_GE (opaqueX, 0);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR (half.getPixelAt (opaqueX, opaqueY).getAlpha(), 128, 1);

    // After the copy path (scale 2) and the resampling path (scale 1.1) the transform, the clip
    // and the colour are what they were: a fill lands on the device pixels it would have.
    for (const auto scale : { 2.0f, 1.1f })
    {
        SCOPED_TRACE (scale);
        auto canvas = blankCanvas (80, 80);
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        // A clip narrower than the canvas, so that a lost or widened one shows in the comparison
        // after the drawing.
        g.reduceClipRegion (0, 0, 30, 30);
        g.setColour (juce::Colours::red);
        const auto clipBefore = g.getClipBounds();

        drawArtwork (g, help, area, juce::RectanglePlacement::centred);

        EXPECT_EQ (g.getClipBounds(), clipBefore);
        EXPECT_FLOAT_EQ (g.getInternalContext().getPhysicalPixelScaleFactor(), scale);
        g.fillRect (20, 20, 5, 5);
        // The fill spans 20 to 25 logical units, clear of the artwork. At scale 2 that is pixels
        // 40 to 50, probed at 42 and 52; at 1.1 it is 22 to 27.5, probed at 24 and 28, beyond the
        // partly covered edge.
        EXPECT_EQ (canvas.getPixelAt ((int) std::ceil (21 * scale), (int) std::ceil (21 * scale)), juce::Colours::red);
        EXPECT_EQ (canvas.getPixelAt ((int) (26 * scale), (int) (26 * scale)).getAlpha(), 0);
    }
}
