// Pro Tools' routing page for an audio recording: edit mode switched to "GRID", then the clip
// dragged onto the plug-in's track (the moved-clip picture with a band above it).

#include "wizard/scenes/classic/ClassicSkin.h"

#include "RouteCursor.h"
#include "wizard/scenes/framework/MoveClipRoute.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
// These phases must keep their order: click on the grid button, grab, lift, drop. The clip starts
// to lift at 0.36, shortly after the pointer takes hold at 0.34.
constexpr double gridClickAt = 0.16;
constexpr double grabAt = 0.34;
constexpr double dropAt = 0.62;
constexpr double liftFrom = 0.36;

/** The classic skin with lanes of 44. */
struct Tall : ClassicSkin
{
    using ClassicSkin::ClassicSkin;
    // Lane height is a virtual of the skin, so a taller arrangement needs a subclass and not a
    // parameter.
    float laneHeight() const override { return 44.0f; }
};

// The flag is true from grab to drop, while the clip is held. The release at 0.64 stays on the
// drop point, so the pointer moves off only after letting go.
CursorKeyframes proToolsRouteKeys (juce::Rectangle<float> area, juce::Point<float> grid, juce::Point<float> grip, float dy)
{
    const auto dropped = grip + juce::Point<float> (0.0f, dy);
    auto keys = routeCursorStart (area);
    addClick (keys, gridClickAt, grid);
    keys.push_back ({ 0.3, grip.x, grip.y, false });
    keys.push_back ({ grabAt, grip.x, grip.y, true });
    keys.push_back ({ dropAt, dropped.x, dropped.y, true });
    keys.push_back ({ 0.64, dropped.x, dropped.y, false });
    keys.push_back ({ 0.78, grip.x + 20.0f, grip.y + dy + 14.0f, false });
    return keys;
}
} // namespace

void ClassicSkin::paintProToolsRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    if (isMidi())
        return paintMidiInputRoute (g, area, phase, assets);

    const auto x = area.getX();
    const auto y = area.getY();
    const auto band = std::min (area.getHeight(), 20.0f);
    g.setColour (palette.transportBar);
    g.fillRect (x, y, area.getWidth(), band);
    // The button's change runs from the click at 0.16 to 0.18.
    paintEditModeGrid (g, { x + 6.0f, y + 2.0f, 70.0f, 16.0f }, (float) smoothStep ((phase - gridClickAt) / 0.02));

    const auto rest = area.withTrimmedTop (band);
    const Tall tall (source, daw);
    const auto layout = tall.layoutArrangement (rest, false);
    // Signed distance from the second lane to the first, negative when the first is higher. Clip
    // and pointer both use it, which keeps them together during the drag.
    const auto dy = layout.lanes[0].getY() - layout.lanes[1].getY();

    g.setColour (palette.backdrop);
    g.fillRect (rest);
    tall.paintArrangement (g, layout, draggedClipState (phase, dy, liftFrom, dropAt), assets);

    // The line at beat 0 shows only while the clip is held and is gone at the drop itself. The 0.5
    // centres its width of 1 on the beat.
    if (phase >= grabAt && phase < dropAt)
    {
        g.setColour (palette.accent);
        g.fillRect (layout.beatToX (0.0) - 0.5f, layout.lanesArea.getY(), 1.0f, layout.lanesArea.getHeight());
    }

    const juce::Point<float> grid { x + 58.5f, y + 14.0f };
    const juce::Point<float> grip { layout.beatToX (2.5), layout.lanes[1].getCentreY() };
    paintCursor (g, cursorAt (phase, proToolsRouteKeys (area, grid, grip, dy), 0.9));
}
} // namespace AutoDetect
