/*
 * Tests the editor's widgets without opening a window: geometry through their static area
 * functions, and looks by painting a component into an image and reading single pixels. The
 * snapshot helper is the common path for the painted checks, and it works at scale 1, so image
 * coordinates equal component coordinates. Sample points are chosen inside or just outside a drawn
 * part, so moving or resizing that part in a widget means updating the points here.
 */
#include "editor/Artwork.h"
#include "editor/AutoDetectButton.h"
#include "editor/DeviceChoiceButton.h"
#include "editor/GraphicStateButton.h"
#include "editor/ProcessingPausedOverlay.h"
#include "editor/SettingsSliderLookAndFeel.h"
#include "editor/SevenSegDisplay.h"
#include "editor/StatusLED.h"
#include "editor/TooltipLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Returns the strongest alpha in the area, which suits text and pictures whose exact solid pixels
// are not known. An empty area gives 0.
int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int alpha = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
    return alpha;
}

TEST (DeviceChoiceButton, PictureAndCaptionAreasFollowTheTileSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> picture;
        juce::Rectangle<int> caption;
    };
    // The picture is a centred square whose side is the smaller of width - 25 and height - 43. For
    // 104 x 150 that is min(79, 107) = 79, and the spare 28 pixels of height move its top from
    // 10.5 to 24.5. The caption is 22 high and ends 10 above the bottom edge: 150 - 10 - 22 = 118.
    const Case cases[] = {
        { 196, 150, { 44.5f, 10.5f, 107.0f, 107.0f }, { 12, 118, 171, 22 } },
        { 104, 150, { 12.5f, 24.5f, 79.0f, 79.0f }, { 12, 118, 79, 22 } },
        { 104, 77, { 35.0f, 10.5f, 34.0f, 34.0f }, { 12, 45, 79, 22 } },
        { 20, 10, { 12.5f, 10.5f, 0.0f, 0.0f }, { 12, 11, 0, 0 } },   // smaller than its insets: empty, never negative
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (DeviceChoiceButton::pictureArea (c.width, c.height), c.picture) << c.width << " x " << c.height;
        EXPECT_EQ (DeviceChoiceButton::captionArea (c.width, c.height), c.caption) << c.width << " x " << c.height;
    }
}

TEST (DeviceChoiceButton, ADisabledTileIsDrawnFainter)
{
    DeviceChoiceButton tile;
    tile.setBounds (0, 0, 196, 150);
    tile.setDevice (0, 0, loadArtwork ("metraxa_png"), "Metraxa");
    // Rounds the half-pixel edges outwards, so partly covered pixels are searched too.
    const auto picture = DeviceChoiceButton::pictureArea (196, 150).getSmallestIntegerContainer();
    const auto caption = DeviceChoiceButton::captionArea (196, 150);

    const auto enabled = snapshot (tile);
    tile.setEnabled (false);
    const auto disabled = snapshot (tile);

    EXPECT_NEAR (maxAlphaIn (enabled, picture), 0.7 * 255, 2.0) << "a tile at rest shows its picture at 0.7";
    // Disabling multiplies what is drawn by 0.4: the picture goes from 0.7 to 0.28, and the
    // caption below from 255 to 102.
    EXPECT_NEAR (maxAlphaIn (disabled, picture), 0.28 * 255, 2.0);
    EXPECT_EQ (maxAlphaIn (enabled, caption), 255);
    EXPECT_NEAR (maxAlphaIn (disabled, caption), 102, 1.0);
}

TEST (StatusLED, DrawsItsDotAndCaptionWhereTheOwnerExpectsThem)
{
    StatusLED led (loadArtwork ("locked_png"), juce::Colour (0xffff8c00), juce::Colour (0xff808080));
    led.setBounds (0, 0, 86, 52);
    led.setLit (true);
    const auto image = snapshot (led);

    // The middle of the dot, which spans x 35 to 50 and y 12 to 27. The next sample, at y 30, lies
    // in the gap before the caption starts at 35.
    EXPECT_EQ (image.getPixelAt (42, 19).getARGB(), 0xffff8c00u) << "the dot (35, 12, 15, 15)";
    EXPECT_EQ (image.getPixelAt (42, 30).getAlpha(), 0) << "between dot and caption";
    EXPECT_GT (maxAlphaIn (image, { 14, 35, 57, 9 }), 200) << "the caption (14, 35, 57, 9)";
    // The caption ends at 35 + 9 = 44, so the remaining 8 rows must stay empty.
    EXPECT_EQ (maxAlphaIn (image, { 0, 44, 86, 8 }), 0);
}

