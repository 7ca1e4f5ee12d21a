/*
 * Animates a clip being dragged between the two lanes. One layout without a transport gives the
 * lane distance, the guide's place and the pointer's path, and the grab and drop times are shared
 * by the clip and the pointer so that they move together.
 */
#include "MoveClipRoute.h"

#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"

namespace AutoDetect
{
namespace
{
constexpr double grabbedAt = 0.3;
constexpr double droppedAt = 0.6;
constexpr double guideFrom = 0.28;
} // namespace

ArrangementState draggedClipState (double phase, float dy, double liftFrom, double dropAt)
{
    ArrangementState state;
    state.playheadShown = false;
    state.clipShown = true;
    state.clipStartBeat = 0.0;
    state.clipEndBeat = 8.3;
    state.selectedTrack = -1;
    const auto dragging = phase < dropAt;
    // At the drop the lane changes and the offset returns to 0 in the same frame. Lane 1's top
    // plus dy is lane 0's top, so changing just one of the two would make the clip jump by a lane.
    state.clipLane = dragging ? 1 : 0;
    state.clipOffsetY = dragging ? (float) easedProgress (phase, liftFrom, dropAt) * dy : 0.0f;
    return state;
}

void paintMoveClipRoute (const Skin& skin, juce::Graphics& g, juce::Rectangle<float> area, double phase,
                         const SceneAssets& assets, juce::Colour guide)
{
    const auto layout = skin.layoutArrangement (area.withTrimmedTop (8.0f), false);
    // Negative, since lane 0 lies above: -40 for full lanes of 40 units.
    const auto dy = layout.lanes[0].getY() - layout.lanes[1].getY();

    g.setColour (skin.backgroundColour());
    g.fillRect (area);
    skin.paintArrangement (g, layout, draggedClipState (phase, dy, grabbedAt, droppedAt), assets);

    if (phase >= guideFrom && phase < droppedAt)
    {
        g.setColour (guide);
        g.fillRect (layout.beatToX (0.0) - 0.5f, layout.lanesArea.getY(), 1.0f, layout.lanesArea.getHeight());
    }

    const juce::Point<float> grip (layout.beatToX (2.5), layout.lanes[1].getCentreY());
    // The x stays the same while the button is down, matching a clip that moves only vertically.
    const CursorKeyframes keys {
        { 0.0, area.getRight() - 30.0f, area.getBottom() - 10.0f, false },
        { 0.24, grip.x, grip.y, false },
        { grabbedAt, grip.x, grip.y, true },
        { droppedAt, grip.x, grip.y + dy, true },
        { 0.62, grip.x, grip.y + dy, false },
        { 0.76, grip.x + 24.0f, grip.y + dy + 14.0f, false },
    };
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
