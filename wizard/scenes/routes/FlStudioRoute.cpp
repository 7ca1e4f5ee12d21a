// The route picture of FL Studio, the same for either source: the plug-in's channel is selected
// in the channel rack and its piano roll shows the recorded notes.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "RouteCursor.h"
#include "RowCursor.h"
#include "wizard/scenes/framework/ClipPainting.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/SceneText.h"

namespace AutoDetect
{
namespace
{
constexpr juce::uint32 panelDark = 0xff4e585e;
constexpr juce::uint32 titleText = 0xffe2e8ec;
// Zero-based index into the channels array of paintFlStudioRoute, so this row is numbered 2 on
// screen. It decides both which row becomes selected and which button the pointer clicks.
constexpr int pluginChannel = 1;

/** A window body with a title bar squared below, titled at its left. */
void paintTitledWindow (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour fill, float titleHeight,
                        const juce::String& title, float fontHeight)
{
    g.setColour (fill);
    g.fillRoundedRectangle (body, 3.0f);
    // A body shorter than the title bar shrinks the bar with it, so the bar does not stick out
    // below the window.
    const auto bar = body.withHeight (juce::jmin (body.getHeight(), titleHeight));
    g.setColour (juce::Colour (panelDark));
    g.fillRoundedRectangle (bar, 3.0f);
    // Starts 3 below the top, the corner radius, and so covers the bar's rounded lower corners but
    // leaves the upper ones.
    g.fillRect (bar.withTrimmedTop (juce::jmin (bar.getHeight(), 3.0f)));
    g.setColour (juce::Colour (titleText));
    g.setFont (sceneFont (fontHeight, true));
    g.drawText (title, juce::Rectangle<float> (body.getX() + 6.0f, body.getY(), juce::jmax (body.getWidth() - 12.0f, 0.0f), bar.getHeight()),
                juce::Justification::centredLeft, false);
}

/** The step buttons of one channel: 16 sharing the width, the second and fourth group of four
    tinted; the kick's every fourth step lit. */
void paintSteps (juce::Graphics& g, juce::Rectangle<float> steps, bool kick)
{
    // Each button is inset by 0.8 within its pitch: steps 160 wide give a pitch of 10 and buttons
    // 8.4 wide, 1.6 apart.
    const auto pitch = steps.getWidth() / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        // Integer division gives the group of four: steps 4 to 7 and 12 to 15 are tinted. The lit
        // steps are 0, 4, 8 and 12, so the kick has both a plain and a tinted lit colour.
        const auto tinted = (i / 4) % 2 == 1;
        const auto lit = kick && i % 4 == 0;
        const auto colour = lit ? (tinted ? 0xfff3c2c4 : 0xffccdde8) : (tinted ? 0xff6f5d5e : 0xff5a6267);
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle ({ steps.getX() + (float) i * pitch + 0.8f, steps.getY() + 0.5f, juce::jmax (pitch - 1.6f, 0.0f),
                                  juce::jmax (steps.getHeight() - 1.0f, 0.0f) }, 1.0f);
    }
}

/** One channel row of the rack; returns its name button. */
juce::Rectangle<float> paintChannel (juce::Graphics& g, RowCursor row, int index, const juce::String& name, bool selected)
{
    // Each take and skip moves the cursor to the right, so the order of these calls is the layout
    // of the row. A part added or widened here pushes the later ones along and narrows the steps,
    // which get the rest.
    const auto led = row.take (6.0f);
    g.setColour (selected ? juce::Colour (0xff447d17).brighter (0.8f) : juce::Colour (0xff447d17));
    g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, 7.0f).withCentre (led.getCentre()), 1.0f);
    row.skip (3.0f);
    g.setColour (juce::Colour (panelDark));
    for (int k = 0; k < 2; ++k)
    {
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (row.take (9.0f).getCentre()));
        row.skip (1.0f);
    }

    const auto number = row.take (14.0f);
    // Still filled with panelDark, set before the two knobs; a colour change in between would also
    // recolour this box.
    g.fillRect (juce::Rectangle<float> (number.getX(), number.getY() + 1.0f, number.getWidth(), juce::jmax (number.getHeight() - 2.0f, 0.0f)));
    g.setColour (juce::Colour (0xffc4ced4));
    g.setFont (sceneFont (6.0f, false));
    g.drawText (juce::String (index + 1), number, juce::Justification::centred, false);
    row.skip (2.0f);

    const auto button = row.take (58.0f);
    g.setColour (juce::Colour (selected ? 0xff5e4c56 : 0xff626c72));
    g.fillRoundedRectangle (button, 2.0f);
    g.setColour (juce::Colour (0xffe8eef2));
    g.setFont (sceneFont (7.0f, false));
    g.drawText (name, juce::Rectangle<float> (button.getX() + 4.0f, button.getY(), juce::jmax (button.getWidth() - 8.0f, 0.0f), button.getHeight()),
                juce::Justification::centredLeft, false);

    const auto selector = row.take (4.0f);
    g.setColour (juce::Colour (selected ? 0xffc3ff5a : panelDark));
    g.fillRect (juce::Rectangle<float> (selector.getX() + 0.5f, selector.getY() + 1.0f, 3.0f, juce::jmax (selector.getHeight() - 2.0f, 0.0f)));
    row.skip (4.0f);

    // The steps come last because they use up the remaining width. Only the first channel gets the
    // kick's pattern.
    paintSteps (g, row.take (row.remaining()), index == 0);
    return button;
}

