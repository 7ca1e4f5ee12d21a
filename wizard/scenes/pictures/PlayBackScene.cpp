/*
 * Shows the recorded clip being played back while the plug-in's track flashes at the first note.
 * The state and the pointer's path are both computed from the phase, using the same play and stop
 * times, so a button lights up as it is clicked. paintPlayBackScene lays the arrangement out once,
 * paints it with the state, then puts the pointer on top.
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
constexpr double playAt = 0.1;
constexpr double startAt = 0.12;
constexpr double stopAt = 0.74;
constexpr double playheadArrivesAt = 0.72;
constexpr double playedBeats = 5.6;
// Equal to the first event that paintClipContent draws; change the two together or the flash will
// miss the note.
constexpr double firstNoteBeat = 4.12; // 0.12 beat after the bar line at beat 4
constexpr double flashBeats = 0.6;
constexpr float listeningGlow = 0.25f;
} // namespace

ArrangementState playBackSceneState (const Skin& skin, double x, const SceneStatus& status)
{
    ArrangementState state;
    state.armLevel = { 0.0f, 0.0f };
    state.recording = false;
    state.playing = playAt <= x && x < stopAt;
    state.playheadShown = true;
    // Moves linearly: phase 0.42 is halfway between 0.12 and 0.72, which gives beat 2.8. It
    // arrives shortly before the stop click at 0.74.
    state.playheadBeat = (float) clamp01 ((x - startAt) / (playheadArrivesAt - startAt)) * playedBeats;
    state.clipShown = true;
    state.clipStartBeat = 0.0;
    state.clipEndBeat = 8.3;
    state.clipRecording = false;
    state.clipOffsetY = 0.0f;
    // Where the routing step moved the clip, it now lies on the plug-in's track.
    state.clipLane = skin.isMoveClipRoute() ? 0 : 1;
    state.selectedTrack = 1;
    state.monitorOff = 0.0f;

    const auto b = state.playheadBeat;
    // Full at beat 4.12, half at 4.42 and gone at 4.72.
    state.highlight = b >= firstNoteBeat ? (float) (1.0 - clamp01 ((b - firstNoteBeat) / flashBeats)) : 0.0f;
    // While listening, the header keeps a faint glow of at least 0.25 before play and after stop;
    // during playback it is left out so that only the note lights the header.
    if (status.listening && ! state.playing)
        state.highlight = std::max (listeningGlow, state.highlight);
    return state;
}

CursorKeyframes playBackSceneKeyframes (const Layout& layout, juce::Rectangle<float> area)
{
    CursorKeyframes keys;
    keys.push_back ({ 0.0, area.getRight() - 40.0f, area.getBottom() - 12.0f, false });
    addClick (keys, playAt, layout.playButton.getCentre()); // released as the transport starts
    const auto rest = layout.lanesArea.getCentre() + juce::Point<float> (30.0f, 34.0f);
    keys.push_back ({ 0.22, rest.x, rest.y, false });
    addClick (keys, stopAt, layout.stopButton.getCentre());
    return keys;
}

void paintPlayBackScene (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, double phase,
                         const SceneAssets& assets, const SceneStatus& status)
{
    const auto layout = skin.layoutArrangement (area, true);
    skin.paintArrangement (g, layout, playBackSceneState (skin, phase, status), assets);
    paintCursor (g, cursorAt (phase, playBackSceneKeyframes (layout, area), 0.9));
}
} // namespace AutoDetect
