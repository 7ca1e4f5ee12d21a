// The Bitwig Studio look: where its buttons sit, what lights them, its headers' icons and
// selection, its texts, and what its route pictures show at the phases where they change.

#include "DrawnShapeQueries.h"
#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/bitwig/BitwigSkin.h"

#include <gtest/gtest.h>

using namespace AutoDetect;
using Kind = DrawnShape::Kind;

namespace
{
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };
// The background of a transport button that is not lit. The stop button is expected in it whatever
// the state.
const juce::Colour buttonGrey { 0xff737373 };
const juce::Colour iconGrey { 0xffd0d0d0 };

/** What a button's background is filled over: the button less half a pixel at each side. */
juce::Rectangle<float> buttonFill (juce::Rectangle<float> b)
{
    // Only the width shrinks: an 18 by 16 button is filled over 17 by 16, starting half a pixel
    // further right.
    return { b.getX() + 0.5f, b.getY(), b.getWidth() - 1.0f, b.getHeight() };
}

// The buttons are 18 wide and touch, so they start at 61, 79 and 97. Their order is play, stop,
// record, unlike the classic look, where stop comes first.
TEST (BitwigSkin, ButtonsSitAfterThePillsAndLeftOfSoloAndMute)
{
    const BitwigSkin skin (Source::audio);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    const auto t = layout.transport;
    EXPECT_EQ (layout.playButton, juce::Rectangle<float> (t.getX() + 61.0f, t.getY() + 3.0f, 18.0f, 16.0f));
    EXPECT_EQ (layout.stopButton, juce::Rectangle<float> (t.getX() + 79.0f, t.getY() + 3.0f, 18.0f, 16.0f));
    EXPECT_EQ (layout.recordButton, juce::Rectangle<float> (t.getX() + 97.0f, t.getY() + 3.0f, 18.0f, 16.0f));
    for (int track = 0; track < 2; ++track)
    {
        const auto h = layout.headers[(size_t) track];
        EXPECT_EQ (h.getWidth(), 116.0f);
        // The arm button ends at 71 + 13 = 84 of the header's 116, which leaves 32 to its right
        // for solo and mute.
        EXPECT_EQ (layout.armButtons[(size_t) track], juce::Rectangle<float> (h.getX() + 71.0f, h.getY() + 3.0f, 13.0f, 13.0f));
    }
    // This look places no monitor button, and an empty rectangle says so.
    EXPECT_TRUE (layout.monitorButton.isEmpty());
}

// Buttons are cut from the right as the strip narrows, and a width never turns negative.
TEST (BitwigSkin, NarrowTransportGivesItsButtonsWhatIsLeft)
{
    struct Case
    {
        float transportWidth;
        float play, stop, record;
    };
    // The buttons start 61 into the strip and must end 5 before its right edge. At 70 the limit is
    // 65, so play gets 4. At 100 it is 95: play gets its 18, stop the 16 from 79 to 95, record
    // nothing. At 120 the limit is 115, just enough for all three.
    const Case cases[] = { { 8.0f, 0.0f, 0.0f, 0.0f }, { 66.0f, 0.0f, 0.0f, 0.0f }, { 70.0f, 4.0f, 0.0f, 0.0f },
                           { 100.0f, 18.0f, 16.0f, 0.0f }, { 120.0f, 18.0f, 18.0f, 18.0f } };
    const BitwigSkin skin (Source::audio);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.transportWidth);
        Layout layout;
        // Only the strip is set, because the transport's layout derives the buttons from it and
        // needs no other part of the arrangement.
        layout.transport = { 10.0f, 0.0f, c.transportWidth, 22.0f };
        skin.layoutTransport (layout);
        EXPECT_EQ (layout.playButton.getWidth(), c.play);
        EXPECT_EQ (layout.stopButton.getWidth(), c.stop);
        EXPECT_EQ (layout.recordButton.getWidth(), c.record);
        // The buttons stay chained even when one is cut or empty: at 100 the record button sits at
        // 95, where stop ends, not at its usual 97.
        EXPECT_EQ (layout.stopButton.getX(), layout.playButton.getRight());
        EXPECT_EQ (layout.recordButton.getX(), layout.stopButton.getRight());
    }
}

