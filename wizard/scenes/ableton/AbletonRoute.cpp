// The route step in Ableton Live: a MIDI track's output chooser is set to the plug-in's track;
// for audio the plug-in device's sidechain input is set to the recording track.

#include "AbletonSkin.h"
#include "AbletonColours.h"

#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/RemainingSpace.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/PopupMenu.h"
#include "wizard/scenes/primitives/SceneText.h"
#include "wizard/scenes/primitives/Shapes.h"
#include "wizard/scenes/routes/RouteCursor.h"

namespace AutoDetect
{
namespace
{
// Used both for painting the menu and for working out where the cursor clicks in it. Separate
// values would let the click miss the lit row.
constexpr float menuRowHeight = 12.0f;

PopupMenuStyle menuStyle()
{
    return { juce::Colour (0xff3a3a3a), juce::Colour (0xff505050), AbletonColours::lightText, AbletonColours::accent,
             juce::Colour (0xff111111), juce::Colour (0xff9a9a9a), 2.0f, menuRowHeight };
}

/** The recorded clip in lane 1, no playhead, nothing armed. */
ArrangementState routeArrangementState()
{
    ArrangementState state;
    state.playheadShown = false;
    state.clipShown = true;
    return state;
}

// Marks the chooser the user has to operate; both the MIDI and the audio scene draw it through
// here, so the cue looks the same in each.
void outlineChooser (juce::Graphics& g, juce::Rectangle<float> chooser)
{
    g.setColour (AbletonColours::accent);
    g.drawRect (chooser, 0.8f);
}

/** A chooser row of the MIDI track's in-out column; a row with text gets the menu triangle. */
void paintChooserRow (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& text, bool outlined)
{
    // The outline goes on after the fill, which would otherwise cover its inner half. The text
    // keeps 2 px free on either side, and the width is held at 0 or more for a squeezed row.
    g.setColour (AbletonColours::box);
    g.fillRect (row);
    if (outlined)
        outlineChooser (g, row);
    g.setColour (AbletonColours::lightText);
    g.setFont (sceneFont (6.5f, false));
    g.drawText (text, juce::Rectangle<float> (row.getX() + 2.0f, row.getY(), std::max (row.getWidth() - 4.0f, 0.0f), row.getHeight()),
                juce::Justification::centredLeft, true);
    // An empty text is how a chooser that does not apply yet is shown: a bare box without a
    // triangle. The triangle is 4 px wide and starts 6 px from the right edge, which leaves a 2 px
    // margin.
    if (text.isNotEmpty())
        fillTriangle (g, { row.getRight() - 6.0f, row.getCentreY() - 1.25f, 4.0f, 2.5f }, false);
}

// A fixed picture with "Auto" lit, since monitoring plays no part in this step. Each button is 1
// px narrower than its third and shifted by half a pixel: a 52 px row has thirds of about 17.33 px
// and buttons of about 16.33 px with 1 px between them.
void paintMonitoringRow (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto third = row.getWidth() / 3.0f;
    const char* const labels[] { "In", "Auto", "Off" };
    g.setFont (sceneFont (6.0f, false));
    for (int k = 0; k < 3; ++k)
    {
        const juce::Rectangle<float> button (row.getX() + 0.5f + (float) k * third, row.getY(), std::max (third - 1.0f, 0.0f), row.getHeight());
        const auto lit = k == 1;
        g.setColour (lit ? AbletonColours::accent : AbletonColours::box);
        g.fillRect (button);
        g.setColour (lit ? juce::Colour (0xff111111) : AbletonColours::lightText);
        g.drawText (labels[k], button, juce::Justification::centred, false);
    }
}

// x and y are the top left corner of the circle's bounding box, not its centre.
void strokeCircle (juce::Graphics& g, float x, float y, float diameter, float width)
{
    g.drawEllipse (x, y, diameter, diameter, width);
}

/** The device's title bar: on, fold and edit icons, the name, and two window icons at the right. */
void paintDeviceTitle (juce::Graphics& g, float px, float py, float barHeight)
{
    // The 8 px icons are centred in the bar less 2 px above and below. With a 13 px bar the row is
    // 9 px high and iy is py + 2.5, which is also where the two right-hand circles land through
    // barHeight / 2 - 4.
    const auto rowHeight = std::max (barHeight - 4.0f, 0.0f);
    const auto iy = py + 2.0f + (rowHeight - 8.0f) / 2.0f;
    g.setColour (AbletonColours::accent);
    g.fillEllipse (px + 4.5f, iy, 8.0f, 8.0f);
    g.setColour (AbletonColours::deviceIconGrey);
    strokeCircle (g, px + 16.5f, iy, 8.0f, 0.9f);
    fillTriangle (g, { px + 18.75f, iy + 2.75f, 3.5f, 2.5f }, false);
    strokeCircle (g, px + 28.5f, iy, 8.0f, 0.9f);
    g.drawLine (px + 31.0f, iy + 5.5f, px + 34.0f, iy + 2.5f, 1.0f);
    g.setFont (sceneFont (8.5f, true));
    g.drawText ("Q-TAVO", juce::Rectangle<float> (px + 41.0f, py + 2.0f, 187.0f, rowHeight), juce::Justification::centredLeft, false);
    strokeCircle (g, px + 220.0f, py + barHeight / 2.0f - 4.0f, 8.0f, 0.9f);
    strokeCircle (g, px + 209.0f, py + barHeight / 2.0f - 4.0f, 8.0f, 0.9f);
}

/** The sidechain panel's knobs and "Mute" box in the height (at least 0) left below the choosers. */
void paintSidechainControls (juce::Graphics& g, float sx, float top, float height, bool routed)
{
    // The "Mute" box is set aside first and pinned to the bottom, and the knobs start just below
    // the top. At a height of 30 the knobs begin at top + 3 and their captions end at top + 21,
    // exactly where the box starts.
    const auto muteHeight = std::min (height, 9.0f);
    const auto knobTop = top + std::min (height - muteHeight, 2.0f) + 1.0f;
    const char* const names[] { "Gain", "Mix" };
    g.setFont (sceneFont (6.0f, false));
    for (int half = 0; half < 2; ++half)
    {
        const juce::Rectangle<float> halfArea (sx + 34.0f * (float) half, knobTop, 34.0f, 10.0f);
        g.setColour (juce::Colour (0xff8a8a8a));
        g.drawEllipse (halfArea.withSizeKeepingCentre (10.0f, 10.0f), 1.2f);
        g.setColour (AbletonColours::lightText);
        g.drawText (names[half], halfArea.withY (knobTop + 11.0f).withHeight (7.0f), juce::Justification::centred, false);
    }

    const juce::Rectangle<float> mute (sx, top + height - muteHeight, 68.0f, muteHeight);
    // Until the route is made the box is dimmed, like the tap point above it, to show that the
    // controls have no input yet.
    g.setColour (AbletonColours::box.withAlpha (routed ? 1.0f : 0.5f));
    g.fillRect (mute);
    g.setColour (AbletonColours::lightText.withAlpha (routed ? 0.9f : 0.35f));
    g.drawText ("Mute", mute, juce::Justification::centred, false);
}

/** The sidechain panel's column from top, in height (at least 0): title, input chooser, tap point,
    controls; returns the chooser. */
juce::Rectangle<float> paintSidechainPanel (juce::Graphics& g, float sx, float top, float height, const AbletonSkin::RouteMoment& moment)
{
    // Rows are taken from the column in the order they appear from top to bottom, so moving a take
    // call moves the row. What is left after the tap point goes to the knobs and the "Mute" box.
    RemainingSpace column (height);
    const auto titleRow = column.take (10.0f);
    g.setColour (AbletonColours::lightText);
    g.setFont (sceneFont (7.5f, true));
    g.drawText ("Sidechain", juce::Rectangle<float> (sx, top, 68.0f, titleRow), juce::Justification::centredLeft, false);

    // This rectangle is also the return value: the caller hangs the popup menu from it and aims
    // the first click at it, so the picture and the cursor stay together.
    const juce::Rectangle<float> chooser (sx, top + titleRow, 68.0f, column.take (10.0f));
    g.setColour (AbletonColours::box);
    g.fillRect (chooser);
    if (moment.chooserOutlined)
        outlineChooser (g, chooser);
    g.setColour (AbletonColours::lightText);
    g.setFont (sceneFont (7.0f, false));
    g.drawText (moment.chooserText, juce::Rectangle<float> (sx + 2.0f, chooser.getY(), 64.0f, chooser.getHeight()), juce::Justification::centredLeft, false);
    fillTriangle (g, { sx + 61.25f, chooser.getCentreY() - 1.5f, 4.5f, 3.0f }, false);

    const auto tapY = chooser.getBottom() + column.take (2.0f);
    const juce::Rectangle<float> tap (sx, tapY, 68.0f, column.take (10.0f));
    // The tap point's box is half transparent and its text is empty until the route is made; both
    // change at the same moment as the chooser's text.
    g.setColour (AbletonColours::box.withAlpha (moment.routed ? 1.0f : 0.5f));
    g.fillRect (tap);
    g.setColour (AbletonColours::lightText.withAlpha (moment.routed ? 1.0f : 0.35f));
    g.drawText (moment.belowChooserText, tap.withTrimmedLeft (2.0f), juce::Justification::centredLeft, false);

    paintSidechainControls (g, sx, tap.getBottom(), column.remaining(), moment.routed);
    return chooser;
}

/** Right of the sidechain panel: the device's own header row and its display. */
void paintDeviceDisplay (juce::Graphics& g, float px, float by, float bodyHeight)
{
    g.setColour (juce::Colour (0xff7a7a7a));
    fillTriangle (g, { px + 79.0f, by + bodyHeight / 2.0f - 2.5f, 3.0f, 5.0f }, true);

    // The header row and a 3 px gap come off the top, and the display fills the rest of the body.
    RemainingSpace column (bodyHeight);
    const auto rowHeight = column.take (10.0f);
    g.setColour (juce::Colour (0xff9a9a9a));
    strokeCircle (g, px + 85.0f, by + (rowHeight - 8.0f) / 2.0f, 8.0f, 0.8f);
    strokeCircle (g, px + 96.0f, by + (rowHeight - 8.0f) / 2.0f, 8.0f, 0.8f);
    g.setColour (AbletonColours::box);
    g.fillRect (px + 106.0f, by, 122.0f, rowHeight);
    g.setColour (juce::Colour (0xff9a9a9a));
    g.setFont (sceneFont (7.0f, false));
    g.drawText ("none", juce::Rectangle<float> (px + 109.0f, by, 116.0f, rowHeight), juce::Justification::centredLeft, false);

    const auto displayY = by + rowHeight + column.take (3.0f);
    const juce::Rectangle<float> display (px + 84.0f, displayY, 144.0f, column.remaining());
    g.setColour (juce::Colour (0xff16171c));
    g.fillRect (display);
    g.setColour (AbletonColours::accent);
    // The circle sits 4.5 px from both the left and the bottom edge of the display: 88.5 - 84
    // across, and 11.5 less its 7 px diameter upwards.
    strokeCircle (g, px + 88.5f, display.getBottom() - 11.5f, 7.0f, 1.0f);
}
} // namespace

// Translates the animation phase into what the chooser and its menu show, for both sources. The
// thresholds are interleaved with the clicks added by the two paint methods: outline after 0.3,
// click at 0.32, menu window from 0.34, item lit after 0.48, second click at 0.58, new text from
// 0.6, menu window over at 0.62. Shifting one of these means shifting its neighbours, or the
// picture would react before the cursor has clicked.
AbletonSkin::RouteMoment AbletonSkin::routeMomentAt (double phase) const
{
    RouteMoment moment;
    moment.routed = phase >= 0.6;
    if (isMidi())
    {
        // MIDI is sent to the plug-in, so the chooser ends on track 0, "1-Q-TAVO". Audio is
        // fetched from the recording, so in the other branch it ends on track 1, "2-Audio".
        moment.chooserText = moment.routed ? numberedTrackName (0) : juce::String ("No Output");
        moment.belowChooserText = moment.routed ? "Track In" : "";
    }
    else
    {
        moment.chooserText = moment.routed ? numberedTrackName (1) : juce::String ("No Input");
        moment.belowChooserText = moment.routed ? "Post FX" : "";
    }
    // Since routed takes over at 0.6, before the second condition ends at 0.62, the outline stays
    // on without a gap from just after 0.3 onwards.
    moment.chooserOutlined = moment.routed || (phase > 0.3 && phase < 0.62);
    moment.menuAlpha = (float) fadeWindow (phase, 0.34, 0.62, 0.02);
    moment.targetItemLit = phase > 0.48;
    return moment;
}

void AbletonSkin::paintRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRect (area);
    // The list starts with the cursor's resting point, and the chosen scene appends its clicks
    // through the reference. Only the scene knows where its chooser and menu ended up.
    auto keys = routeCursorStart (area);
    if (isMidi())
        paintOutputRoute (g, area, phase, assets, keys);
    else
        paintSidechainRoute (g, area, phase, assets, keys);
    // The cursor is painted last so that it lies over the menu, and after the scene because its
    // path is not complete until then.
    paintCursor (g, cursorAt (phase, keys, 0.9));
}

