/*
 * Renders the wizard into an image without a window and compares single pixels with the expected
 * colours. The clock is frozen and the size is the design size, so both the animation and the
 * probe positions are fixed. Translucent colours are blended over their background first, as the
 * image holds the blended result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/Fonts.h"
#include "wizard/AutoDetectWizard.h"

namespace
{
using AutoDetect::Daw;
using AutoDetect::Step;

/** The wizard drawn at the design size, so a design unit is a pixel, on a step frozen at its start. */
juce::Image render (Step step, ListenStatus status = ListenStatus::ready)
{
    AutoDetectWizard wizard;
    // Set before openAt, so the step's start and every later reading are the same instant and no
    // time elapses.
    wizard.setClock ([] { return 1000.0; });
    wizard.setBounds (0, 0, 500, 315);
    wizard.setContext (Daw::unknown, "Host", 1, {});
    wizard.openAt (step, AutoDetect::Source::audio, 0.0);
    // Comes after openAt because the status is accepted on the play-back step alone; for other
    // steps the call changes nothing.
    wizard.setListenStatus (status);
    return wizard.createComponentSnapshot (wizard.getLocalBounds(), true, 1.0f);
}

// Compares each channel separately and ignores alpha. The tolerance leaves room for rounding in
// the blending.
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

const juce::Colour current { 0xffece2d0 };
const juce::Colour later { 0xff4a4a4a };
const juce::Colour earlier = juce::Colours::black.overlaidWith (juce::Colour (0x73ece2d0));

TEST (WizardPaint, TheProgressBarsShowTheCurrentStepWideAndTheEarlierOnesDimmed)
{
    // Probes at the bars' middles, each bar placed after the widths of those before it.
    const struct { Step step; juce::Colour first, second, third; int secondX, thirdX; } cases[] = {
        { Step::record, current, later, later, 256, 269 },
        { Step::route, earlier, current, later, 250, 269 },
        { Step::playBack, earlier, earlier, current, 244, 263 },
        { Step::done, earlier, earlier, earlier, 244, 257 },
    };

    for (const auto& c : cases)
    {
        const auto image = render (c.step);
        // The current bar is 12 pixels wider than the others. With the left edge fixed, a wide
        // first bar has its middle 6 further right, at 237 instead of 231, and pushes the narrow
        // second bar's from 244 to 256.
        const auto firstX = c.step == Step::record ? 237 : 231;
        EXPECT_TRUE (near (image.getPixelAt (firstX, 288), c.first)) << (int) c.step;
        EXPECT_TRUE (near (image.getPixelAt (c.secondX, 288), c.second)) << (int) c.step;
        EXPECT_TRUE (near (image.getPixelAt (c.thirdX, 288), c.third)) << (int) c.step;
    }

    EXPECT_TRUE (near (render (Step::chooseSource).getPixelAt (240, 288), juce::Colours::black)) << "no bars on the choice";
}

TEST (WizardPaint, TheStatusDotIsRedForAnErrorGreenWhileListeningAndGreyWhenReady)
{
    // Listening pulses at 1.6 Hz between alphas 0.45 and 1; at the step's start it is halfway.
    const auto pill = juce::Colours::black.overlaidWith (juce::Colour (0xe0101010));
    const struct { ListenStatus status; const char* text; juce::Colour dot; } cases[] = {
        { ListenStatus::ready, "Ready", juce::Colour (0xff8f8b84) },
        { ListenStatus::listening, "Listening", pill.overlaidWith (juce::Colour (0xff6cc070).withAlpha (0.725f)) },
        { ListenStatus::nothingArrived, "No audio arrived. Check the routing", juce::Colour (0xffff7777) },
        { ListenStatus::offsetOutOfRange, "Offset beyond \xc2\xb1" "100 ms. Try again", juce::Colour (0xffff7777) },
    };

    for (const auto& c : cases)
    {
        // The pill ends at x = 468 and grows to the left with its text, so the dot's position has
        // to be worked out from the measured text width.
        const auto width = (int) std::ceil (makeRegularFont (11.0f).getStringWidthFloat (juce::CharPointer_UTF8 (c.text))) + 34;
        const auto x = 468 - width;
        const auto image = render (Step::playBack, c.status);
        EXPECT_TRUE (near (image.getPixelAt (x + 14, 83), c.dot)) << c.text;
    }
}
TEST (WizardPaint, NextIsAFilledPillAndBackAnOutlinedOne)
{
    // The probes use row 288, the middle of buttons that start at 274 and are 28 high. Five per
    // cent cream over black gives a red of about 12, just far enough from black for near to tell
    // them apart.
    const auto image = render (Step::record);
    const auto cream = juce::Colour (0xffece2d0);

    EXPECT_TRUE (near (image.getPixelAt (468, 288), cream)) << "inside Next, clear of its caption";
    EXPECT_TRUE (near (image.getPixelAt (32, 288), juce::Colours::black.overlaidWith (cream.withAlpha (0.05f))))
        << "inside Back, clear of its caption";
    EXPECT_TRUE (near (image.getPixelAt (24, 288), juce::Colours::black.overlaidWith (cream.withAlpha (0.45f))))
        << "Back's outline";
}
} // namespace