TEST (SevenSegDisplay, StylesSwitchLookAndTextAndBackAgain)
{
    SevenSegDisplay display (120);
    display.setBounds (0, 0, 232, 108);

    EXPECT_EQ (display.getText(), "120");
    EXPECT_EQ (display.getJustificationType(), juce::Justification::centredRight);

    display.setStyle (SevenSegDisplay::kavel);
    EXPECT_EQ (display.getText(), "120 bpm");
    EXPECT_EQ (display.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (display.findColour (juce::Label::backgroundColourId).isTransparent());

    // Going back on the same object shows that nothing of the kavel style lingers: the unit
    // suffix, the centring and the transparent background must all be replaced.
    display.setStyle (SevenSegDisplay::metraxa);
    display.setValue (98);
    EXPECT_EQ (display.getText(), "98");
    EXPECT_EQ (display.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (display.findColour (juce::Label::textColourId).getARGB(), 0xffde4747u);
    EXPECT_NEAR (display.getFont().getHeight(), 74.0f, 0.01f);
    EXPECT_EQ (snapshot (display).getPixelAt (116, 2).getARGB(), 0xff201412u) << "the rounded panel";
    EXPECT_EQ (snapshot (display).getPixelAt (0, 0).getAlpha(), 0) << "its corner is cut";
}

TEST (AutoDetectButton, ThePillIsInsetHalfAPixelAndNeverNegative)
{
    EXPECT_EQ (AutoDetectButton::pillArea (140, 30), juce::Rectangle<float> (0.5f, 0.5f, 139.0f, 29.0f));
    // Taking half a pixel off both sides of a zero size would give -1, so the size is held at 0.
    EXPECT_EQ (AutoDetectButton::pillArea (0, 0), juce::Rectangle<float> (0.5f, 0.5f, 0.0f, 0.0f));
}

TEST (AutoDetectButton, ToggledOnItIsFilledCream)
{
    AutoDetectButton button;
    button.setBounds (0, 0, 140, 30);
    EXPECT_NEAR (snapshot (button).getPixelAt (10, 15).getAlpha(), 20, 1) << "at rest only a faint wash";

    // Changes the state without notifying listeners, as the test needs just the repainted look.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (snapshot (button).getPixelAt (10, 15).getARGB(), 0xffece2d0u);
}

TEST (GraphicStateButton, WithoutAnOverPictureHoveringShowsTheOnPicture)
{
    // The images are opaque and as large as the button, so a sampled pixel shows the picture's own
    // colour and, when disabled, the fade alone: 0.35 * 255 = 89.
    juce::Image off (juce::Image::ARGB, 4, 4, true), on (juce::Image::ARGB, 4, 4, true);
    off.clear (off.getBounds(), juce::Colours::red);
    on.clear (on.getBounds(), juce::Colours::green);

    GraphicStateButton button ("Settings");
    button.setBounds (0, 0, 4, 4);
    button.setImages (off, on, {}, {});
    EXPECT_EQ (snapshot (button).getPixelAt (1, 1), juce::Colours::red);

    // Sets the hover state directly, so no mouse event is needed.
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (snapshot (button).getPixelAt (1, 1), juce::Colours::green);

    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    EXPECT_NEAR (snapshot (button).getPixelAt (1, 1).getAlpha(), 0.35 * 255, 2.0);
}

juce::Image sliderAt (double minimum, double maximum, double value)
{
    SettingsSliderLookAndFeel look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (minimum, maximum, 0.1);
    slider.setValue (value, juce::dontSendNotification);
    slider.setBounds (0, 0, 351, 34);
    auto image = snapshot (slider);
    // The look must be detached before it is destroyed, since JUCE expects no component to be
    // using a LookAndFeel when it is deleted.
    slider.setLookAndFeel (nullptr);
    return image;
}

// The bar runs from 0 to the value. On -100 to 100 the value 30 lies at 8 + 335 * 130 / 200 =
// 225.75, so x 195 is inside the bar; -30 lies at 125.25, which puts x 155 inside. A range that
// starts at 0 uses cream in place of orange.
TEST (SettingsSliderLookAndFeel, TheValueBarIsBlueBelowZeroAndOrangeAbove)
{
    // Track from 8 to 343, 0 at 175.5, the track's centre line at 9.
    EXPECT_EQ (sliderAt (-100, 100, 30).getPixelAt (195, 9).getARGB(), 0xfff0b25eu);
    EXPECT_EQ (sliderAt (-100, 100, -30).getPixelAt (155, 9).getARGB(), 0xff7cc3e6u);
    EXPECT_EQ (sliderAt (-100, 100, 0).getPixelAt (195, 9).getARGB(), 0xff3a3a38u) << "no bar at 0";
    EXPECT_EQ (sliderAt (0, 250, 250).getPixelAt (100, 9).getARGB(), 0xffece2d0u) << "the guard's bar is cream";
    EXPECT_EQ (sliderAt (0, 250, 0).getPixelAt (100, 9).getARGB(), 0xff3a3a38u);
}

TEST (TooltipLookAndFeel, BubblesSitUnderThePointerAndAboveItNearTheBottom)
{
    TooltipLookAndFeel look;
    const juce::Rectangle<int> parent (0, 0, 500, 315);
    const juce::String tip ("Click to type a value");
    // Derived from the laid-out text plus 24 pixels in total at the sides, so the expectation
    // follows the font's real metrics.
    const auto width = (int) std::ceil (TooltipLookAndFeel::layoutTip (tip).getWidth()) + 24;

    const auto below = look.getTooltipBounds (tip, { 250, 100 }, parent);
    EXPECT_EQ (below.getWidth(), width);
    EXPECT_EQ (below.getX(), 250 - width / 2);
    // The bubble starts 20 below the pointer. From y 300 that would be 320, past the parent's 315,
    // so it is placed above instead and ends 10 over the pointer.
    EXPECT_EQ (below.getY(), 120);

    const auto above = look.getTooltipBounds (tip, { 250, 300 }, parent);
    EXPECT_EQ (above.getBottom(), 290);

    const auto atEdge = look.getTooltipBounds (tip, { 2, 100 }, parent);
    // Centring on x 2 would put the left edge outside the parent, so it is held 6 pixels in.
    EXPECT_EQ (atEdge.getX(), 6);
}

TEST (TooltipLookAndFeel, LongTipsAreBalancedWithoutGainingALine)
{
    const juce::String tip ("Q-TAVO needs to be the plugin with the biggest reported latency in the session. Use Plugin "
                            "Latency Guard to increase its reported latency if you use plugins with large latencies.");
    const auto layout = TooltipLookAndFeel::layoutTip (tip);
    // A single line would pass the half-width check below trivially, so the text has to wrap
    // first.
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 230.0f);

    // Narrower by one more step would cost a line: the last line is not a stub.
    const auto& lastLine = layout.getLine (layout.getNumLines() - 1);
    EXPECT_GT (lastLine.getLineBoundsX().getLength(), layout.getWidth() * 0.5f);
}

TEST (ProcessingPausedOverlay, NamesTheHostsHintAndShowsOnTop)
{
    ProcessingPausedOverlay overlay;
    overlay.show (HostType::AvidProTools, false);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.getMessage().contains ("key input"));

    // A second show without hiding in between must replace the earlier message.
    overlay.show (HostType::Reaper, true);
    EXPECT_EQ (overlay.getMessage(), "Please do not record-enable the Q-TAVO track.");

    overlay.setBounds (0, 0, 200, 30);   // shorter than its insets: paints without complaint
    EXPECT_FALSE (snapshot (overlay).isNull());
}
} // namespace
