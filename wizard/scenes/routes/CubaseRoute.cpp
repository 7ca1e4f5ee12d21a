// The route picture of Cubase and Nuendo for an audio recording: the plug-in's side-chain is
// switched on and the recording track is added as its side-chain source. A MIDI recording shows
// the MIDI-input page instead.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "PluginPanel.h"
#include "RouteCursor.h"
#include "RowCursor.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/PopupMenu.h"
#include "wizard/scenes/primitives/SceneText.h"
#include "wizard/scenes/primitives/Shapes.h"

namespace AutoDetect
{
namespace
{
constexpr juce::uint32 buttonOff = 0xff434548;
constexpr juce::uint32 buttonLabel = 0xffd8d8d8;
constexpr juce::uint32 darkIcon = 0xff1d1f21;

/** A switch of the insert panel: grey when off, light when on. */
void paintToggleButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float amount)
{
    g.setColour (juce::Colour (buttonOff).interpolatedWith (juce::Colour (0xffd2d2d3), amount));
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (juce::Colour (amount > 0.5f ? darkIcon : buttonLabel));
    g.setFont (sceneFont (6.5f, true));
    g.drawText (text, r, juce::Justification::centred, false);
}

/** The side-chain symbol: a bracket open at the top with an arrow pointing into it. */
void paintSideChainIcon (juce::Graphics& g, juce::Point<float> c)
{
    g.drawLine (c.x - 3.0f, c.y - 1.0f, c.x - 3.0f, c.y + 3.0f, 1.0f);
    g.drawLine (c.x - 3.0f, c.y + 3.0f, c.x + 3.0f, c.y + 3.0f, 1.0f);
    g.drawLine (c.x + 3.0f, c.y + 3.0f, c.x + 3.0f, c.y - 1.0f, 1.0f);
    g.drawLine (c.x, c.y - 4.0f, c.x, c.y, 1.0f);
    fillTriangle (g, { c.x - 2.0f, c.y - 1.25f, 4.0f, 2.5f }, false);
}

struct InsertPanel
{
    juce::Rectangle<float> sideChainButton;
    juce::Rectangle<float> dropDownButton;
};

/** The insert panel's button row: power (lit), "R", "W", "a", the side-chain switch turning
    orange as it is clicked, its drop-down button and the preset box. */
InsertPanel paintButtonRow (juce::Graphics& g, RowCursor row, double phase)
{
    paintToggleButton (g, row.take (11.0f), {}, 1.0f);
    row.skip (2.0f);
    for (const auto* label : { "R", "W", "a" })
    {
        ClassicSkin::paintLabelledButton (g, row.take (11.0f), juce::Colour (buttonOff), juce::Colour (buttonLabel), label);
        row.skip (2.0f);
    }

    InsertPanel result;
    const auto on = (float) easedProgress (phase, 0.18, 0.2);
    result.sideChainButton = row.take (13.0f);
    g.setColour (juce::Colour (buttonOff).interpolatedWith (juce::Colour (0xffffb32e), on));
    g.fillRoundedRectangle (result.sideChainButton, 2.0f);
    g.setColour (juce::Colour (on > 0.5f ? darkIcon : buttonLabel));
    paintSideChainIcon (g, result.sideChainButton.getCentre());
    row.skip (1.0f);

    result.dropDownButton = row.take (9.0f);
    g.setColour (juce::Colour (buttonOff));
    g.fillRoundedRectangle (result.dropDownButton, 2.0f);
    g.setColour (juce::Colour (buttonLabel));
    fillTriangle (g, juce::Rectangle<float> (4.0f, 2.5f).withCentre (result.dropDownButton.getCentre()), false);
    row.skip (4.0f);

    const auto preset = row.take (110.0f);
    g.setColour (juce::Colour (0xff1a1b1e));
    g.fillRoundedRectangle (preset, 2.0f);
    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (sceneFont (7.0f, false));
    g.drawText ("Default", preset.withTrimmedLeft (juce::jmin (preset.getWidth(), 4.0f)), juce::Justification::centredLeft, false);
    return result;
}

/** The plug-in's insert panel under the arrangement: title, button row, the plug-in's window. */
InsertPanel paintInsertPanel (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets)
{
    const auto panel = paintPluginPanel (g, area, juce::Colour (0xff25282b));

    const auto title = panel.withHeight (juce::jmin (panel.getHeight(), 12.0f));
    g.setColour (juce::Colour (0xffc8cbcf));
    g.setFont (sceneFont (7.5f, true));
    g.drawText ("Q-TAVO", title, juce::Justification::centred, false);

    const auto rowTop = title.getBottom() + 2.0f;
    const auto rowHeight = juce::jmax (juce::jmin (panel.getBottom() - title.getBottom(), 14.0f) - 4.0f, 0.0f);
    const auto buttons = paintButtonRow (g, RowCursor (panel.getX() + 4.0f, panel.getWidth() - 8.0f, rowTop, rowHeight), phase);

    paintPanelWindow (g, panel, rowTop + rowHeight, assets.artwork);
    return buttons;
}

/** The side-chain sources as a table at topLeft: the column titles and, once added, the
    recording track's row. */
void paintSourceTable (juce::Graphics& g, juce::Point<float> topLeft, const juce::String& sourceName, bool sourceShown)
{
    const auto drawColumns = [&] (float top, float height, const juce::String (&texts)[3], const float (&widths)[3])
    {
        const float offsets[] { 16.0f, 90.0f, 140.0f };
        for (int i = 0; i < 3; ++i)
            g.drawText (texts[i], juce::Rectangle<float> (topLeft.x + offsets[i], top, widths[i], height),
                        juce::Justification::centredLeft, false);
    };
    g.setColour (juce::Colour (0xff36393c));
    g.fillRect (juce::Rectangle<float> (topLeft.x, topLeft.y, 208.0f, 10.0f));
    g.setColour (juce::Colour (0xffc8cbcf));
    g.setFont (sceneFont (6.5f, true));
    drawColumns (topLeft.y, 10.0f, { "Name", "Type", "Level" }, { 60.0f, 40.0f, 40.0f });
    if (! sourceShown)
        return;

    g.setColour (juce::Colour (0xff2b2e30));
    g.fillRect (juce::Rectangle<float> (topLeft.x, topLeft.y + 10.0f, 208.0f, 12.0f));
    g.setColour (juce::Colour (0xffe8e8e8));
    g.setFont (sceneFont (7.0f, false));
    drawColumns (topLeft.y + 10.0f, 12.0f, { sourceName, "Send", "0.00 dB" }, { 70.0f, 40.0f, 46.0f });
}

/** The "Side-Chain Routing" window at its fixed place, faded as a whole by visibility; returns
    its "Add Side-Chain Source" button. */
juce::Rectangle<float> paintRoutingWindow (juce::Graphics& g, juce::Point<float> origin, float visibility,
                                           const juce::String& sourceName, bool sourceShown)
{
    const juce::Rectangle<float> window (origin.x, origin.y, 220.0f, 84.0f);
    const auto cx = window.getX() + 6.0f;
    const auto cy = window.getY() + 4.0f;
    const juce::Rectangle<float> addButton (cx + 52.0f, cy + 64.0f, 104.0f, 12.0f);
    if (visibility <= 0.0f)
        return addButton;

    g.saveState();
    g.beginTransparencyLayer (visibility);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle ({ window.getX() - 1.0f, window.getY() + 2.0f, 222.0f, 86.0f }, 4.0f);
    g.setColour (juce::Colour (0xff292c2e));
    g.fillRoundedRectangle (window, 3.0f);
    g.setColour (juce::Colour (0xffb9bbbd));
    g.drawRoundedRectangle (window.reduced (1.0f), 3.0f, 0.8f);

    g.setColour (juce::Colours::white);
    g.setFont (sceneFont (7.5f, true));
    g.drawText ("Side-Chain Routing", juce::Rectangle<float> (cx, cy, 208.0f, 11.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xffc8cbcf));
    g.setFont (sceneFont (7.0f, true));
    g.drawText ("Side-Chain Input", juce::Rectangle<float> (cx, cy + 11.0f, 70.0f, 12.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff656768));
    g.fillRect (juce::Rectangle<float> (cx + 74.0f, cy + 16.75f, 130.0f, 0.5f));

    paintSourceTable (g, { cx, cy + 25.0f }, sourceName, sourceShown);

    g.setColour (juce::Colour (0xff5b5d60));
    g.fillRoundedRectangle (addButton, 2.0f);
    g.setColour (juce::Colours::white);
    g.setFont (sceneFont (7.0f, false));
    g.drawText ("Add Side-Chain Source", addButton, juce::Justification::centred, false);
    g.endTransparencyLayer();
    g.restoreState();
    return addButton;
}
} // namespace

