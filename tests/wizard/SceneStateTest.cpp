// What the record, play-back and result pictures show at a phase: the lit controls, the playhead,
// the clip, the highlight, the pointer and the result's text.

#include "editor/ValueText.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/classic/ClassicSkin.h"
#include "wizard/scenes/pictures/ResultText.h"
#include "wizard/scenes/pictures/SceneStates.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };

struct RecordCase
{
    double phase;
    float armLevel;
    bool lit; // record and play buttons, and the clip in the record colour
    double playheadBeat;
    bool clipShown;
};

TEST (RecordScene, ControlsPlayheadAndClipOverTheLoop)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    const RecordCase cases[] = {
        { 0.05, 0.0f, false, 0.0, false },
        { 0.09, 0.0f, false, 0.0, false },  // the arm click
        { 0.095, 0.5f, false, 0.0, false }, // lighting within 0.01
        { 0.1, 1.0f, false, 0.0, false },
        { 0.18, 1.0f, true, 0.0, false },   // record pressed: lit, the transport starts 0.02 later
        { 0.2, 1.0f, true, 0.0, true },
        { 0.5, 1.0f, true, 4.2931, true },  // clamp01 ((0.5 - 0.2) / 0.58) x 8.3
        { 0.79, 1.0f, true, 8.3, true },
        { 0.8, 1.0f, false, 8.3, true },    // stopped
        { 0.85, 1.0f, false, 8.3, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase);
        const auto s = recordSceneState (layout, c.phase);
        EXPECT_EQ (s.armLevel[0], 0.0f);
        EXPECT_NEAR (s.armLevel[1], c.armLevel, 1e-6);
        EXPECT_EQ (s.recording, c.lit);
        EXPECT_EQ (s.playing, c.lit);
        EXPECT_EQ (s.clipRecording, c.lit);
        EXPECT_NEAR (s.playheadBeat, c.playheadBeat, 1e-4);
        EXPECT_EQ (s.clipShown, c.clipShown);
        EXPECT_EQ (s.clipLane, 1);
        EXPECT_EQ (s.clipStartBeat, 0.0);
        EXPECT_NEAR (s.clipEndBeat, std::max (c.playheadBeat, 0.01), 1e-4);
        EXPECT_EQ (s.selectedTrack, 1);
        EXPECT_EQ (s.monitorOff, 0.0f);
    }
}

/** A skin that shows the recording track's monitoring control left of its arm button. */
struct MonitoringSkin : ClassicSkin
{
    using ClassicSkin::ClassicSkin;
    void layoutTrackHeaders (Layout& layout) const override
    {
        ClassicSkin::layoutTrackHeaders (layout);
        layout.monitorButton = layout.armButtons[1].translated (-14.0f, 0.0f);
    }
};

TEST (RecordScene, MonitoringIsSwitchedOffBeforeArming)
{
    const MonitoringSkin skin (Source::audio, Daw::unknown);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    const std::tuple<double, float, float, bool> cases[] = {
        // phase, monitoring switched off, arm level, recording
        { 0.06, 0.0f, 0.0f, false }, { 0.075, 0.5f, 0.0f, false }, { 0.1, 1.0f, 0.0f, false },
        { 0.15, 1.0f, 0.0f, false }, { 0.16, 1.0f, 1.0f, false },  { 0.24, 1.0f, 1.0f, true },
    };
    for (const auto& [phase, monitorOff, arm, recording] : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << phase);
        const auto s = recordSceneState (layout, phase);
        EXPECT_NEAR (s.monitorOff, monitorOff, 1e-5);
        EXPECT_NEAR (s.armLevel[1], arm, 1e-5);
        EXPECT_EQ (s.recording, recording);
        EXPECT_EQ (s.clipShown, phase >= 0.26);
    }
    const auto keys = recordSceneKeyframes (layout, sceneArea);
    const auto pointer = cursorAt (0.075, keys, 0.9);
    EXPECT_TRUE (pointer.pressed);
    EXPECT_FLOAT_EQ (pointer.x, layout.monitorButton.getCentreX());

    // Released at 0.095, the monitoring click's ring fades while the pointer glides on to the arm
    // button, which it reaches 0.03 before the arm click.
    const auto leaving = cursorAt (0.1, keys, 0.9);
    EXPECT_FALSE (leaving.pressed);
    EXPECT_NEAR (leaving.clickRing, 1.0 - 0.005 / 0.08, 1e-5);
    EXPECT_GT (leaving.x, layout.monitorButton.getCentreX());
    EXPECT_LT (leaving.x, layout.armButtons[1].getCentreX());
    EXPECT_FLOAT_EQ (cursorAt (0.12, keys, 0.9).x, layout.armButtons[1].getCentreX());
}

