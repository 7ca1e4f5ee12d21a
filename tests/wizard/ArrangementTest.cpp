// The arrangement's layout and the classic look's decisions: sizes per host, what the clip and
// its recording draw, and where the pieces go when the area runs out of room.

#include "DrawnShapeQueries.h"
#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/classic/ClassicSkin.h"
#include "wizard/scenes/framework/ClipPainting.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// Spans x 24 to 476 and y 42 to 198. The expected values below are derived from these edges, so
// changing the area means recomputing the numbers written out in the host table.
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };

// Guards the layout used when a scene asks for no transport: the strip and its three buttons must
// come back as empty rectangles, so that painting can skip them.
TEST (ArrangementLayout, WithoutTransportTheTransportStaysEmpty)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    const auto layout = skin.layoutArrangement (sceneArea, false);
    for (const auto& r : { layout.transport, layout.playButton, layout.stopButton, layout.recordButton })
        EXPECT_TRUE (r.isEmpty());
    // With no strip to make room for, the ruler moves up to the very top of the area.
    EXPECT_EQ (layout.ruler.getY(), sceneArea.getY());

    // Nothing of the transport is painted either: its colour appears nowhere.
    ArrangementState state;
    // The area argument is empty because the painting takes its positions from the layout, which
    // was computed beforehand.
    const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintArrangement (g, layout, state, {}); }, {});
    for (const auto& shape : shapes)
        EXPECT_NE (shape.colour, skin.palette.transportBar) << describe (shape);
}

// The stop button's left edge tells how a host places its button group. The strip keeps 6 at each
// side, so 440 of the 452 remain. Centred, a 64-wide group starts at 30 + 188 = 218 and the button
// at 234; for Pro Tools the result is 470 - 184 + 16 = 302; the others get 30 + 110 + 16 = 156.
TEST (ArrangementLayout, TransportAboveOrBelowAndHeaderWidthPerHost)
{
    const std::tuple<Daw, bool, float, float> cases[] = {
        // host, transport at the bottom, header width, stop button's left edge (its group placed per host)
        { Daw::cubase, true, 108.0f, 24.0f + 6.0f + (440.0f - 64.0f) / 2.0f + 16.0f },
        { Daw::reaper, true, 150.0f, 24.0f + 6.0f + (440.0f - 64.0f) / 2.0f + 16.0f },
        { Daw::proTools, false, 118.0f, 24.0f + 6.0f + 440.0f - 184.0f + 16.0f },
        { Daw::flStudio, false, 108.0f, 24.0f + 6.0f + 110.0f + 16.0f },
        { Daw::unknown, false, 108.0f, 24.0f + 6.0f + 110.0f + 16.0f },
        { Daw::luna, false, 108.0f, 24.0f + 6.0f + 110.0f + 16.0f },
    };
    for (const auto& [daw, atBottom, headerWidth, stopX] : cases)
    {
        // Adds the host's number to a failure message, since the assertions are shared by the
        // whole table.
        SCOPED_TRACE (testing::Message() << "host " << (int) daw);
        const ClassicSkin skin (Source::audio, daw);
        const auto layout = skin.layoutArrangement (sceneArea, true);
        // The strip is 22 high. At the bottom its top edge is 198 - 22 = 176, otherwise it is the
        // area's own top, 42.
        EXPECT_EQ (layout.transport.getY(), atBottom ? sceneArea.getBottom() - 22.0f : sceneArea.getY());
        EXPECT_EQ (layout.headers[0].getWidth(), headerWidth);
        EXPECT_FLOAT_EQ (layout.stopButton.getX(), stopX);
        // Stop, play and record touch each other in this order, so the stop button's position
        // checked above fixes where the other two begin.
        EXPECT_EQ (layout.playButton.getX(), layout.stopButton.getRight());
        EXPECT_EQ (layout.recordButton.getX(), layout.playButton.getRight());
    }
}