TEST (BitwigSkin, TransportNarrowerThanItsMarginsShowsOnlyItsBackground)
{
    const BitwigSkin skin (Source::audio);
    Layout layout;
    // A width of 9 is less than the two margins of 5 together, so the content has no room at all.
    layout.transport = { 10.0f, 0.0f, 9.0f, 22.0f };
    skin.layoutTransport (layout);
    ArrangementState state;
    // Lit buttons would add their own colours, so this state gives stray painting the best chance
    // to show.
    state.playing = state.recording = true;
    const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintTransport (g, layout, state); }, {});
    // Stops the test here if nothing was drawn, since reading the first shape of an empty list is
    // undefined.
    ASSERT_FALSE (shapes.empty());
    EXPECT_EQ (shapes.front().bounds, layout.transport);
    for (size_t i = 1; i < shapes.size(); ++i)
    {
        // A glyph or image counts as visible whatever its bounds, a rectangle or path only if it
        // covers some area. Empty fills may therefore be recorded, as they leave no mark.
        const auto visible = shapes[i].kind == Kind::glyph || shapes[i].kind == Kind::image
                          || ((shapes[i].kind == Kind::rectangle || shapes[i].kind == Kind::pathBounds) && ! shapes[i].bounds.isEmpty());
        EXPECT_FALSE (visible) << describe (shapes[i]);
    }
}

// Each button is checked in every row, so a state that lights the wrong button fails too. In the
// last row both are lit, because recording is shown here while the transport runs.
TEST (BitwigSkin, PlayLightsOrangeAndRecordRed)
{
    struct Case
    {
        bool playing, recording;
        juce::Colour play, record;
    };
    const Case cases[] = { { false, false, buttonGrey, buttonGrey },
                           { true, false, juce::Colour (0xfffc8931), buttonGrey },
                           { true, true, juce::Colour (0xfffc8931), juce::Colour (0xfffc0000) } };
    const BitwigSkin skin (Source::midi);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "playing " << c.playing << ", recording " << c.recording);
        ArrangementState state;
        state.playing = c.playing;
        state.recording = c.recording;
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintTransport (g, layout, state); }, {});
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, c.play, buttonFill (layout.playButton)));
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, buttonGrey, buttonFill (layout.stopButton)));
        EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, c.record, buttonFill (layout.recordButton)));
    }
}

// Whole beats are shown and fractions dropped: 3.5 is still beat 4 of bar 1, and 8.3 is the first
// beat of bar 3. The last two fields stay at 1.00. A position before the start, such as -0.6,
// shows bar 0.
TEST (BitwigSkin, DisplayShowsBarAndBeatOfThePlayhead)
{
    const std::pair<double, const char*> cases[] = { { 0.0, "1.1.1.00" }, { 3.5, "1.4.1.00" }, { 4.0, "2.1.1.00" },
                                                     { 8.3, "3.1.1.00" }, { -0.6, "0.1.1.00" } };
    for (const auto& [beat, text] : cases)
        EXPECT_EQ (bitwigPositionText (beat), text) << beat;
}

TEST (BitwigSkin, SelectedHeaderIsLightWithADarkName)
{
    const BitwigSkin skin (Source::audio);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    // -1 selects neither track, so both headers must then show the unselected look.
    for (const auto selected : { -1, 0, 1 })
        for (int track = 0; track < 2; ++track)
        {
            SCOPED_TRACE (testing::Message() << "selected " << selected << ", track " << track);
            ArrangementState state;
            state.selectedTrack = selected;
            const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                               { skin.paintTrackHeader (g, layout, state, track, {}); }, {});
            const auto h = layout.headers[(size_t) track];
            const juce::Colour body (selected == track ? 0xff9d9d9d : 0xff535353);
            const juce::Colour name (selected == track ? 0xff1c1c1c : 0xfff0f0f0);
            // The body leaves half a pixel free at the header's top and bottom but runs its full
            // width.
            EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, body, { h.getX(), h.getY() + 0.5f, h.getWidth(), h.getHeight() - 1.0f }));
            // Spaces produce no glyph, so they are taken out before counting: "Audio 2" would give
            // 6. Counting in the expected colour also fails if the name is drawn in the colour of
            // the other state.
            EXPECT_EQ (shapesOf (shapes, Kind::glyph, name).size(), (size_t) skin.trackName (track).removeCharacters (" ").length());
        }
}