void AbletonSkin::paintOutputRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets,
                                    CursorKeyframes& keys) const
{
    // Changes the arrangement's proportions for this scene while the painting code stays shared.
    // The wider header and taller lanes make room for the in-out column, which the standard header
    // does not have.
    struct Wide : AbletonSkin
    {
        using AbletonSkin::AbletonSkin;
        float headerWidth() const override { return 186.0f; }
        float laneHeight() const override { return 52.0f; }
    };

    const Wide arrangementSkin (source);
    const auto layout = arrangementSkin.layoutArrangement (area, false);
    // The arrangement has to be painted before the in-out column, because the track's coloured
    // title strip runs underneath the place where the column goes.
    arrangementSkin.paintArrangement (g, layout, routeArrangementState(), assets);

    // The in-out column inside the recording track's header.
    const auto header = layout.headers[1];
    // 48 is the width of the header's right-hand column in AbletonSkin.cpp and has to follow it.
    // With a 186 px header, free is 138, the column takes the 58 px from 80 to 138, and its rows
    // start at 83 and are 52 px wide.
    const auto free = std::max (header.getWidth() - 48.0f, 0.0f);
    const auto columnWidth = std::min (free, 58.0f);
    const juce::Rectangle<float> inner (header.getX() + free - columnWidth + 3.0f, header.getY() + 3.0f, std::max (columnWidth - 6.0f, 0.0f),
                                        std::max (header.getHeight() - 6.0f, 0.0f));
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (inner.expanded (3.0f));

    const auto moment = routeMomentAt (phase);
    RemainingSpace column (inner.getHeight());
    // Five rows of 8.5 px with four gaps of 0.8 px need 45.7 px, so an inner height of 46 holds
    // them. The y position advances by what was taken from the column, not by fixed steps.
    juce::Rectangle<float> rows[5];
    auto y = inner.getY();
    for (auto& row : rows)
    {
        row = { inner.getX(), y, inner.getWidth(), column.take (8.5f) };
        y = row.getBottom() + column.take (0.8f);
    }
    paintChooserRow (g, rows[0], "All Ins", false);
    paintChooserRow (g, rows[1], "All Channels", false);
    paintMonitoringRow (g, rows[2]);
    // This is the output chooser, the one row of the five that takes the outline, and the menu and
    // both clicks are placed from it. The row below stays blank until the track is routed.
    paintChooserRow (g, rows[3], moment.chooserText, moment.chooserOutlined);
    paintChooserRow (g, rows[4], moment.belowChooserText, false);

    // The menu opens to the left of the chooser: 68 px wide and starting 70 px before it, it
    // leaves a 2 px gap. The same rectangle goes to menuItemBounds below.
    const juce::Rectangle<float> menu (rows[3].getX() - 70.0f, rows[3].getY() - 32.0f, 68.0f, 0.0f);
    // The "-" entries count as items, so the plug-in's track is index 2 of 5. The click below
    // repeats both numbers and must change with this list; -1 lights no row.
    paintPopupMenu (g, menu, { "Configure...", "-", numberedTrackName (0), "-", "No Output" }, moment.targetItemLit ? 2 : -1, menuStyle(),
                    moment.menuAlpha, {});

    const auto chooser = rows[3].getCentre();
    addClick (keys, 0.32, chooser);
    addClick (keys, 0.58, menuItemBounds (menu, 5, menuRowHeight)[2].getCentre());
    // After choosing, the cursor moves off to the lower right so that it does not cover the
    // chooser's new text.
    keys.push_back ({ 0.74, chooser.x + 20.0f, chooser.y + 22.0f, false });
}

