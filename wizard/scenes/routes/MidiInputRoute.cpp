// The route picture of a MIDI recording in Cubase and Pro Tools: the recording track's MIDI input
// is set to the plug-in, through one input menu (Cubase) or four cascading ones (Pro Tools).

#include "wizard/scenes/classic/ClassicSkin.h"

#include "DropdownBox.h"
#include "RouteCursor.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/PopupMenu.h"
#include "wizard/scenes/primitives/SceneText.h"

namespace AutoDetect
{
namespace
{
/** The recording track's routing panel: a title strip and up to three drop-down fields. */
struct InputPanel
{
    juce::Rectangle<float> panel;
    juce::Rectangle<float> title;
    // The second field is the MIDI input, which the menus open from and which changes once
    // connected. The third is painted only for Cubase, after the connection.
    juce::Rectangle<float> fields[3];
};

// Stacks the parts from the top down and lets them shrink when the area is short. With a height of
// 140 the panel spans 67 to 134, the title 72 to 84 and the fields 88 to 99, 102 to 113 and 116 to
// 127.
InputPanel layoutInputPanel (juce::Rectangle<float> area)
{
    InputPanel p;
    const auto x = area.getX();
    const auto y = area.getY();
    p.panel = { x + 14.0f, y + 67.0f, 176.0f, juce::jmax (area.getHeight() - 73.0f, 0.0f) };
    p.title = { x + 20.0f, y + 72.0f, 164.0f, juce::jmin (juce::jmax (p.panel.getHeight() - 10.0f, 0.0f), 12.0f) };
    auto top = p.title.getBottom() + 4.0f;
    for (auto& field : p.fields)
    {
        // Limits each field to the space left in the panel. With an area 100 high the panel ends
        // at 94, so the first field is 6 high and the others 0; the lower limit prevents negative
        // heights.
        field = { x + 20.0f, top, 164.0f, juce::jlimit (0.0f, 11.0f, p.panel.getBottom() - top) };
        top = field.getBottom() + 3.0f;
    }
    return p;
}

/** Cubase's input menu beside the input field, and the pointer's clicks on the field and then on
    the plug-in's input. */
void paintCubaseInputMenu (juce::Graphics& g, const ClassicPalette& palette, juce::Rectangle<float> area,
                           juce::Rectangle<float> inputField, double phase, CursorKeyframes& keys)
{
    // The height is left at 0, as the rows are placed by their count and the style's row height.
    const juce::Rectangle<float> menu (area.getX() + 188.0f, inputField.getY() - 14.0f, 144.0f, 0.0f);
    const PopupMenuStyle style { juce::Colour (0xff373a3c), juce::Colour (0xff66686a), palette.text,
                                 juce::Colour (0xffcbcccd), juce::Colour (0xff1c1c1c), palette.text, 2.0f, 12.0f };
    // The menu's fade window begins at 0.34, just after the click on the field at 0.32, and ends
    // at 0.62, just after the connection shows at 0.6. Until 0.48 the row is -1 and nothing is
    // highlighted.
    paintPopupMenu (g, menu, { "Not Connected", "01. Q-TAVO - MIDI Input" }, phase > 0.48 ? 1 : -1, style,
                    (float) fadeWindow (phase, 0.34, 0.62, 0.02), {});

    // The middle of the field, which starts at 20 and is 164 wide: 20 + 82 = 102.
    const juce::Point<float> field (area.getX() + 102.0f, inputField.getCentreY());
    addClick (keys, 0.32, field);
    // The count of 2 must match the items painted above; index 1 is the plug-in's row.
    addClick (keys, 0.58, menuItemBounds (menu, 2, style.rowHeight)[1].getCentre());
    keys.push_back ({ 0.74, field.x + 30.0f, field.y + 18.0f, false });
}

// One level of the cascade. The phases opensAt and highlightedFrom time its opening and the
// lighting of highlightedRow, a zero-based index into items. There is no closing time here, since
// the levels close together.
struct CascadeMenu
{
    juce::Rectangle<float> bounds;
    juce::StringArray items;
    double opensAt;
    int highlightedRow;
    double highlightedFrom;
};

/** Pro Tools' four cascading menus from the input field down to the plug-in's first channel; the
    pointer clicks the field, follows the highlighted rows and clicks "channel-1". */
void paintProToolsInputMenus (juce::Graphics& g, const ClassicPalette& palette, juce::Rectangle<float> area,
                              juce::Rectangle<float> inputField, double phase, CursorKeyframes& keys)
{
    const auto x = area.getX();
    const auto y = area.getY();
    // Each level starts at the right edge of the one before, as 100 + 70 = 170, and opens 0.02
    // after that one's row lights up, as 0.42 and 0.44. Moving a menu or a time means moving the
    // levels after it.
    const CascadeMenu menus[] {
        { { x + 100.0f, y + 72.0f, 70.0f, 0.0f }, { "~none", "Q-TAVO>", "Predefined>" }, 0.32, 1, 0.42 },
        { { x + 170.0f, y + 85.0f, 100.0f, 0.0f }, { "MIDI Chain>", "Individual Targets>" }, 0.44, 1, 0.52 },
        { { x + 270.0f, y + 98.0f, 92.0f, 0.0f }, { "[A] Q-TAVO 1>" }, 0.54, 0, 0.62 },
        { { x + 362.0f, y + 98.0f, 66.0f, 0.0f }, { "channel-1", "channel-2", "channel-3" }, 0.64, 0, 0.72 },
    };
    const PopupMenuStyle style { juce::Colour (0xff222731), juce::Colour (0xff59606a), palette.text,
                                 juce::Colour (0xff22749b), juce::Colours::white, palette.text, 1.0f, 10.0f };
    addClick (keys, 0.3, { x + 102.0f, inputField.getCentreY() });
    for (const auto& menu : menus)
    {
        paintPopupMenu (g, menu.bounds, menu.items, phase >= menu.highlightedFrom ? menu.highlightedRow : -1, style,
                        (float) fadeWindow (phase, menu.opensAt, 0.8, 0.02), {});
        // The pointer's keyframe has the phase at which the row lights up, so it arrives on the
        // row just as the highlight appears.
        const auto row = menuItemBounds (menu.bounds, menu.items.size(), style.rowHeight)[(size_t) menu.highlightedRow].getCentre();
        // Finds the last level by its address, which works only because the loop variable is a
        // reference; a copy would match no element. That level is clicked at 0.76, after its
        // highlight at 0.72.
        if (&menu == &menus[3])
            addClick (keys, 0.76, row);
        else
            keys.push_back ({ menu.highlightedFrom, row.x, row.y, false });
    }
}
} // namespace

void ClassicSkin::paintMidiInputRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    // Checked in debug builds only; in a release build a different host would be drawn as Pro
    // Tools.
    jassert (daw == Daw::cubase || daw == Daw::proTools);
    const auto cubase = daw == Daw::cubase;
    // Each value is 0.02 after the final menu click, 0.58 for Cubase and 0.76 for Pro Tools. Keep
    // the pairs in step when retiming.
    const auto connected = phase >= (cubase ? 0.6 : 0.78);