// The first lane takes its full 40 before the second gets anything, and neither height may go
// below zero.
TEST (ArrangementLayout, ALowAreaGivesTheSecondLaneWhatRemains)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    // The expected heights leave 13 above the lanes. Of 80, 67 remain: 40 for the first lane and
    // 27 for the second. Of 40, the first lane gets 27 and the second nothing. Of 5, nothing is
    // left for either.
    const std::tuple<float, float, float> cases[] = { { 100.0f, 40.0f, 40.0f }, { 80.0f, 40.0f, 27.0f },
                                                      { 40.0f, 27.0f, 0.0f },   { 5.0f, 0.0f, 0.0f } };
    for (const auto& [height, first, second] : cases)
    {
        const auto layout = skin.layoutArrangement ({ 0.0f, 0.0f, 452.0f, height }, false);
        EXPECT_EQ (layout.lanes[0].getHeight(), first) << height;
        EXPECT_EQ (layout.lanes[1].getHeight(), second) << height;
        EXPECT_EQ (layout.headers[1].getHeight(), second) << height;
        // Must hold for a lane without height too: it stays at the first lane's bottom edge
        // instead of landing somewhere else.
        EXPECT_EQ (layout.lanes[1].getY(), layout.lanes[0].getBottom());
    }
}

// Track 0 carries the same name in each host, while track 1 is named after host and source.
// Whether the route moves the clip depends on both as well: Pro Tools does so for audio, and four
// other entries for MIDI.
TEST (ClassicLook, TrackNamesAndMovedClipRoutesPerHostAndSource)
{
    const std::tuple<Daw, juce::String, juce::String, bool, bool> cases[] = {
        // host, audio track, MIDI track, the audio route moves the clip, the MIDI route does
        { Daw::cubase, "Audio 01", "MIDI 01", false, false },
        { Daw::flStudio, "Track 1", "Track 1", false, false },
        { Daw::proTools, "Audio 1", "MIDI 1", true, false },
        { Daw::reaper, "Audio", "MIDI", false, false },
        { Daw::reason, "Audio Track 1", "MIDI Track 1", false, true },
        { Daw::studioOne, "Audio 1", "Inst 1", false, true },
        { Daw::luna, "Audio", "MIDI", false, true },
        { Daw::unknown, "Audio", "MIDI", false, true },
    };
    for (const auto& [daw, audioName, midiName, audioMoves, midiMoves] : cases)
    {
        SCOPED_TRACE (testing::Message() << "host " << (int) daw);
        const ClassicSkin audio (Source::audio, daw);
        const ClassicSkin midi (Source::midi, daw);
        EXPECT_EQ (audio.trackName (0), "Q-TAVO");
        EXPECT_EQ (audio.trackName (1), audioName);
        EXPECT_EQ (midi.trackName (1), midiName);
        EXPECT_EQ (audio.isMoveClipRoute(), audioMoves);
        EXPECT_EQ (midi.isMoveClipRoute(), midiMoves);
    }
    // Hosts without a column of their own share the neutral palette.
    EXPECT_EQ (makeClassicPalette (Daw::luna).backdrop.getARGB(), 0xFF161616u);
    // The shared palette is sampled through two different hosts, one colour each, so a separate
    // palette given to either of them would likely show up here.
    EXPECT_EQ (makeClassicPalette (Daw::unknown).accent.getARGB(), 0xFFECE2D0u);
    EXPECT_EQ (makeClassicPalette (Daw::reaper).text.getARGB(), 0xFF1E1E1Eu);
}

