// The routing step's pictures: which page a host and source get, and the moments a page's parts
// appear, probed in the rendered picture.

#include "PictureImage.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/classic/ClassicSkin.h"
#include "wizard/scenes/framework/MoveClipRoute.h"
#include "wizard/scenes/framework/PaintScene.h"
#include "wizard/scenes/primitives/Easing.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// Probe points below are built as offsets from this rectangle, in the same coordinates the picture
// is rendered in. Its edges are whole numbers, so adding 0.5 lands on a pixel's centre.
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };

// Calls the skin's paintRoute directly, leaving out paintScene, and passes a default value for its
// last argument.
juce::Image routePicture (Daw daw, int source, double phase)
{
    return renderPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                          { ClassicSkin (source, daw).paintRoute (g, area, phase, {}); },
                          sceneArea);
}

// The loop bounds come from a alone, so both images must have the same size. The test below gets
// that by rendering both over sceneArea.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Takes a point in scene coordinates and returns the pixel whose centre is nearest: 24.5 becomes
// index 24. A whole coordinate such as 75 becomes 74.5, a tie between two pixels, so a probe
// placed there needs the same colour on both sides.
juce::uint32 pixel (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f)).getARGB();
}

TEST (RouteDispatch, MidiInHostsThatMoveTheClipShowsTheMovedClip)
{
    for (const auto daw : { Daw::reason, Daw::studioOne, Daw::luna, Daw::unknown })
    {
        const ClassicSkin skin (Source::midi, daw);
        const auto moved = renderPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                          {
                                              // The whole picture is compared, so the expected one
                                              // needs the backdrop under the route as well.
                                              g.setColour (skin.palette.backdrop);
                                              g.fillRect (area);
                                              paintMoveClipRoute (skin, g, area, 0.45, {}, skin.palette.accent);
                                          },
                                          sceneArea);
        EXPECT_TRUE (samePixels (routePicture (daw, Source::midi, 0.45), moved)) << "host " << (int) daw;
    }
}

TEST (MovedClip, DrawnFromTheRecordingLaneUntilItIsDropped)
{
    // The distance from lane 1 up to lane 0. Halfway through the drag, at (0.45 - 0.3) / 0.3 =
    // 0.5, the eased offset is half of it, -20.
    const float dy = -40.0f;
    const std::tuple<double, int, float> cases[] = {
        { 0.2, 1, 0.0f }, { 0.3, 1, 0.0f }, { 0.45, 1, -20.0f },
        { 0.59, 1, (float) smoothStep (0.29 / 0.3) * dy }, // almost there, still from lane 1
        { 0.6, 0, 0.0f }, { 0.9, 0, 0.0f },
    };
    for (const auto& [phase, lane, offset] : cases)
    {
        // The drag runs from phase 0.3 to the drop at 0.6. At the drop the lane changes to 0 and
        // the offset returns to zero together; if only one changed, the clip would jump by a
        // lane's distance.
        const auto state = draggedClipState (phase, dy, 0.3, 0.6);
        EXPECT_EQ (state.clipLane, lane) << "phase " << phase;
        EXPECT_NEAR (state.clipOffsetY, offset, 1e-4) << "phase " << phase;
    }
}

TEST (ProToolsRoute, GridIsLitAfterItsClick)
{
    // The "GRID" cell of the edit-mode block in the band above the arrangement.
    const juce::Point<float> grid { sceneArea.getX() + 6.0f + 35.0f + 10.0f, sceneArea.getY() + 2.0f + 8.0f + 2.0f };
    // The middle two phases bracket the change: still unlit at 0.16, lit by 0.18. The exact
    // switching phase is left open between them.
    const std::pair<double, juce::uint32> cases[] = { { 0.1, 0xFF0E2C16 }, { 0.16, 0xFF0E2C16 }, { 0.18, 0xFF5BBAF2 }, { 0.5, 0xFF5BBAF2 } };
    for (const auto& [phase, colour] : cases)
        EXPECT_EQ (pixel (routePicture (Daw::proTools, Source::audio, phase), grid), colour) << "phase " << phase;
}

// The start point works out to (182, 120), and 120 is also the scene's vertical middle. A loop
// holds three equal runs of the dot, so it is back at the start at every third of the phase.
TEST (DefaultRoute, TheDotStartsAtTheArrowsStartThreeTimesALoop)
{
    // The arrow starts 8 right of the track box's right edge, level with the box's middle.
    const juce::Point<float> start { sceneArea.getX() + 40.0f + 110.0f + 8.0f, sceneArea.getY() + 26.0f + (sceneArea.getHeight() - 52.0f - 52.0f) / 2.0f + 26.0f };
    const auto accent = makeClassicPalette (Daw::unknown).accent.getARGB();
    for (const auto phase : { 0.0, 1.0 / 3.0, 2.0 / 3.0 })
        EXPECT_EQ (pixel (routePicture (Daw::unknown, Source::audio, phase), start), accent) << "phase " << phase;
    // A sixth of the loop is the middle of the first run. The accent must be gone from the start
    // by then, which shows that the matches above come from the dot and not from something that
    // stays there.
    EXPECT_NE (pixel (routePicture (Daw::unknown, Source::audio, 1.0 / 6.0), start), accent);
}

struct ReaperCase
{
    double phase;
    // Each flag stands for an exact colour at one probe point. A menu that is only partly faded in
    // therefore counts as not opaque.
    bool window, sendPanel, menuOpaque;
};