// A waveform needs both the audio source and track 1; each other combination gets the icon made of
// three bars.
TEST (BitwigSkin, OnlyTheRecordedAudioTrackShowsAWaveform)
{
    struct Case
    {
        int source, track;
        bool waveform;
    };
    const Case cases[] = { { Source::audio, 0, false }, { Source::audio, 1, true }, { Source::midi, 0, false }, { Source::midi, 1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "source " << c.source << ", track " << c.track);
        const BitwigSkin skin (c.source);
        const auto layout = skin.layoutArrangement (sceneArea, true);
        ArrangementState state;
        state.selectedTrack = -1;
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                           { skin.paintTrackHeader (g, layout, state, c.track, {}); }, {});
        // The second row starts 20.5 below the header's top, 8 high, 8 right of its left edge;
        // the icon is 9 wide and the waveform swings 3 above and below the row's middle.
        const auto h = layout.headers[(size_t) c.track];
        // Deliberately larger than the icon: the row's middle is at 20.5 + 4 = 24.5, so the
        // waveform reaches from 21.5 to 27.5, well within 16 to 34.
        const juce::Rectangle<float> icon (h.getX() + 6.0f, h.getY() + 16.0f, 14.0f, 18.0f);
        const auto bars = shapesOf (shapes, Kind::rectangle, iconGrey);
        // The width of exactly 2 separates the icon's bars from other rectangles in the same grey.
        const auto barsInIcon = std::count_if (bars.begin(), bars.end(), [&] (const DrawnShape& s)
                                               { return icon.contains (s.bounds) && s.bounds.getWidth() == 2.0f; });
        EXPECT_EQ (barsInIcon, c.waveform ? 0 : 3);
        EXPECT_EQ (drawnInside (shapes, Kind::pathBounds, iconGrey, icon), c.waveform);
    }
}

TEST (BitwigSkin, TheWaveformShowsInALowHeaderWhereverItFits)
{
    struct LanesOf : BitwigSkin
    {
        // In the initialiser the outer name is the member and the inner one the parameter, so the
        // member takes the value passed in.
        LanesOf (float height) : BitwigSkin (Source::audio), height (height) {}
        float laneHeight() const override { return height; }
        float height;
    };
    // Below the 13-high first row, which starts 3.5 below the header's top, the second row gets
    // up to 4 of gap and 8 of height; the waveform, 6 high, is centred on that row and stays
    // between the first row and the body's bottom (0.5 above the header's). A 24-high header, as in
    // the route picture, leaves the row no height but room for the waveform.
    const std::pair<float, std::optional<float>> cases[] = { { 40.0f, 24.5f }, { 24.0f, 20.5f }, { 23.0f, 19.5f }, { 22.0f, std::nullopt } };
    for (const auto& [laneHeight, centreBelowTop] : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane height " << laneHeight);
        const LanesOf skin (laneHeight);
        const auto layout = skin.layoutArrangement (sceneArea, false);
        ArrangementState state;
        state.selectedTrack = -1;
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                           { skin.paintTrackHeader (g, layout, state, 1, {}); }, {});
        const auto h = layout.headers[1];
        const auto waveforms = shapesOf (shapes, Kind::pathBounds, iconGrey);
        // Must stop the test on a wrong count, because the checks below read the first element.
        ASSERT_EQ (waveforms.size(), centreBelowTop ? 1u : 0u);
        if (centreBelowTop)
        {
            EXPECT_NEAR (waveforms[0].bounds.getCentreY(), h.getY() + *centreBelowTop, 0.1f);
            EXPECT_NEAR (waveforms[0].bounds.getX(), h.getX() + 8.0f, 0.5f);
            // A low header may move the waveform but not squash it: its full height of 6 is kept.
            EXPECT_GE (waveforms[0].bounds.getHeight(), 6.0f);
        }
    }
}

// The label joins the name of the track that records with the clip's number, and the source
// decides between the audio and the instrument name.
TEST (BitwigSkin, ClipIsLabelledWithTheRecordingTrack)
{
    EXPECT_EQ (BitwigSkin (Source::audio).clipLabel(), "Audio 2 #1");
    EXPECT_EQ (BitwigSkin (Source::midi).clipLabel(), "Inst 2 #1");
}

