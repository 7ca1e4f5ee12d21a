// The Ableton Live look: where its buttons sit, what lights them, the recording track's input
// section, its counter, and what its route pictures show at the phases where they change.

#include "DrawnShapeQueries.h"
#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/ableton/AbletonSkin.h"

#include <gtest/gtest.h>

using namespace AutoDetect;
using Kind = DrawnShape::Kind;

namespace
{
// Lays the skin out in one fixed scene rectangle, paints parts of it into a list of recorded
// shapes, and looks there for a given kind and colour at an expected place. Layout tests compare
// rectangles directly. Painting tests take a layout, set an ArrangementState and record a header
// or the transport; route tests pass a phase instead, and read either the computed moment or the
// painted picture. Expected positions are worked out here from pixel offsets, so a change to the
// skin's measurements has to be made here too.
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };
// These colours are written out again rather than taken from the skin, so a changed shade there
// makes the lookups below fail.
const juce::Colour boxBlack { 0xff1f1f1f };
const juce::Colour lightText { 0xffd7d7d7 };
const juce::Colour darkText { 0xff1a1a1a };
const juce::Colour accentOrange { 0xfffead54 };
const juce::Colour recordRed { 0xffff564a };
const juce::Colour iconGrey { 0xffb5b5b5 };

// The recording area is left empty and ignored, because the header takes its position from the
// layout.
std::vector<DrawnShape> recordHeader (const AbletonSkin& skin, const Layout& layout, const ArrangementState& state, int track)
{
    return recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintTrackHeader (g, layout, state, track, {}); }, {});
}

TEST (AbletonSkin, ButtonsFollowTheCounterAndHeadersSitRight)
{
    for (const auto source : { Source::audio, Source::midi })
    {
        SCOPED_TRACE (source);
        const AbletonSkin skin (source);
        const auto layout = skin.layoutArrangement (sceneArea, true);
        const auto t = layout.transport;
        EXPECT_EQ (t.getHeight(), 20.0f);
        // The buttons step by 17 px, 14 of width and 3 of gap: 60, 77, 94. With 4 px above and
        // below, 12 px of height fills the 20-px transport.
        EXPECT_EQ (layout.playButton, juce::Rectangle<float> (t.getX() + 60.0f, t.getY() + 4.0f, 14.0f, 12.0f));
        EXPECT_EQ (layout.stopButton, juce::Rectangle<float> (t.getX() + 77.0f, t.getY() + 4.0f, 14.0f, 12.0f));
        EXPECT_EQ (layout.recordButton, juce::Rectangle<float> (t.getX() + 94.0f, t.getY() + 4.0f, 14.0f, 12.0f));

        const auto h = layout.headers[1];
        EXPECT_EQ (h.getRight(), sceneArea.getRight());
        EXPECT_EQ (h.getWidth(), 158.0f);
        // Starting 9 px from the right edge and 6 wide, the button leaves a 3-px margin.
        EXPECT_EQ (layout.armButtons[1], juce::Rectangle<float> (h.getRight() - 9.0f, h.getY() + 4.0f, 6.0f, 9.0f));

        // The "Off" button: the last third of the 46-px input section, 20 below its top.
        if (source == Source::audio)
        {
            // The section begins 110 - 50 + 2 = 62 px into the header and ends at 108, so its last
            // third begins near 92.67. A third of 46 isn't exact in binary, hence the float
            // comparisons.
            const auto third = 46.0f / 3.0f;
            EXPECT_FLOAT_EQ (layout.monitorButton.getX(), h.getX() + 110.0f - 50.0f + 2.0f + 46.0f - third);
            EXPECT_FLOAT_EQ (layout.monitorButton.getWidth(), third);
            EXPECT_EQ (layout.monitorButton.getY(), h.getY() + 24.0f);
            EXPECT_EQ (layout.monitorButton.getHeight(), 9.0f);
        }
        else
            EXPECT_TRUE (layout.monitorButton.isEmpty());
    }
}