TEST (ReaperRoute, WindowSendAndMenuAppearInTurn)
{
    const auto x = sceneArea.getX();
    const auto y = sceneArea.getY();
    // The window's body at its lower right, the send panel's middle, the menu's second row ("Track 3").
    const juce::Point<float> body { x + 60.0f + 250.0f, y + 54.0f + 80.0f };
    // Both this point and the menu row are measured from the window's top left corner, (x + 60, y
    // + 54), so they move with the window.
    const juce::Point<float> panel { x + 66.0f + 150.0f, y + 54.0f + 12.0f + 4.0f + 9.0f + 11.0f + 4.0f + 2.0f };
    const juce::Point<float> menuRow { x + 66.0f + 20.0f + 100.0f, y + 54.0f + 12.0f + 4.0f + 9.0f + 11.0f + 3.0f + 12.0f + 6.0f };
    // Neighbouring phases bracket each change: the window between 0.19 and 0.2, the menu turning
    // opaque between 0.37 and 0.38 and ceasing to be so by 0.59, the send panel between 0.59 and
    // 0.6.
    const ReaperCase cases[] = {
        { 0.19, false, false, false }, { 0.2, true, false, false },  { 0.37, true, false, false },
        { 0.38, true, false, true },   { 0.5, true, false, true },   { 0.58, true, false, true },
        { 0.59, true, false, false },  { 0.6, true, true, false },   { 0.9, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase);
        const auto image = routePicture (Daw::reaper, Source::audio, c.phase);
        // Comparing the match with the flag checks both directions, so a part that shows too early
        // fails just as one that is missing does.
        EXPECT_EQ (pixel (image, body) == 0xFFA5ACAB, c.window);
        EXPECT_EQ (pixel (image, panel) == 0xFF8D9493, c.sendPanel);
        EXPECT_EQ (pixel (image, menuRow) == 0xFFF0F0F0, c.menuOpaque);
    }
}

TEST (ReaperRoute, OnlyTheAudioSendHighlightsItsChannels)
{
    // The send's second drop-down, outline included: outlined in the selection blue for audio only.
    const auto wx = sceneArea.getX() + 60.0f;
    const auto wy = sceneArea.getY() + 54.0f;
    // With the one-pixel margin this covers 32 by 13 pixels from (159, 150), and the whole-number
    // bounds serve directly as loop limits.
    const auto box = juce::Rectangle<float> (wx + 6.0f + 4.0f + 66.0f, wy + 55.0f, 30.0f, 11.0f).expanded (1.0f).getSmallestIntegerContainer();
    auto bluePixels = [&] (int source)
    {
        // Phase 0.8 lies well after the send panel has appeared.
        const auto image = routePicture (Daw::reaper, source, 0.8);
        int count = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() < 0x80 && c.getBlue() > 0xB0)
                    ++count;
        return count;
    };
    // A border one pixel wide around the box would hold 86 pixels, so more than 20 asks for a
    // clear part of an outline without fixing its thickness.
    EXPECT_GT (bluePixels (Source::audio), 20);
    EXPECT_EQ (bluePixels (Source::midi), 0);
}

TEST (ScenePicture, CornersTurnBlackInsideAFaintOutline)
{
    const auto picture = renderPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                        { paintScene (g, area, Daw::unknown, Step::route, Source::audio, 0.0, {}, {}); },
                                        sceneArea);
    const auto backdrop = makeClassicPalette (Daw::unknown).backdrop;
    const auto x = sceneArea.getX();
    const auto y = sceneArea.getY();
    // The corner pixels lie outside the rounded outline: black. Past the curve, the picture shows.
    for (const auto corner : { juce::Point<float> (x + 0.5f, y + 0.5f), juce::Point<float> (sceneArea.getRight() - 0.5f, sceneArea.getBottom() - 0.5f) })
        EXPECT_EQ (pixel (picture, corner), 0xFF000000u);
    // The fourth column is clear of the outline, and 30 rows down is clear of the corner's curve,
    // so the backdrop must match exactly here.
    EXPECT_EQ (pixel (picture, { x + 3.5f, y + 30.5f }), backdrop.getARGB());
    // The outline: white at alpha 0x12 over the backdrop's first column (the renderer may round
    // the blend one step lower).
    const auto edge = juce::Colour (pixel (picture, { x + 0.5f, y + 30.5f }));
    EXPECT_NEAR (edge.getGreen(), backdrop.overlaidWith (juce::Colour (0x12FFFFFF)).getGreen(), 1);
}

TEST (ResultPicture, HeldAtTheEndTheRingIsClosedAndTheTextShown)
{
    const auto cx = sceneArea.getCentreX();
    // The probes below are offsets from this point, (250, 94). The ring's probe lies about 23 away
    // from it, roughly 20 degrees left of the top.
    const auto cy = sceneArea.getY() + 52.0f;
    auto result = [&] (double phase)
    {
        return renderPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                              { paintScene (g, area, Daw::cubase, Step::done, Source::audio, phase, {}, { false, 4.04 }); },
                              sceneArea);
    };
    // Just short of the loop's end, where the last stretch of the ring has been drawn.
    const auto held = result (0.999);
    const auto start = result (0.0);
    // Left of the top (the ring's last stretch, counter-clockwise of its start) and the value's "+".
    const juce::Point<float> ringEnd { cx - 8.0f, cy - 21.6f };
    EXPECT_GT (juce::Colour (pixel (held, ringEnd)).getGreen(), 0x80);
    // The same point must be dark at the start, so the bright reading above can only come from the
    // animation. The gap between the limits 0x40 and 0x80 tolerates smoothed edges while keeping
    // the two states apart.
    EXPECT_LT (juce::Colour (pixel (start, ringEnd)).getGreen(), 0x40);
    // The check mark's corner.
    EXPECT_GT (juce::Colour (pixel (held, { cx - 3.0f, cy + 6.0f })).getGreen(), 0x80);
    EXPECT_LT (juce::Colour (pixel (start, { cx - 3.0f, cy + 6.0f })).getGreen(), 0x40);
}
} // namespace