TEST (BitwigRoute, SidechainPageAtItsTurningPoints)
{
    struct Case
    {
        double phase;
        bool sidechainPage;
        const char* chooser;
        float trackMenu, tapMenu;
        bool trackItemLit, postItemLit;
    };
    // Phases come in pairs around each change to pin down which side it belongs to. The page
    // switches at 0.22 itself, while the track item is still unlit at 0.46 and lit just after.
    // Before 0.66 both menus have already faded out, and the new chooser text appears at 0.66. The
    // items stay lit afterwards, which does not show once their menus are invisible.
    const Case cases[] = {
        { 0.0, false, "x  No input", 0.0f, 0.0f, false, false },
        { 0.2199, false, "x  No input", 0.0f, 0.0f, false, false },
        { 0.22, true, "x  No input", 0.0f, 0.0f, false, false },
        { 0.36, true, "x  No input", 0.0f, 0.0f, false, false },
        { 0.38, true, "x  No input", 1.0f, 0.0f, false, false },
        { 0.46, true, "x  No input", 1.0f, 0.0f, false, false },
        { 0.4601, true, "x  No input", 1.0f, 0.0f, true, false },
        { 0.52, true, "x  No input", 1.0f, 1.0f, true, false },
        { 0.58, true, "x  No input", 1.0f, 1.0f, true, false },
        { 0.5801, true, "x  No input", 1.0f, 1.0f, true, true },
        { 0.6599, true, "x  No input", 0.0f, 0.0f, true, true },
        { 0.66, true, "Audio 2 (POST)", 0.0f, 0.0f, true, true },
        { 0.999, true, "Audio 2 (POST)", 0.0f, 0.0f, true, true },
    };
    const BitwigSkin skin (Source::audio);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        const auto moment = skin.sidechainMomentAt (c.phase);
        EXPECT_EQ (moment.sidechainPage, c.sidechainPage);
        EXPECT_EQ (moment.chooserText, c.chooser);
        // The visibilities are computed by fading, so they get a tolerance; the switches and the
        // text must match exactly.
        EXPECT_NEAR (moment.trackMenuAlpha, c.trackMenu, 1.0e-3f);
        EXPECT_NEAR (moment.tapMenuAlpha, c.tapMenu, 1.0e-3f);
        EXPECT_EQ (moment.trackItemLit, c.trackItemLit);
        EXPECT_EQ (moment.postItemLit, c.postItemLit);
    }
}

TEST (BitwigRoute, SidechainPageShowsItsMenusOnlyWhileTheyAreOpen)
{
    const BitwigSkin skin (Source::audio);
    const juce::Colour menuBackground (0xff333333);
    // Chosen where each menu is either fully open or gone. The colour comparison includes alpha,
    // so a half-faded menu would not be counted.
    const std::pair<double, size_t> cases[] = { { 0.3, 0 }, { 0.4, 1 }, { 0.55, 2 }, { 0.66, 0 } };
    for (const auto& [phase, menus] : cases)
    {
        // The route picture lays itself out in the area it is given, so a real area is passed
        // here. p copies the structured binding, which lambdas could not capture by name before
        // C++20.
        const auto shapes = recordPicture ([&, p = phase] (juce::Graphics& g, juce::Rectangle<float> area)
                                           { skin.paintRoute (g, area, p, {}); }, sceneArea);
        EXPECT_EQ (shapesOf (shapes, Kind::pathBounds, menuBackground).size(), menus) << phase;
    }
}

TEST (BitwigRoute, MidiClipIsMovedOntoThePluginTrack)
{
    struct Case
    {
        double phase;
        bool inPluginLane, guideShown;
    };
    // The guide appears at 0.28 and goes at 0.6, the moment the clip lands in the plug-in's lane.
    // At 0.59 the clip is still on its way.
    const Case cases[] = { { 0.27, false, false }, { 0.28, false, true }, { 0.59, false, true }, { 0.6, true, false } };
    const BitwigSkin skin (Source::midi);
    // Repeats the layout of the route picture, which starts 8 below the area's top. If the two
    // differed, the lane and guide positions below would not match what is drawn.
    const auto layout = skin.layoutArrangement (sceneArea.withTrimmedTop (8.0f), false);
    const auto clipTopInPluginLane = layout.lanes[0].getY() + 1.0f;
    const juce::Rectangle<float> guide (layout.beatToX (0.0) - 0.5f, layout.lanesArea.getY(), 1.0f, layout.lanesArea.getHeight());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area) { skin.paintRoute (g, area, c.phase, {}); },
                                           sceneArea);
        const auto clips = shapesOf (shapes, Kind::rectangle, BitwigSkin::clipColour (false));
        // There must be exactly one clip at each phase: the clip is moved, so no second one may
        // stay behind in its old lane.
        ASSERT_EQ (clips.size(), 1u);
        EXPECT_EQ (clips[0].bounds.getY() == clipTopInPluginLane, c.inPluginLane);
        // The clip's top may be at most about 1 below the top of its original lane, so it never
        // goes further down than where it started.
        EXPECT_LT (clips[0].bounds.getY(), layout.lanes[1].getY() + 1.5f);
        EXPECT_EQ (drawnOver (shapes, Kind::rectangle, juce::Colour (0xfffc8931), guide), c.guideShown);
        // No header is selected while the clip is moved.
        EXPECT_TRUE (shapesOf (shapes, Kind::rectangle, juce::Colour (0xff9d9d9d)).empty());
    }
}
} // namespace