TEST (AbletonSkin, ArmButtonKeepsToTheRightEdgeOfANarrowHeader)
{
    const AbletonSkin skin (Source::audio);
    // A scene narrower than the usual 158-px header: the header shrinks to 30 px, from 24 to 54,
    // and the arm button still starts at 45, measured from the right.
    const auto layout = skin.layoutArrangement (sceneArea.withWidth (30.0f), true);
    for (const auto& [header, arm] : { std::pair (layout.headers[0], layout.armButtons[0]), std::pair (layout.headers[1], layout.armButtons[1]) })
    {
        EXPECT_EQ (header.getWidth(), 30.0f);
        EXPECT_EQ (arm.getX(), header.getRight() - 9.0f);
        EXPECT_EQ (arm.getWidth(), 6.0f);
    }
}

TEST (AbletonSkin, PluginTrackHasAnArmButtonOnlyForMidi)
{
    for (const auto source : { Source::audio, Source::midi })
    {
        const AbletonSkin skin (source);
        const auto layout = skin.layoutArrangement (sceneArea, true);
        ArrangementState state;
        // Both tracks are armed, so an arm button on either would be red, and a missing red means
        // there is no button rather than an unlit one.
        state.armLevel = { 1.0f, 1.0f };
        for (int track = 0; track < 2; ++track)
        {
            SCOPED_TRACE (testing::Message() << "source " << source << ", track " << track);
            const auto shapes = recordHeader (skin, layout, state, track);
            // Of the four combinations only the plugin track with an audio source has none.
            EXPECT_EQ (drawnOver (shapes, Kind::rectangle, recordRed, layout.armButtons[(size_t) track]), track == 1 || source == Source::midi);
        }
    }
}

TEST (AbletonSkin, MonitoringLightsAutoUntilItIsSwitchedOff)
{
    const AbletonSkin skin (Source::audio);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    const auto h = layout.headers[1];
    // The same 62 px as in the layout test: the 60-px name strip and a 2-px gap.
    const auto sectionX = h.getX() + 62.0f;
    const auto third = 46.0f / 3.0f;
    const auto rowY = h.getY() + 24.0f;
    // Auto is the middle third and Off the last. Each is painted half a pixel in from both sides,
    // so a 15.33-px third gives a 14.33-px button.
    const juce::Rectangle<float> autoButton (sectionX + 0.5f + third, rowY, third - 1.0f, 9.0f);
    const juce::Rectangle<float> offButton (sectionX + 0.5f + 2.0f * third, rowY, third - 1.0f, 9.0f);

    struct Case
    {
        float monitorOff;
        juce::Colour autoLabel, offLabel;
    };
    // A label turns dark only when its own button is more than half orange. At 0.5 neither is, so
    // both stay light; at 0.51 Off passes the limit.
    const Case cases[] = { { 0.0f, darkText, lightText }, { 0.5f, lightText, lightText }, { 0.51f, lightText, darkText }, { 1.0f, lightText, darkText } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.monitorOff);
        ArrangementState state;
        state.monitorOff = c.monitorOff;
        const auto shapes = recordHeader (skin, layout, state, 1);
        // The two fills cross-fade with opposite weights: at 0.51 Auto is 49 percent orange and
        // Off 51 percent.
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, boxBlack.interpolatedWith (accentOrange, 1.0f - c.monitorOff), autoButton));
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, boxBlack.interpolatedWith (accentOrange, c.monitorOff), offButton));
        // Glyph bounds may be taller than the 9-px row, so there is room above and below. None is
        // given sideways, or the neighbouring button's label could match.
        EXPECT_TRUE (drawnInside (shapes, Kind::glyph, c.autoLabel, autoButton.expanded (0.0f, 3.0f)));
        EXPECT_TRUE (drawnInside (shapes, Kind::glyph, c.offLabel, offButton.expanded (0.0f, 3.0f)));
    }
}

