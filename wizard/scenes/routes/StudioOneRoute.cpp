// The route picture of Studio One for an audio recording: the plug-in's "Sidechain" is switched
// on and the recording track's send to it is ticked in the routing list.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "PluginPanel.h"
#include "RouteCursor.h"
#include "RowCursor.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/SceneText.h"
#include "wizard/scenes/primitives/Shapes.h"

namespace AutoDetect
{
namespace
{
constexpr juce::uint32 controlFill = 0xff1f2124;
constexpr juce::uint32 dimText = 0xffbbbec2;

struct DeviceHeader
{
    juce::Rectangle<float> sidechainButton;
    juce::Rectangle<float> routingButton;
};

/** The routing button's symbol: an arrow into a bar. */
void paintRoutingIcon (juce::Graphics& g, juce::Rectangle<float> button)
{
    const auto cy = button.getCentreY();
    g.setColour (juce::Colour (dimText));
    g.drawLine (button.getX() + 3.0f, cy, button.getRight() - 5.0f, cy, 1.0f);
    fillTriangle (g, { button.getRight() - 6.25f, cy - 2.0f, 2.5f, 4.0f }, true);
    g.fillRect (juce::Rectangle<float> (button.getRight() - 3.5f, cy - 2.5f, 1.0f, 5.0f));
}

/** The controls row of the device header, from its left edge. */
DeviceHeader paintHeaderRow (juce::Graphics& g, RowCursor row, double phase)
{
    const auto fillControl = [&g] (juce::Rectangle<float> r)
    {
        g.setColour (juce::Colour (controlFill));
        g.fillRoundedRectangle (r, 2.0f);
    };

    const auto power = row.take (12.0f);
    fillControl (power);
    g.setColour (juce::Colour (0xff319cfe));
    g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (power.getCentre()), 1.0f);
    row.skip (2.0f);
    fillControl (row.take (12.0f));
    row.skip (2.0f);
    fillControl (row.take (12.0f));
    row.skip (4.0f);

    const auto preset = row.take (76.0f);
    fillControl (preset);
    g.setColour (juce::Colour (dimText));
    g.setFont (sceneFont (6.5f, false));
    g.drawText ("default", preset.withTrimmedLeft (juce::jmin (preset.getWidth(), 4.0f)), juce::Justification::centredLeft, false);
    row.skip (6.0f);

    DeviceHeader header;
    const auto on = (float) smoothStep ((phase - 0.2) / 0.02);
    header.sidechainButton = row.take (42.0f);
    g.setColour (juce::Colour (0xff393f44).interpolatedWith (juce::Colour (0xff3e70bb), on));
    g.fillRoundedRectangle (header.sidechainButton, 2.0f);
    g.setColour (on > 0.5f ? juce::Colours::white : juce::Colour (dimText));
    g.setFont (sceneFont (6.5f, true));
    g.drawText ("Sidechain", header.sidechainButton, juce::Justification::centred, false);
    row.skip (1.0f);