    paintTopArrangement (g, area, assets);
    const auto layout = layoutInputPanel (area);
    g.setColour (palette.header.darker (0.2f));
    g.fillRoundedRectangle (layout.panel, 3.0f);
    g.setColour (cubase ? juce::Colour (0xff656768) : palette.button);
    g.fillRoundedRectangle (layout.title, 2.0f);
    g.setColour (palette.text);
    g.setFont (sceneFont (7.5f, true));
    g.drawText (cubase ? juce::String ("Routing") : trackName (1) + "  I/O",
                juce::Rectangle<float> (area.getX() + 24.0f, layout.title.getY(), 156.0f, layout.title.getHeight()),
                juce::Justification::centredLeft, false);

    const auto fieldFill = cubase ? juce::Colour (0xff1a1d1e) : palette.button;
    const auto field = [&] (int i, const juce::String& text, bool highlighted)
    { paintDropdownBox (g, layout.fields[i], text, fieldFill, palette.text, highlighted, palette.accent); };
    field (0, cubase ? "All MIDI Inputs" : "All", false);
    if (cubase)
        field (1, connected ? "01. Q-TAVO - MIDI Input" : "Not Connected", connected);
    else
        field (1, connected ? "Q-TAVO 1-1" : "none", connected);
    if (cubase && connected)
        field (2, "Channel 1", false);

    // The menu functions both paint and append their clicks to keys, so they have to run before
    // the pointer is worked out. Painting it last also keeps it above the menus.
    auto keys = routeCursorStart (area);
    if (cubase)
        paintCubaseInputMenu (g, palette, area, layout.fields[1], phase, keys);
    else
        paintProToolsInputMenus (g, palette, area, layout.fields[1], phase, keys);
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