TEST (AbletonSkin, InputSectionNarrowsTheRecordingTrackStripForAudio)
{
    // The audio input section takes 50 px from the strip: 110 - 50 = 60.
    for (const auto& [source, stripWidth] : { std::pair (Source::audio, 60.0f), std::pair (Source::midi, 110.0f) })
    {
        const AbletonSkin skin (source);
        const auto layout = skin.layoutArrangement (sceneArea, true);
        const auto h = layout.headers[1];
        const auto shapes = recordHeader (skin, layout, {}, 1);
        // The strip is painted half a pixel short at top and bottom, which leaves a line between
        // tracks.
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, skin.trackColour (1), { h.getX(), h.getY() + 0.5f, stripWidth, h.getHeight() - 1.0f }))
            << source;
        const juce::Rectangle<float> section (h.getX() + 62.0f, h.getY() + 4.0f, 46.0f, 32.0f);
        // Orange serves as the sign that the section is there; the same rectangle is searched for
        // MIDI, where none may appear.
        EXPECT_EQ (drawnInside (shapes, Kind::rectangle, accentOrange, section), source == Source::audio) << source;
    }
}

TEST (AbletonSkin, TransportLightsPlayGreenAndRecordRed)
{
    const AbletonSkin skin (Source::audio);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    for (const auto lit : { false, true })
    {
        ArrangementState state;
        // Both are switched together, so each icon is checked in its own button's rectangle.
        state.playing = state.recording = lit;
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintTransport (g, layout, state); }, {});
        EXPECT_TRUE (drawnInside (shapes, Kind::pathBounds, lit ? juce::Colour (0xff00d68a) : iconGrey, layout.playButton)) << lit;
        EXPECT_TRUE (drawnInside (shapes, Kind::pathBounds, lit ? recordRed : iconGrey, layout.recordButton)) << lit;
    }
}

TEST (AbletonSkin, CounterShowsBarAndBeat)
{
    // Beats count from zero in the input and from one in the text, four to a bar: 3.5 is still
    // beat 4 of bar 1, and 4.0 opens bar 2. The last figure stays at 1 even halfway through a
    // beat.
    const std::pair<double, const char*> cases[] = { { 0.0, "1.   1.   1" }, { 3.5, "1.   4.   1" }, { 4.0, "2.   1.   1" }, { -0.6, "0.   1.   1" } };
    for (const auto& [beat, text] : cases)
        EXPECT_EQ (abletonCounterText (beat), text) << beat;
}

TEST (AbletonSkin, TracksAreNamedAsTheHostsChoosersNameThem)
{
    // The number in front is the track index plus one.
    EXPECT_EQ (AbletonSkin (Source::audio).numberedTrackName (0), "1-Q-TAVO");
    EXPECT_EQ (AbletonSkin (Source::audio).numberedTrackName (1), "2-Audio");
    EXPECT_EQ (AbletonSkin (Source::midi).numberedTrackName (1), "2-MIDI");
}

TEST (AbletonRoute, ChooserMenuAndRoutingAtTheirTurningPoints)
{
    struct Case
    {
        int source;
        double phase;
        const char* chooser;
        const char* below;
        bool outlined;
        float menuAlpha;
        bool targetLit;
    };
    // The rows sit on both sides of each change. The outline comes after 0.3 and the lit item
    // after 0.48, both limits excluded, while the new route text is already there at 0.6. The menu
    // is clear at 0.34 and full at 0.36; it is still full at 0.6, when the text changes, and gone
    // by 0.62.
    const Case cases[] = {
        { Source::audio, 0.0, "No Input", "", false, 0.0f, false },
        { Source::audio, 0.3, "No Input", "", false, 0.0f, false },
        { Source::audio, 0.3001, "No Input", "", true, 0.0f, false },
        { Source::audio, 0.34, "No Input", "", true, 0.0f, false },
        { Source::audio, 0.36, "No Input", "", true, 1.0f, false },
        { Source::audio, 0.48, "No Input", "", true, 1.0f, false },
        { Source::audio, 0.4801, "No Input", "", true, 1.0f, true },
        { Source::audio, 0.5999, "No Input", "", true, 1.0f, true },
        { Source::audio, 0.6, "2-Audio", "Post FX", true, 1.0f, true },
        { Source::audio, 0.62, "2-Audio", "Post FX", true, 0.0f, true },
        { Source::audio, 0.999, "2-Audio", "Post FX", true, 0.0f, true },
        { Source::midi, 0.3, "No Output", "", false, 0.0f, false },
        { Source::midi, 0.48, "No Output", "", true, 1.0f, false },
        { Source::midi, 0.5999, "No Output", "", true, 1.0f, true },
        { Source::midi, 0.6, "1-Q-TAVO", "Track In", true, 1.0f, true },
        { Source::midi, 0.62, "1-Q-TAVO", "Track In", true, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "source " << c.source << ", phase " << c.phase);
        const auto moment = AbletonSkin (c.source).routeMomentAt (c.phase);
        EXPECT_EQ (moment.chooserText, c.chooser);
        EXPECT_EQ (moment.belowChooserText, c.below);
        EXPECT_EQ (moment.chooserOutlined, c.outlined);
        // The fade is calculated, so its ends are allowed a small rounding error.
        EXPECT_NEAR (moment.menuAlpha, c.menuAlpha, 1.0e-3f);
        EXPECT_EQ (moment.targetItemLit, c.targetLit);
    }
}

