#include "MoveClipRoute.h"

#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"

namespace AutoDetect
{
namespace
{
constexpr double grabAt = 0.3;
constexpr double dropAt = 0.6;
constexpr double guideFrom = 0.28;

ArrangementState movedClipState (double phase, float dy)
{
    ArrangementState state;
    state.playheadShown = false;
    state.clipShown = true;
    state.clipStartBeat = 0.0;
    state.clipEndBeat = 8.3;
    state.selectedTrack = -1;
    if (phase < dropAt)
    {
        state.clipLane = 1;
        state.clipOffsetY = (float) smoothStep ((phase - grabAt) / (dropAt - grabAt)) * dy;
    }
    else
    {
        state.clipLane = 0;
        state.clipOffsetY = 0.0f;
    }
    return state;
}
} // namespace

void paintMoveClipRoute (const Skin& skin, juce::Graphics& g, juce::Rectangle<float> area, double phase,
                         const SceneAssets& assets, juce::Colour guide)
{
    const auto layout = skin.layoutArrangement (area.withTrimmedTop (8.0f), false);
    const auto dy = layout.lanes[0].getY() - layout.lanes[1].getY();

    g.setColour (skin.backgroundColour());
    g.fillRect (area);
    skin.paintArrangement (g, layout, movedClipState (phase, dy), assets);

    if (phase >= guideFrom && phase < dropAt)
    {
        g.setColour (guide);
        g.fillRect (layout.beatToX (0.0) - 0.5f, layout.lanesArea.getY(), 1.0f, layout.lanesArea.getHeight());
    }

    const juce::Point<float> grip (layout.beatToX (2.5), layout.lanes[1].getCentreY());
    const CursorKeyframes keys {
        { 0.0, area.getRight() - 30.0f, area.getBottom() - 10.0f, false },
        { 0.24, grip.x, grip.y, false },
        { grabAt, grip.x, grip.y, true },
        { dropAt, grip.x, grip.y + dy, true },
        { 0.62, grip.x, grip.y + dy, false },
        { 0.76, grip.x + 24.0f, grip.y + dy + 14.0f, false },
    };
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