// Compares two skins of the same host that differ in lane height alone, so a difference in what is
// drawn comes from the compact header.
TEST (ClassicLook, ACompactHeaderHasNoArmButton)
{
    // A 24-high lane leaves a header 23 high after its trim: below 30, so compact.
    struct Short : ClassicSkin
    {
        using ClassicSkin::ClassicSkin;
        // The layout asks the skin for its lane height through this virtual method, so overriding
        // it is enough to shrink the headers.
        float laneHeight() const override { return 24.0f; }
    };
    for (const auto daw : { Daw::cubase, Daw::proTools })
    {
        SCOPED_TRACE (testing::Message() << "host " << (int) daw);
        const ClassicSkin tall (Source::audio, daw);
        const Short compact (Source::audio, daw);
        ArrangementState state;
        // Both tracks are fully armed, so an arm button that is drawn shows the record colour
        // being counted.
        state.armLevel = { 1.0f, 1.0f };
        // Takes the base type so that the same steps run for both skins, with the virtual calls
        // reaching the override.
        auto recordLightShapes = [&] (const Skin& skin)
        {
            const auto layout = skin.layoutArrangement (sceneArea, false);
            const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                               { skin.paintTrackHeader (g, layout, state, 1, {}); }, {});
            // The colour comes from the tall skin's palette for both counts, which works because
            // both skins are built for the same host.
            return std::count_if (shapes.begin(), shapes.end(), [&] (const DrawnShape& s)
                                  { return s.colour == tall.palette.recordLight; });
        };
        // The tall header proves that this state does produce the record colour. Without that, the
        // zero for the compact header would say nothing.
        EXPECT_GT (recordLightShapes (tall), 0);
        EXPECT_EQ (recordLightShapes (compact), 0);
    }
}

// Runs each host unlit and lit, because the coloured button faces must disappear again when
// nothing plays.
TEST (ClassicLook, TransportLightsAndCounterColourPerHost)
{
    const std::pair<Daw, juce::uint32> hosts[] = {
        // host, counter text colour: the palette's text, Pro Tools' green, REAPER's light ruler text
        { Daw::cubase, 0xFFE6E8EA }, { Daw::proTools, 0xFF8FECAA }, { Daw::reaper, 0xFFC8C8C8 },
    };
    for (const auto& [daw, counterColour] : hosts)
        for (const auto lit : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "host " << (int) daw << (lit ? ", lit" : ", unlit"));
            const ClassicSkin skin (Source::audio, daw);
            const auto layout = skin.layoutArrangement (sceneArea, true);
            ArrangementState state;
            state.playing = state.recording = lit;
            // Beat 5 is one beat into the second bar of four, so the counter reads bar 2, beat 2.
            state.playheadBeat = 5.0;
            const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintTransport (g, layout, state); }, {});

            // The coloured face is smaller than the button by 1 at the left and right and by half
            // a pixel at the top and bottom, which keeps neighbouring lit faces apart.
            auto face = [] (juce::Rectangle<float> r) { return r.withTrimmedLeft (1.0f).withTrimmedRight (1.0f).reduced (0.0f, 0.5f); };
            using Kind = DrawnShape::Kind;
            // Compared with lit rather than just expected true, so a face that stays coloured
            // while stopped fails as well.
            EXPECT_EQ (drawnOver (shapes, Kind::pathBounds, skin.palette.play, face (layout.playButton)), lit);
            EXPECT_EQ (drawnOver (shapes, Kind::pathBounds, skin.palette.recordLight, face (layout.recordButton)), lit);
            // Unlit, the record dot shows in the record colour at alpha 0.6; lit, white on it.
            const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre (layout.recordButton.getCentre());
            // 0x99 is 153 of 255, which is exactly 0.6.
            const auto dotColour = lit ? juce::Colour (0xFFFFFFFF) : skin.palette.recordLight.withAlpha ((juce::uint8) 0x99);
            EXPECT_TRUE (drawnOver (shapes, Kind::pathBounds, dotColour, dot));

            // The icons keep the palette's text, dark in REAPER.
            EXPECT_TRUE (drawnOver (shapes, Kind::rectangle, skin.palette.text.withAlpha ((juce::uint8) 0xD9),
                                    juce::Rectangle<float> (6.0f, 6.0f).withCentre (layout.stopButton.getCentre())));

            // The counter's box starts 8 to the right of the record button; its height of 16
            // leaves 3 above and below within the 22-high strip.
            const juce::Rectangle<float> counter { layout.recordButton.getRight() + 8.0f, layout.transport.getY() + 3.0f, 78.0f, 16.0f };
            const auto glyphs = shapesOf (shapes, Kind::glyph, juce::Colour (counterColour));
            // The separators are glyphs too, so three digit groups of 1, 1 and 3 characters plus
            // two bars make 7. Glyphs must lie wholly inside the box, which also catches text that
            // runs out of it.
            EXPECT_EQ (std::count_if (glyphs.begin(), glyphs.end(), [&] (const DrawnShape& s) { return counter.contains (s.bounds); }), 7)
                << "2|2|000";
        }
}