TEST (AbletonRoute, OutputColumnShowsTrackInOnlyOnceRouted)
{
    // The wide recording header (186 px) at the bottom right; its in-out column's fifth row.
    const AbletonSkin skin (Source::midi);
    // The header starts at x = 476 - 186 = 290 and, below the 13-px ruler and a 52-px lane, at y =
    // 107.
    const auto headerX = sceneArea.getRight() - 186.0f;
    const auto headerY = sceneArea.getY() + 13.0f + 52.0f;
    // Rows are 9.3 px apart, so the fifth lies four steps down: 107 + 3 + 37.2 = 147.2. The column
    // is 58 px wide and ends 138 px into the header, and the box starts 3 px inside it, at x =
    // 373.
    const juce::Rectangle<float> fifthRow (headerX + 138.0f - 58.0f + 3.0f, headerY + 3.0f + 4.0f * 9.3f, 52.0f, 8.5f);
    for (const auto& [phase, routed] : { std::pair (0.59, false), std::pair (0.6, true) })
    {
        // The phase is copied under a new name because lambdas couldn't capture a structured
        // binding before C++20.
        const auto shapes = recordPicture ([&, p = phase] (juce::Graphics& g, juce::Rectangle<float> area) { skin.paintRoute (g, area, p, {}); },
                                           sceneArea);
        // The box is there before and after routing; only its contents depend on the phase.
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, boxBlack, fifthRow)) << phase;
        EXPECT_EQ (drawnInside (shapes, Kind::pathBounds, lightText, fifthRow), routed) << phase;
        EXPECT_EQ (drawnInside (shapes, Kind::glyph, lightText, fifthRow.expanded (0.0f, 3.0f)), routed) << phase;
    }
}

TEST (AbletonRoute, AudioArrangementIsShortAndHasNoInputSection)
{
    const AbletonSkin skin (Source::audio);
    // The arrangement needs 13 + 2 * 24 = 61 px, so the second height is too small for it.
    for (const auto height : { 156.0f, 50.0f })
    {
        SCOPED_TRACE (height);
        const auto area = sceneArea.withHeight (height);
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float> a) { skin.paintRoute (g, a, 0.1, {}); }, area);
        // Ruler 13 and two 24-px lanes: the recording track's header starts 37 down, 24 high.
        const juce::Rectangle<float> strip (area.getRight() - 158.0f, area.getY() + 37.5f, 110.0f, 23.0f);
        // The full 110-px strip shows that no input section was cut out of it; with one it would
        // be 60 px.
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, skin.trackColour (1), strip));
        // What is left under the lanes gets a plain fill: 95 px at height 156. At 50 the
        // difference would be negative, so the expected height is held at zero.
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, juce::Colour (0xff1c1c1c),
                                { area.getX(), area.getY() + 61.0f, area.getWidth(), std::max (height - 61.0f, 0.0f) }));
    }
}
} // namespace
