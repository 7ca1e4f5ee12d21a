// REAPER's routing page: "ROUTE" of the recording track clicked, its routing window opened and a
// new send to the plug-in's track added from the "Add new send..." menu.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "DropdownBox.h"
#include "RouteCursor.h"
#include "editor/Fonts.h"
#include "wizard/scenes/framework/RemainingSpace.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/PopupMenu.h"
#include "wizard/scenes/primitives/Shapes.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
// The timeline of the page. The highlight of the send field begins 0.02 before its click, and the
// new send shows 0.02 after the click on the menu row, so moving one phase usually means moving
// its neighbour.
constexpr double routeClickAt = 0.2;
constexpr double addSendClickAt = 0.36;
constexpr double addSendHighlightFrom = 0.34;
constexpr double menuRowClickAt = 0.58;
constexpr double sendShownFrom = 0.6;
constexpr float windowWidth = 270.0f;

const juce::Colour dropdownFill { 0xFFE1E1E1 };
const juce::Colour dropdownText { 0xFF222222 };
const juce::Colour selectionBlue { 0xFF3C7FD9 };
const juce::Colour darkText { 0xFF111111 };

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

/** The routing window's parts as the pointer needs them. */
struct RoutingWindow
{
    // Filled in by paintRoutingWindow and read by the menu and the pointer, so that the clicks
    // land on what was painted.
    float contentX = 0.0f;
    float addSendTop = 0.0f;
    float addSendHeight = 0.0f;
    juce::Rectangle<float> menu;
};

// Paints the new send. The column is passed by reference, so the heights taken here come out of
// what the window has left.
void paintSendPanel (juce::Graphics& g, const ClassicSkin& skin, float cx, float top, RemainingSpace& column)
{
    const auto sh = column.take (30.0f);
    g.setColour (juce::Colour (0xFF8D9493));
    g.fillRect (cx, top, 200.0f, sh);

    // With the full 30 the line is 10 high, so the row starts at 15 and ends at 26 within the
    // panel. A panel cut to 12 leaves a line of 6, and one below 6 leaves none.
    const auto lineHeight = std::clamp (sh - 6.0f, 0.0f, 10.0f);
    g.setColour (darkText);
    g.setFont (makeArialFont (6.5f, juce::Font::bold));
    g.drawText ("Send to track 1 " + quoted (skin.trackName (0)), juce::Rectangle<float> (cx + 4.0f, top + 3.0f, 192.0f, lineHeight),
                juce::Justification::centredLeft, false);

    const auto rowTop = top + 3.0f + lineHeight + 2.0f;
    const auto rowHeight = column.take (11.0f);
    const auto rowX = cx + 4.0f;
    const auto midi = skin.isMidi();
    g.setFont (makeArialFont (6.5f));
    g.drawText (midi ? "MIDI:" : "Audio:", juce::Rectangle<float> (rowX, rowTop, 24.0f, rowHeight), juce::Justification::centredLeft, false);
    paintDropdownBox (g, { rowX + 24.0f, rowTop, 30.0f, rowHeight }, midi ? "All" : "1/2", dropdownFill, dropdownText, false, selectionBlue);
    // Needed again because paintDropdownBox leaves its own text colour set.
    g.setColour (darkText);
    fillTriangle (g, { rowX + 24.0f + 30.0f + 4.0f, rowTop + rowHeight / 2.0f - 2.5f, 4.0f, 5.0f }, true);
    // The 66 is the label's 24, the first field's 30, and the triangle's 4 with a gap of 4 on
    // either side. Only an audio recording has this field outlined, as its channels differ from
    // those in the first.
    paintDropdownBox (g, { rowX + 66.0f, rowTop, 30.0f, rowHeight }, midi ? "All" : "3/4", dropdownFill, dropdownText, ! midi, selectionBlue);
}