// REAPER's palette text is dark, so a name drawn in it would be hard to read on the dark box. The
// name therefore needs a light colour of its own.
TEST (ClassicLook, ReaperNamesAreLightOnADarkBoxWhateverItsText)
{
    const ClassicSkin skin (Source::audio, Daw::reaper);
    const auto layout = skin.layoutArrangement (sceneArea, false);
    const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                       { skin.paintTrackHeader (g, layout, {}, 1, {}); }, {});
    const auto& header = layout.headers[1];
    // "Audio" in the name box after the arm button; nothing in the palette's dark text.
    EXPECT_EQ (shapesOf (shapes, DrawnShape::Kind::glyph, juce::Colour (0xFFD8D8D8)).size(), 5u);
    // The box may lie anywhere in the header's top 17, from 20 right of its left edge; its exact
    // size is left open.
    EXPECT_TRUE (drawnInside (shapes, DrawnShape::Kind::pathBounds, juce::Colour (0xFF262626),
                              header.withTrimmedLeft (20.0f).withHeight (17.0f)));
    EXPECT_TRUE (shapesOf (shapes, DrawnShape::Kind::glyph, skin.palette.text).empty());
}

// Three ways to have nothing to paint: a clip that starts and ends at the same beat, one left at
// the default state, and one that starts at 9.5, beyond the beats on view. In each case no shape
// at all may be recorded, not even an empty one.
TEST (ClipPainting, NothingForAnEmptyOrHiddenClip)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    const auto layout = skin.layoutArrangement (sceneArea, false);
    ArrangementState empty;
    empty.clipShown = true;
    empty.clipStartBeat = empty.clipEndBeat = 2.0;
    ArrangementState hidden;
    ArrangementState beyond;
    beyond.clipShown = true;
    beyond.clipStartBeat = 9.5;
    beyond.clipEndBeat = 12.0;
    for (const auto& state : { empty, hidden, beyond })
        EXPECT_TRUE (recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>) { skin.paintClips (g, layout, state); }, {}).empty());
}

// Events sit at fixed beats of the timeline, not relative to the clip's start. A clip from 5.5 to
// 8.3 therefore shows those at 6.12, 7.12 and 8.12, and an event exactly at the clip's end counts.
TEST (ClipPainting, RecordedEventsFromTheSecondBar)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    const auto layout = skin.layoutArrangement (sceneArea, false);
    const std::tuple<double, double, size_t> cases[] = {
        { 0.0, 4.11, 0 }, // ends before the first event, 0.12 after the bar line
        { 0.0, 4.12, 1 },
        { 0.0, 8.3, 5 },  // 4.12, 5.12, 6.12, 7.12, 8.12
        { 5.5, 8.3, 3 },
        { 3.0, 6.0, 2 },
    };
    for (const auto& [start, end, events] : cases)
        for (const auto midi : { false, true })
        {
            const auto shapes = recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float>)
                                               { paintClipContent (g, layout.lanes[1], layout, midi, start, end, juce::Colours::white); }, {});
            // Notes are filled rectangles and audio blips are paths, so the kind to count follows
            // the source while the number of events stays the same.
            EXPECT_EQ (countShapes (shapes, midi ? DrawnShape::Kind::rectangle : DrawnShape::Kind::pathBounds), events)
                << (midi ? "notes" : "blips") << " from " << start << " to " << end;
        }
}
} // namespace