void ClassicSkin::paintCubaseRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    if (isMidi())
    {
        paintMidiInputRoute (g, area, phase, assets);
        return;
    }

    paintTopArrangement (g, area, assets);
    const auto panel = paintInsertPanel (g, area, phase, assets);

    const auto windowVisibility = (float) fadeWindow (phase, 0.32, 0.86, 0.03);
    const juce::Point<float> window (area.getX() + 82.0f, area.getY() + 20.0f);
    const auto addButton = paintRoutingWindow (g, window, windowVisibility, trackName (1), phase >= 0.66);

    const juce::Rectangle<float> menu (window.x + 6.0f + 159.0f, window.y + 4.0f + 46.0f, 70.0f, 0.0f);
    const auto style = PopupMenuStyle { juce::Colour (0xff2b2e30), juce::Colour (0xff45484b), juce::Colour (0xffe8e8e8),
                                        palette.accent, juce::Colours::white, palette.accent, 2.0f, 12.0f };
    paintPopupMenu (g, menu, { trackName (0), trackName (1) }, phase > 0.54 ? 1 : -1, style,
                    (float) fadeWindow (phase, 0.46, 0.66, 0.02), {});

    auto keys = routeCursorStart (area);
    addClick (keys, 0.18, panel.sideChainButton.getCentre());
    addClick (keys, 0.3, panel.dropDownButton.getCentre());
    // Kept once the window has opened, so the pointer stays where it left off while the window
    // fades out instead of jumping back to the drop-down button.
    if (phase >= 0.32)
    {
        addClick (keys, 0.44, addButton.getCentre());
        const auto row = menuItemBounds (menu, 2, style.rowHeight)[1].getCentre();
        addClick (keys, 0.64, row);
        keys.push_back ({ 0.78, row.x + 20.0f, row.y + 30.0f, false });
    }
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