RoutingWindow paintRoutingWindow (juce::Graphics& g, const ClassicSkin& skin, juce::Rectangle<float> area, double phase)
{
    const auto wx = area.getX() + 60.0f;
    const auto wy = area.getY() + 54.0f;
    // The window starts 54 down and ends 4 above the area's bottom, hence 58.
    const auto wh = std::max (area.getHeight() - 58.0f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillRect (wx + 2.0f, wy + 3.0f, windowWidth, wh);
    g.setColour (juce::Colour (0xFFA5ACAB));
    g.fillRect (wx, wy, windowWidth, wh);

    const auto th = std::min (wh, 12.0f);
    g.setColour (juce::Colours::white);
    g.fillRect (wx, wy, windowWidth, th);
    g.setColour (dropdownText);
    g.setFont (makeArialFont (7.0f));
    g.drawText ("Routing for track 2 " + quoted (skin.trackName (1)), juce::Rectangle<float> (wx + 4.0f, wy, 262.0f, th),
                juce::Justification::centredLeft, false);

    RoutingWindow window;
    window.contentX = wx + 6.0f;
    const auto top = wy + th + 4.0f;
    // What is left after the title and a margin of 4 above and below. An area 150 high gives wh =
    // 92 and a column of 72; the heading and the field then take 20, leaving 52 for the new send.
    RemainingSpace column (wh - th - 8.0f);
    const auto sendsHeight = column.take (9.0f);
    g.setColour (juce::Colour (0xFF333333));
    g.setFont (makeArialFont (6.5f));
    g.drawText ("- Sends -", juce::Rectangle<float> (window.contentX, top, 258.0f, sendsHeight), juce::Justification::centred, false);

    window.addSendTop = top + sendsHeight;
    window.addSendHeight = column.take (11.0f);
    // Outlined from just before the click until the send appears, and so also while its menu is
    // open.
    paintDropdownBox (g, { window.contentX, window.addSendTop, 150.0f, window.addSendHeight }, "Add new send...", dropdownFill,
                      dropdownText, phase > addSendHighlightFrom && phase < sendShownFrom, selectionBlue);

    if (phase >= sendShownFrom)
    {
        const auto gap = column.take (4.0f);
        paintSendPanel (g, skin, window.contentX, window.addSendTop + window.addSendHeight + gap, column);
    }

    // The menu hangs directly from the field's lower edge, indented by 20. Its height stays 0
    // because the rows are placed by count and row height.
    window.menu = { window.contentX + 20.0f, window.addSendTop + window.addSendHeight, 110.0f, 0.0f };
    return window;
}

void paintSendMenu (juce::Graphics& g, const ClassicSkin& skin, const RoutingWindow& window, double phase)
{
    const PopupMenuStyle style { juce::Colour (0xFFF0F0F0), juce::Colour (0xFF9A9A9A), darkText, selectionBlue,
                                 juce::Colour (0xFFFFFFFF), juce::Colour (0xFF555555), 0.0f, 12.0f };
    // The first row is highlighted after 0.48, ahead of its click at 0.58. The menu's fade window
    // ends at sendShownFrom, the phase at which the new send appears in the window.
    paintPopupMenu (g, window.menu, { "Track 1 " + quoted (skin.trackName (0)), "Track 3" }, phase > 0.48 ? 0 : -1, style,
                    (float) fadeWindow (phase, addSendClickAt, sendShownFrom, 0.02), {});
}
} // namespace

void ClassicSkin::paintReaperRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    // The returned layout is needed to find the track's route button, which is both outlined and
    // clicked.
    const auto layout = paintTopArrangement (g, area, assets);
    const auto route = reaperRouteButtonBounds (layout);
    auto keys = routeCursorStart (area);
    addClick (keys, routeClickAt, route.getCentre());

    // The later clicks depend on positions that exist only after the routing window is painted, so
    // their keyframes are added here and not with the first one.
    if (phase >= routeClickAt)
    {
        g.setColour (palette.accent.withAlpha (0.5f));
        g.drawRoundedRectangle (route, 2.0f, 1.0f);

        const auto window = paintRoutingWindow (g, *this, area, phase);
        // Painted after the window because the menu lies over it, where the new send will appear.
        paintSendMenu (g, *this, window, phase);

        // The middle of the "Add new send..." field, which is 150 wide.
        const juce::Point<float> addSend { window.contentX + 75.0f, window.addSendTop + window.addSendHeight / 2.0f };
        // The count of 2 and the height of 12 repeat what paintSendMenu uses; if they differ, the
        // pointer misses the row.
        const auto menuRow = menuItemBounds (window.menu, 2, 12.0f).front().getCentre();
        addClick (keys, addSendClickAt, addSend);
        addClick (keys, menuRowClickAt, menuRow);
        keys.push_back ({ 0.76, menuRow.x + 40.0f, menuRow.y + 20.0f, false });
    }
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