void AbletonSkin::paintSidechainRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets,
                                       CursorKeyframes& keys) const
{
    // Lower lanes leave most of the picture to the plug-in device. The headers drop their input
    // section, whose rows need more height than a 24 px lane offers.
    struct Short : AbletonSkin
    {
        using AbletonSkin::AbletonSkin;
        float laneHeight() const override { return 24.0f; }
        bool showsInputSection() const override { return false; }
    };

    const Short arrangementSkin (source);
    arrangementSkin.paintArrangement (g, arrangementSkin.layoutArrangement (area.withHeight (61.0f), false), routeArrangementState(), assets);

    g.setColour (juce::Colour (0xff1c1c1c));
    // The arrangement gets the top 61 px of the area, and this darker ground covers what lies
    // below it.
    g.fillRect (area.getX(), area.getY() + 61.0f, area.getWidth(), std::max (area.getHeight() - 61.0f, 0.0f));

    // The plug-in device: a title bar with round top corners over its body.
    const auto px = area.getX() + 6.0f;
    const auto py = area.getY() + 66.0f;
    // The device starts 66 px down and is 71 px shorter than the area, which leaves 5 px free both
    // above and below it.
    const auto ph = std::max (area.getHeight() - 71.0f, 0.0f);
    RemainingSpace deviceColumn (ph);
    const auto titleHeight = deviceColumn.take (13.0f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRoundedRectangle (px, py, 232.0f, ph, 4.0f);
    g.setColour (juce::Colour (0xff4a4a4a));
    g.fillRoundedRectangle (px, py, 232.0f, titleHeight, 4.0f);
    // The square rectangle from 4 px down covers the title bar's lower rounded corners, so the bar
    // meets the body in a straight edge while the top stays round.
    g.fillRect (px, py + 4.0f, 232.0f, std::max (titleHeight - 4.0f, 0.0f));
    paintDeviceTitle (g, px, py, titleHeight);

    // The body keeps 3 px clear of the title bar and 3 px clear of the device's bottom edge, hence
    // the 6 taken off its height.
    const auto by = py + titleHeight + 3.0f;
    const auto bodyHeight = std::max (ph - titleHeight - 6.0f, 0.0f);
    g.setColour (juce::Colour (0xff444444));
    g.fillRect (px + 4.0f, by, 74.0f, bodyHeight);

    const auto moment = routeMomentAt (phase);
    const auto sx = px + 7.0f;
    const auto chooser = paintSidechainPanel (g, sx, by + 2.0f, bodyHeight - 4.0f, moment);
    paintDeviceDisplay (g, px, by, bodyHeight);

    g.setColour (juce::Colour (0xff2a2a2a));
    // Starts 6 px to the right of the 232 px device and ends 6 px before the area's right edge: 6
    // + 238 + 6 makes the 250.
    const juce::Rectangle<float> dropArea (px + 238.0f, py, std::max (area.getWidth() - 250.0f, 0.0f), ph);
    g.fillRoundedRectangle (dropArea, 4.0f);
    g.setColour (juce::Colour (0xff6a6a6a));
    g.setFont (sceneFont (7.5f, false));
    g.drawText ("Drop Audio Effects Here", dropArea, juce::Justification::centred, false);

    // The menu overlaps the chooser's bottom edge by 1 px so that the two look attached. It is
    // painted after the device and the drop area because it hangs over them.
    const juce::Rectangle<float> menu (sx, chooser.getBottom() - 1.0f, 72.0f, 0.0f);
    paintPopupMenu (g, menu, { numberedTrackName (1), "Main", "-", "No Input" }, moment.targetItemLit ? 0 : -1, menuStyle(), moment.menuAlpha, {});

    const auto chooserCentre = juce::Point<float> (sx + 34.0f, chooser.getCentreY());
    addClick (keys, 0.32, chooserCentre);
    // The recording track is index 0 of 4, matching the row lit in the paintPopupMenu call. The
    // separator is part of the count.
    addClick (keys, 0.58, menuItemBounds (menu, 4, menuRowHeight)[0].getCentre());
    keys.push_back ({ 0.74, chooserCentre.x + 60.0f, chooserCentre.y + 22.0f, false });
}
} // namespace AutoDetect