/** The keys, row lines and beat lines of the piano roll; beat b of -0.6 to 9 across grid. */
void paintPianoRollGrid (juce::Graphics& g, juce::Rectangle<float> keys, const Layout& grid)
{
    // The height of one of the six rows, not their number: keys 60 high give rows of 10. The row
    // lines across the grid use it too, so keys and grid.lanesArea must share the same top and
    // height.
    const auto rows = keys.getHeight() / 6.0f;
    for (int i = 0; i < 6; ++i)
    {
        g.setColour (juce::Colour (i % 2 == 0 ? 0xffeeeeee : 0xff4a4b4d));
        g.fillRect (juce::Rectangle<float> (keys.getX() + 0.5f, keys.getY() + (float) i * rows + 0.5f,
                                            juce::jmax (keys.getWidth() - 1.0f, 0.0f), juce::jmax (rows - 1.0f, 0.0f)));
    }
    const auto area = grid.lanesArea;
    g.setColour (juce::Colour (0xff3b4d58));
    // Starts at 1 because only the five lines between the rows are drawn, not the upper edge.
    for (int i = 1; i < 6; ++i)
        g.fillRect (juce::Rectangle<float> (area.getX(), area.getY() + (float) i * rows, area.getWidth(), 0.8f));
    for (int beat = 0; beat <= 9; ++beat)
    {
        // Beats 0, 4 and 8 get the brighter line that marks a bar.
        g.setColour (juce::Colour (beat % 4 == 0 ? 0xff6a7f8b : 0xff42545f));
        g.fillRect (juce::Rectangle<float> (grid.beatToX (beat), area.getY(), 1.0f, area.getHeight()));
    }
}
} // namespace

void ClassicSkin::paintFlStudioRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase) const
{
    const auto left = area.getX() + 8.0f;
    const auto width = juce::jmax (area.getWidth() - 16.0f, 0.0f);
    // The same phase as the click on the plug-in's button below. Change both together, or the row
    // will light up before or after the pointer presses it.
    const auto selected = phase >= 0.24;

    // At most 66 high: the title's 13 and three rows of 16 make 61, leaving 5 spare at the bottom.
    const juce::Rectangle<float> rack (left, area.getY() + 6.0f, width, juce::jmin (juce::jmax (area.getHeight() - 12.0f, 0.0f), 66.0f));
    paintTitledWindow (g, rack, juce::Colour (0xff727c81), 13.0f, "Channel rack", 7.5f);

    juce::Rectangle<float> pluginButton;
    auto rowTop = rack.getY() + juce::jmin (rack.getHeight(), 13.0f);
    const char* const channels[] { "Kick", "Q-TAVO", "Hat" };
    for (int i = 0; i < 3; ++i)
    {
        // Rows get 16 each until the rack runs out. A rack 50 high has 37 below its title, so the
        // rows are 16, 16 and 5 high.
        const auto rowHeight = juce::jmin (rack.getBottom() - rowTop, 16.0f);
        const auto button = paintChannel (g, RowCursor (left + 4.0f, width - 8.0f, rowTop + 2.0f, rowHeight - 4.0f), i, channels[i],
                                          selected && i == pluginChannel);
        // The button's place is known only once its row is laid out, so it is kept here for the
        // pointer's click.
        if (i == pluginChannel)
            pluginButton = button;
        rowTop += rowHeight;
    }

    // The gap of 5 shrinks to what is left below the rack, so the roll does not start beneath the
    // area. With an area 200 high the rack spans 6 to 72 and the roll 77 to 200.
    const auto rollTop = rack.getBottom() + juce::jmin (juce::jmax (area.getBottom() - rack.getBottom(), 0.0f), 5.0f);
    const juce::Rectangle<float> roll (left, rollTop, width, juce::jmax (area.getBottom() - rollTop, 0.0f));
    paintTitledWindow (g, roll, juce::Colour (0xff2a373f), 12.0f, juce::String ("Piano roll - ") + (selected ? "Q-TAVO" : "Kick"), 7.0f);

    // Keys and grid are both cut from this rectangle, which gives them the equal top and height
    // that paintPianoRollGrid relies on.
    const auto below = roll.withTrimmedTop (juce::jmin (roll.getHeight(), 12.0f));
    const auto keys = below.withWidth (juce::jmin (width, 16.0f));
    // Only the lanes' area is set. The beat range stays at the defaults of Layout, and the grid
    // lines and notes share it through this one object.
    Layout grid;
    grid.lanesArea = below.withTrimmedLeft (keys.getWidth());
    paintPianoRollGrid (g, keys, grid);

    // The input to smoothStep goes from 0 at phase 0.42 to 1 at 0.60, and the result is the notes'
    // opacity. They begin to appear as the pointer reaches the grid, whose keyframe below is also
    // at 0.42.
    const auto notes = (float) smoothStep ((phase - 0.42) / 0.18);
    if (notes > 0.0f)
        paintMidiNotes (g, { grid.lanesArea.getX(), grid.lanesArea.getY() + 5.0f, grid.lanesArea.getWidth(), juce::jmax (grid.lanesArea.getHeight() - 10.0f, 0.0f) },
                        grid, 0.0, 8.3,
                        juce::Colour (0xffc6fbd0).withMultipliedAlpha (notes));

    auto keysList = routeCursorStart (area);
    addClick (keysList, 0.24, pluginButton.getCentre());
    const auto gridCentre = grid.lanesArea.getCentre();
    keysList.push_back ({ 0.42, gridCentre.x + 40.0f, gridCentre.y + 6.0f, false });
    // Drawn last so that the pointer lies over both windows.
    paintCursor (g, cursorAt (phase, keysList, 0.9));
}
} // namespace AutoDetect