    header.routingButton = row.take (12.0f);
    fillControl (header.routingButton);
    paintRoutingIcon (g, header.routingButton);
    return header;
}

/** The plug-in's device panel under the arrangement: title bar, preset line, controls row and the
    plug-in's window in what is left. */
DeviceHeader paintDevicePanel (juce::Graphics& g, juce::Rectangle<float> area, double phase, const juce::String& title,
                               const SceneAssets& assets)
{
    const auto panel = paintPluginPanel (g, area, juce::Colour (0xff181a1e));

    const auto titleHeight = juce::jmin (panel.getHeight(), 11.0f);
    g.setColour (juce::Colour (0xff242729));
    g.fillRoundedRectangle (panel.withHeight (titleHeight), 3.0f);
    g.fillRect (panel.withTrimmedTop (3.0f).withHeight (juce::jmax (titleHeight - 3.0f, 0.0f)));
    g.setColour (juce::Colours::white);
    g.setFont (sceneFont (7.0f, true));
    g.drawText (title, juce::Rectangle<float> (panel.getX() + 6.0f, panel.getY(), juce::jmax (panel.getWidth() - 12.0f, 0.0f), titleHeight),
                juce::Justification::centredLeft, false);

    const auto presetTop = panel.getY() + titleHeight;
    const auto presetLine = juce::jmin (panel.getBottom() - presetTop, 10.0f);
    const juce::Rectangle<float> presetBox (panel.getX() + 4.0f, presetTop + 1.0f, 70.0f, juce::jmax (presetLine - 2.0f, 0.0f));
    g.setColour (juce::Colour (0xff2a2d31));
    g.fillRoundedRectangle (presetBox, 2.0f);
    g.setColour (juce::Colour (dimText));
    g.setFont (sceneFont (6.5f, false));
    g.drawText ("1 - Q-TAVO", presetBox, juce::Justification::centredLeft, false);

    const auto presetBottom = presetTop + presetLine;
    const auto rowHeight = juce::jmax (juce::jmin (panel.getBottom() - presetBottom, 14.0f) - 4.0f, 0.0f);
    const auto header = paintHeaderRow (g, RowCursor (panel.getX() + 4.0f, panel.getWidth() - 8.0f, presetBottom + 2.0f, rowHeight), phase);

    paintPanelWindow (g, panel, presetBottom + 2.0f + rowHeight, assets.artwork);
    return header;
}

/** Row i of the send list at origin: three rows of 13 under the column titles. */
juce::Rectangle<float> sendListRow (juce::Point<float> origin, int i)
{
    return { origin.x, origin.y + 15.0f + 13.0f * (float) i, 120.0f, 13.0f };
}

/** An 8 x 8 check box at x, centred on the row. */
juce::Rectangle<float> checkBox (float x, juce::Rectangle<float> row)
{
    return { x, row.getCentreY() - 4.0f, 8.0f, 8.0f };
}

/** The Send check box of the recording track's row, the one the pointer ticks. */
juce::Rectangle<float> recordingSendBox (juce::Point<float> origin)
{
    return checkBox (origin.x + 14.0f, sendListRow (origin, 2));
}

/** The routing button's send list, every colour faded by visibility: output boxes for the two
    inputs and the recording track, whose send box is ticked once clicked. */
void paintSendList (juce::Graphics& g, juce::Point<float> origin, float visibility, double phase, const juce::String& recordingTrack)
{
    if (visibility <= 0.0f)
        return;
    const auto faded = [visibility] (juce::Colour c) { return c.withMultipliedAlpha (visibility); };
    const juce::Rectangle<float> list (origin.x, origin.y, 120.0f, 58.0f);

    g.setColour (faded (juce::Colours::black.withAlpha ((juce::uint8) 0x73)));
    g.fillRoundedRectangle (list.translated (0.0f, 3.0f), 3.0f);
    g.setColour (faded (juce::Colour (0xff2b2d2f)));
    g.fillRoundedRectangle (list, 3.0f);
    const auto text = faded (juce::Colour (0xffd8d8d8));
    g.setColour (text);
    g.setFont (sceneFont (7.0f, true));
    g.drawText ("Send", juce::Rectangle<float> (origin.x + 5.0f, origin.y + 4.0f, 26.0f, 11.0f), juce::Justification::centredLeft, false);
    g.drawText ("Output", juce::Rectangle<float> (origin.x + 31.0f, origin.y + 4.0f, 32.0f, 11.0f), juce::Justification::centredLeft, false);

    const juce::String names[] { "1   Input 1", "2   Input 2", "2   " + recordingTrack };
    const auto boxColour = faded (juce::Colour (0xff5a5d60));
    g.setFont (sceneFont (7.0f, false));
    for (int i = 0; i < 3; ++i)
    {
        const auto row = sendListRow (origin, i);
        g.setColour (boxColour);
        g.drawRect (checkBox (origin.x + 40.0f, row), 0.8f);
        g.setColour (text);
        g.drawText (names[i], juce::Rectangle<float> (origin.x + 57.0f, row.getY(), 58.0f, row.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    const auto sendBox = recordingSendBox (origin);
    g.setColour (boxColour);
    g.drawRect (sendBox, 0.8f);
    if (phase >= 0.62)
    {
        juce::Path tick;
        tick.startNewSubPath (origin.x + 15.5f, sendBox.getY() + 4.0f);
        tick.lineTo (origin.x + 17.5f, sendBox.getY() + 6.5f);
        tick.lineTo (origin.x + 21.0f, sendBox.getY() + 1.5f);
        g.setColour (faded (juce::Colours::white));
        g.strokePath (tick, juce::PathStrokeType (1.1f));
    }
}
} // namespace

void ClassicSkin::paintStudioOneRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    paintTopArrangement (g, area, assets);
    const auto header = paintDevicePanel (g, area, phase, trackName (0), assets);

    const auto listVisibility = (float) fadeWindow (phase, 0.36, 0.84, 0.02);
    const juce::Point<float> list (header.routingButton.getX() - 10.0f, area.getY() + 14.0f);
    paintSendList (g, list, listVisibility, phase, trackName (1));
    const auto sendBox = recordingSendBox (list);

    auto keys = routeCursorStart (area);
    addClick (keys, 0.2, header.sidechainButton.getCentre());
    addClick (keys, 0.36, header.routingButton.getCentre());
    // Kept once the list has opened, so the pointer stays put while the list fades out.
    if (phase >= 0.36)
    {
        addClick (keys, 0.62, sendBox.getCentre());
        keys.push_back ({ 0.78, sendBox.getCentreX() + 30.0f, sendBox.getCentreY() + 30.0f, false });
    }
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
