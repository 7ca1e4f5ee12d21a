/*
 * Shows the recording being made: the pointer arms the track, starts recording and stops it while
 * the clip grows behind the playhead. RecordTiming derives the click times from the layout, and
 * both the state and the pointer's path build it from that same layout, which keeps lights and
 * clicks in step. A skin with a monitoring button gets an extra first click, and the arm and
 * record clicks move later to make room.
 */
#include "Scenes.h"
#include "SceneStates.h"

#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
constexpr double monitorClickAt = 0.075;
constexpr double stopAt = 0.8;
constexpr double playheadArrivesAt = 0.78;
// Matches the clip end used by the play-back and clip-moving pictures, so the clip keeps its
// length from step to step.
constexpr double clipBeats = 8.3;

/** The clicks come later when the pointer first switches the recording's monitoring off. */
struct RecordTiming
{
    // Members are initialised in the order declared here, so hasMonitor must stay first and
    // recordAt before startAt. Recording starts at 0.26 with a monitoring button and at 0.20
    // without.
    bool hasMonitor;
    double armAt;
    double armLead; // how long before its click the pointer reaches the arm button
    double recordAt;
    double startAt;

    explicit RecordTiming (const Layout& layout)
        : hasMonitor (layout.monitorButton.getWidth() > 0.0f && layout.monitorButton.getHeight() > 0.0f),
          armAt (hasMonitor ? 0.15 : 0.09),
          // After the monitoring click, released at 0.095, the pointer glides over and arrives
          // 0.03 before the arm click: the usual 0.06 would be before that release.
          armLead (hasMonitor ? 0.03 : 0.06),
          recordAt (hasMonitor ? 0.24 : 0.18),
          startAt (recordAt + 0.02)
    {
    }
};

void addKey (CursorKeyframes& keys, double time, juce::Point<float> p, bool pressed)
{
    keys.push_back ({ time, p.x, p.y, pressed });
}
} // namespace

ArrangementState recordSceneState (const Layout& layout, double x)
{
    const RecordTiming timing (layout);
    ArrangementState state;
    // Only the recording track's button lights, fading in over 0.01 of the loop from the arm
    // click.
    state.armLevel = { 0.0f, (float) smoothStep ((x - timing.armAt) / 0.01) };
    state.recording = state.playing = state.clipRecording = timing.recordAt <= x && x < stopAt;
    state.playheadShown = true;
    // Without a monitoring button, phase 0.49 is halfway from 0.20 to 0.78, which gives beat 4.15.
    state.playheadBeat = (float) clamp01 ((x - timing.startAt) / (playheadArrivesAt - timing.startAt)) * clipBeats;
    state.clipShown = x >= timing.startAt;
    state.clipLane = 1;
    state.clipStartBeat = 0.0;
    // The playhead is still at beat 0 when the clip appears; the minimum keeps paintClip from
    // treating it as empty.
    state.clipEndBeat = std::max (state.playheadBeat, 0.01);
    state.clipOffsetY = 0.0f;
    state.selectedTrack = 1;
    state.highlight = 0.0f;
    // Starts just before the click at 0.075 and is complete at 0.08.
    state.monitorOff = timing.hasMonitor ? (float) smoothStep ((x - 0.07) / 0.01) : 0.0f;
    return state;
}

CursorKeyframes recordSceneKeyframes (const Layout& layout, juce::Rectangle<float> area)
{
    const RecordTiming timing (layout);
    CursorKeyframes keys;
    addKey (keys, 0.0, { area.getRight() - 40.0f, area.getBottom() - 12.0f }, false);
    if (timing.hasMonitor)
        addClick (keys, monitorClickAt, layout.monitorButton.getCentre());
    addClick (keys, timing.armAt, layout.armButtons[1].getCentre(), timing.armLead);
    addClick (keys, timing.recordAt, layout.recordButton.getCentre()); // released as the transport starts

    const auto lanesCentre = layout.lanesArea.getCentre();
    // Falls at 0.28, or 0.34 with a monitoring button, and must stay before the fixed key at 0.7
    // so that the keys remain in time order.
    addKey (keys, timing.recordAt + 0.1, lanesCentre + juce::Point<float> (30.0f, 34.0f), false);
    addKey (keys, 0.7, lanesCentre + juce::Point<float> (0.0f, 34.0f), false);

    addClick (keys, stopAt, layout.stopButton.getCentre());
    return keys;
}

void paintRecordScene (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, double phase,
                       const SceneAssets& assets)
{
    // The transport is required here, as the pointer aims at its record and stop buttons.
    const auto layout = skin.layoutArrangement (area, true);
    skin.paintArrangement (g, layout, recordSceneState (layout, phase), assets);
    paintCursor (g, cursorAt (phase, recordSceneKeyframes (layout, area), 0.9));
}
} // namespace AutoDetect