TEST (RecordScene, PointerJustReleasedStopAfterRecording)
{
    const ClassicSkin skin (Source::audio, Daw::reaper);
    const auto layout = skin.layoutArrangement (sceneArea, true);
    const auto pointer = cursorAt (0.85, recordSceneKeyframes (layout, sceneArea), 0.9);
    const auto stop = layout.stopButton.getCentre();
    EXPECT_FLOAT_EQ (pointer.x, stop.x);
    EXPECT_FLOAT_EQ (pointer.y, stop.y);
    EXPECT_FALSE (pointer.pressed);
    EXPECT_NEAR (pointer.clickRing, 1.0 - 0.03 / 0.08, 1e-5);

    const auto atArm = cursorAt (0.09, recordSceneKeyframes (layout, sceneArea), 0.9);
    EXPECT_TRUE (atArm.pressed);
    EXPECT_FLOAT_EQ (atArm.x, layout.armButtons[1].getCentreX());
}

struct PlayBackCase
{
    double phase;
    bool listening;
    bool playing;
    double playheadBeat;
    float highlight;
};

TEST (PlayBackScene, PlayheadAndTheHighlightOfThePluginTrack)
{
    const ClassicSkin skin (Source::audio, Daw::cubase);
    const PlayBackCase cases[] = {
        { 0.05, false, false, 0.0, 0.0f },
        { 0.05, true, false, 0.0, 0.25f },              // listening, stopped: a dim steady outline
        { 0.1, true, true, 0.0, 0.0f },                  // play clicked
        { 0.12 + 0.6 * 4.15 / 5.6, false, true, 4.15, 0.95f }, // just after the first note
        { 0.12 + 0.6 * 4.42 / 5.6, false, true, 4.42, 0.5f },
        { 0.7, false, true, 5.4133, 0.0f },             // faded 0.6 beat after the note
        { 0.74, false, false, 5.6, 0.0f },              // stopped
        { 0.8, true, false, 5.6, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << (c.listening ? ", listening" : ""));
        const auto s = playBackSceneState (skin, c.phase, { c.listening, 0.0 });
        EXPECT_EQ (s.playing, c.playing);
        EXPECT_FALSE (s.recording);
        EXPECT_NEAR (s.playheadBeat, c.playheadBeat, 1e-4);
        EXPECT_NEAR (s.highlight, c.highlight, 1e-4);
        EXPECT_TRUE (s.clipShown);
        EXPECT_FALSE (s.clipRecording);
    }
}

TEST (PlayBackScene, TheClipLiesWhereTheRoutingStepLeftIt)
{
    const std::tuple<Daw, int, int> cases[] = {
        { Daw::studioOne, Source::midi, 0 }, // moved onto the plug-in's track
        { Daw::proTools, Source::audio, 0 },
        { Daw::unknown, Source::midi, 0 },
        { Daw::cubase, Source::midi, 1 },    // routed: stays on the recording track
        { Daw::studioOne, Source::audio, 1 },
        { Daw::proTools, Source::midi, 1 },
        { Daw::flStudio, Source::midi, 1 },
    };
    for (const auto& [daw, source, lane] : cases)
        EXPECT_EQ (playBackSceneState (ClassicSkin (source, daw), 0.5, {}).clipLane, lane)
            << "host " << (int) daw << ", source " << source;
}

TEST (ResultScene, ValueTextSignAndColour)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const std::tuple<double, juce::String, juce::uint32> cases[] = {
        { -12.96, minus + "13 ms", 0xFF7CC3E6 },
        { 4.04, "+4 ms", 0xFFF0B25E },
        { 0.04, "0 ms", 0xFFECE2D0 },
        { -0.04, "0 ms", 0xFFECE2D0 },
        { 7.25, "+7.3 ms", 0xFFF0B25E }, // halves away from zero
        { -3.25, minus + "3.3 ms", 0xFF7CC3E6 },
    };
    for (const auto& [ms, text, colour] : cases)
    {
        EXPECT_EQ (resultValueText (ms), text) << ms;
        EXPECT_EQ (resultValueColour (ms).getARGB(), colour) << ms;
    }
}

TEST (ResultScene, ValueTextReadsAsTheWindowsLatencyValue)
{
    // Every hundredth of a millisecond over the slider's range, halves and near-halves included:
    // the result shows the value the Settings page will show.
    for (int hundredths = -10000; hundredths <= 10000; ++hundredths)
    {
        const auto ms = hundredths / 100.0;
        ASSERT_EQ (resultValueText (ms), formatSignedMs (ms)) << ms;
    }
}
} // namespace
