// The route step in Bitwig Studio: a MIDI clip is dragged onto the plug-in's track; for audio the
// plug-in device's sidechain page is opened and its input set to the recording track.

#include "BitwigSkin.h"
#include "BitwigColours.h"

#include "wizard/scenes/framework/MoveClipRoute.h"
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
const juce::Colour pageBackground { 0xff2a2a2a };

// Goes into both the menu style and the menuItemBounds calls, so the painted rows and the rows the
// pointer aims at share one height.
constexpr float menuRowHeight = 11.0f;
constexpr float menuWidth = 76.0f;
constexpr float contentWidth = 181.0f; // the device's 204 px less its 15-px column and margins

PopupMenuStyle menuStyle()
{
    return { juce::Colour (0xff333333), juce::Colour (0xff4a4a4a), juce::Colour (0xffe8e8e8),
             juce::Colour (0xffbdbdbd), juce::Colour (0xff151515), BitwigColours::accent, 2.0f, menuRowHeight };
}

// Angles are in radians, clockwise from the top, as juce::Path counts them. The true starts a new
// sub-path, so no line is drawn from the path's origin to the arc.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width));
}

/** The strip left of the device: the track's colour bars and its name written upwards. */
void paintDeviceStrip (juce::Graphics& g, juce::Rectangle<float> strip)
{
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRoundedRectangle (strip, 2.0f);
    g.setColour (BitwigSkin::headerStripColour (0));
    g.fillRect (strip.getX(), strip.getY(), strip.getWidth(), 2.0f);
    g.fillRect (strip.getX(), strip.getBottom() - 2.0f, strip.getWidth(), 2.0f);
    drawRotatedText (g, "Q-TAVO", { strip.getX(), strip.getY() + 6.0f, strip.getWidth(), std::max (strip.getHeight() - 12.0f, 0.0f) },
                     BitwigColours::icon, 7.0f);
}

/** The device's frame and its left column: power, the expand box, the name, the remote box. */
void paintDeviceFrame (juce::Graphics& g, float x, float y, float height)
{
    g.setColour (juce::Colour (0xff414141));
    g.fillRoundedRectangle (x, y, 204.0f, height, 5.0f);
    g.setColour (juce::Colour (0xff646464));
    g.fillRoundedRectangle (x, y, 15.0f, height, 5.0f);
    // Squares off the column's right corners, which the rounded fill above left curved, so that
    // the column meets the device body in a straight edge.
    g.fillRect (x + 5.0f, y, 10.0f, height);

    g.setColour (BitwigColours::accent);
    // The arc runs from 0.6 to 2 pi - 0.6, leaving a gap of 1.2 radians at the top for the upright
    // bar of the power symbol, which is centred on the same x + 7.5.
    strokeArc (g, { x + 7.5f, y + 7.0f }, 3.5f, 0.6f, 5.6831856f, 1.1f);
    g.fillRect (x + 6.95f, y + 2.5f, 1.1f, 3.5f);

    g.setColour (juce::Colour (0xffbdbdbd));
    g.fillRoundedRectangle (x + 3.5f, y + 14.25f, 8.0f, 5.5f, 1.0f);
    // The name starts 23 px down, below the expand box, and stops 15 px above the bottom, clear of
    // the remote box that begins 10 px above it: 23 + 15 gives the 38.
    drawRotatedText (g, "Q-TAVO", { x, y + 23.0f, 15.0f, std::max (height - 38.0f, 0.0f) }, juce::Colour (0xffe8e8e8), 7.0f);
    g.setColour (BitwigColours::icon);
    g.drawRoundedRectangle (x + 3.5f, y + height - 10.0f, 8.0f, 6.0f, 1.0f, 0.9f);
}

// The open page shows twice, as a dark backing and as an accent-coloured icon, and the two buttons
// swap both together. They span cx to cx + 13 and cx + 15 to cx + 30; paintInputField starts at cx
// + 33, so a wider button has to move the field too.
void paintPageButtons (juce::Graphics& g, float cx, float ry, float rh, bool sidechainPage)
{
    const auto centreY = ry + rh / 2.0f;
    if (! sidechainPage)
    {
        g.setColour (pageBackground);
        g.fillRoundedRectangle (cx, ry, 13.0f, rh, 2.0f);
    }
    g.setColour (sidechainPage ? BitwigColours::icon : BitwigColours::accent);
    g.drawEllipse (cx + 3.0f, ry + 3.0f, 7.0f, std::max (rh - 6.0f, 0.0f), 1.0f);
    g.drawLine (cx + 6.5f, centreY, cx + 8.0f, ry + 4.0f, 1.0f);

    if (sidechainPage)
    {
        g.setColour (pageBackground);
        g.fillRoundedRectangle (cx + 15.0f, ry, 15.0f, rh, 2.0f);
    }
    // Middle of the second button (15 + 15 / 2). paintSidechainRoute clicks on this same x, so the
    // two must move together.
    const auto xm = cx + 22.5f;
    g.setColour (sidechainPage ? BitwigColours::accent : BitwigColours::icon);
    g.drawLine (xm - 1.0f, ry + 2.0f, xm - 1.0f, centreY - 0.5f, 1.0f);
    fillTriangle (g, { xm - 3.0f, centreY - 1.75f, 4.0f, 2.5f }, false);
    g.drawRect (juce::Rectangle<float> (xm - 3.25f, centreY + 1.05f, 4.5f, 3.5f), 0.9f);
    g.drawLine (xm + 1.3f, centreY + 2.8f, xm + 5.0f, centreY + 2.8f, 0.9f);
}

// Fixed offsets fill the row right of the page buttons: the field ends at cx + 167 and the arrow's
// tip at cx + 179.5, just inside the 181-px content width.
void paintInputField (juce::Graphics& g, float cx, float ry, float rh)
{
    g.setColour (juce::Colour (0xff1d1d1d));
    g.fillRoundedRectangle (cx + 33.0f, ry, 134.0f, rh, 2.0f);
    g.setColour (juce::Colour (0xff9a9a9a));
    g.drawEllipse (cx + 36.0f, ry + 3.5f, 5.0f, 5.0f, 0.9f);
    const auto r = cx + 167.0f;
    const auto cy = ry + rh / 2.0f;
    g.drawLine (r - 6.5f, cy - 2.0f, r - 2.5f, cy + 2.0f, 0.9f);
    g.drawLine (r - 6.5f, cy + 2.0f, r - 2.5f, cy - 2.0f, 0.9f);
    g.setColour (BitwigColours::icon);
    g.drawLine (r + 4.0f, cy, r + 11.0f, cy, 1.0f);
    fillTriangle (g, { r + 9.5f, cy - 2.0f, 3.0f, 4.0f }, true);
}

// Takes its rows from the caller's column, so in a low device panel the lower rows are the first
// to shrink. The knob's height shrinks with its row, clamped at zero.
void paintParametersPage (juce::Graphics& g, float cx, float top, RemainingSpace& column)
{
    const char* const words[] { "Latency", "Offset", "Mode" };
    const float arcEnds[] { -0.4f, 0.4f, 1.2f };
    auto y = top;
    for (int row = 0; row < 3; ++row)
    {
        const auto rowHeight = column.take (13.0f);
        const auto knobHeight = std::max (rowHeight - 4.0f, 0.0f);
        g.setColour (pageBackground);
        g.fillEllipse (cx + 2.0f, y + 2.0f, 9.0f, knobHeight);
        g.setColour (BitwigColours::accent);
        // The arcs share their start and differ in where they end. In a full 13-px row the knob is
        // 9 px high, so the radius of 4.5 follows its rim.
        strokeArc (g, { cx + 6.5f, y + 2.0f + knobHeight / 2.0f }, 4.5f, -2.4f, arcEnds[row], 1.2f);
        g.setColour (juce::Colour (0xffe8e8e8));
        g.setFont (sceneFont (7.0f, false));
        g.drawText (words[row], juce::Rectangle<float> (cx + 16.0f, y, 165.0f, rowHeight), juce::Justification::centredLeft, false);
        y += rowHeight;
    }
}

/** The sidechain page under the page buttons: the prompt, the input chooser and its note, and the
    track menu with the recording track's submenu; adds the pointer's clicks on them. */
void paintSidechainPage (juce::Graphics& g, const BitwigSkin& skin, const BitwigSkin::SidechainMoment& moment, float cx, float my,
                         RemainingSpace& column, CursorKeyframes& keys)
{
    const auto labelHeight = column.take (11.0f);
    g.setColour (juce::Colour (0xffe8e8e8));
    g.setFont (sceneFont (7.5f, false));
    g.drawText ("Select sidechain input:", juce::Rectangle<float> (cx, my, contentWidth, labelHeight), juce::Justification::centredLeft, false);

    const auto ny = my + labelHeight;
    // Height of the chooser, which is also needed for its arrow, for the note below it and for the
    // pointer's click.
    const auto p = column.take (13.0f);
    g.setColour (juce::Colour (0xff5a5a5a));
    g.fillRoundedRectangle (cx, ny, contentWidth, p, 2.0f);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.drawText (moment.chooserText, juce::Rectangle<float> (cx + 4.0f, ny, 173.0f, p), juce::Justification::centredLeft, false);
    fillTriangle (g, { cx + 174.0f, ny + p / 2.0f - 1.25f, 4.0f, 2.5f }, false);

    const auto noteY = ny + p + column.take (2.0f);
    g.setColour (juce::Colour (0xffbdbdbd));
    g.setFont (sceneFont (6.5f, false));
    g.drawText ("Signal will be sent to the second stereo pair.", juce::Rectangle<float> (cx, noteY, contentWidth, column.take (9.0f)),
                juce::Justification::centredLeft, true);

    // The track menu opens upwards and ends just above the chooser; the submenu of the recording
    // track opens beside its item.
    const auto style = menuStyle();
    // Worked out upwards from the chooser: four rows of 11 plus 7 put the menu's top 51 px above
    // it. A further track item needs the row count changed here, in the next line and in the item
    // list.
    const juce::Rectangle<float> trackMenu (cx, ny - 7.0f - 4.0f * menuRowHeight, menuWidth, 0.0f);
    // The fourth row is the recording track. Its index 3 must match the lit index and the item
    // order given to paintPopupMenu below, otherwise the pointer rests on one item while another
    // lights up.
    const auto trackItem = menuItemBounds (trackMenu, 4, menuRowHeight)[3];
    const juce::Rectangle<float> tapMenu (trackItem.getRight() + 2.0f, trackItem.getY() - 3.0f, menuWidth, 0.0f);
    const auto postItem = menuItemBounds (tapMenu, 2, menuRowHeight)[1];

    // The swatches go by position with the items: the first two entries are no tracks and get
    // transparent ones, the other two get the strip colours of their headers.
    paintPopupMenu (g, trackMenu, { "x  No input", "#TRACKS", skin.trackName (0) + ">", skin.trackName (1) + ">" },
                    moment.trackItemLit ? 3 : -1, style, moment.trackMenuAlpha,
                    { juce::Colours::transparentBlack, juce::Colours::transparentBlack, BitwigSkin::headerStripColour (0),
                      BitwigSkin::headerStripColour (1) });
    paintPopupMenu (g, tapMenu, { skin.trackName (1) + " (PRE)", skin.trackName (1) + " (POST)" }, moment.postItemLit ? 1 : -1, style,
                    moment.tapMenuAlpha, {});

    // These phases pair with sidechainMomentAt: the click at 0.36 opens the track menu, the
    // pointer reaches the track item at 0.46 as it lights up, and the click at 0.64 comes just
    // before the chooser changes at 0.66. The keys are appended in rising order after the caller's
    // click at 0.22.
    addClick (keys, 0.36, { cx + 90.5f, ny + p / 2.0f });
    keys.push_back ({ 0.46, trackItem.getCentreX(), trackItem.getCentreY(), false });
    addClick (keys, 0.64, postItem.getCentre());
    // Moves the pointer off the chosen item, so it doesn't rest where the menu was.
    keys.push_back ({ 0.78, postItem.getCentreX() + 20.0f, postItem.getCentreY() + 16.0f, false });
}
} // namespace

// A pure function of the phase, so a frame can be drawn without those before it. At 0.6, for
// example, the page is open, the chooser still reads "x  No input", both menus are inside their
// windows and both items are lit; at 0.7 the chooser names the recording track's "(POST)" signal.
BitwigSkin::SidechainMoment BitwigSkin::sidechainMomentAt (double phase) const
{
    SidechainMoment moment;
    moment.sidechainPage = phase >= 0.22;
    moment.chooserText = phase >= 0.66 ? trackName (1) + " (POST)" : juce::String ("x  No input");
    moment.trackMenuAlpha = (float) fadeWindow (phase, 0.36, 0.66, 0.02);
    moment.tapMenuAlpha = (float) fadeWindow (phase, 0.5, 0.66, 0.02);
    // The lit flags have no end of their own: they stay true after 0.66, where the windows of both
    // menus close.
    moment.trackItemLit = phase > 0.46;
    moment.postItemLit = phase > 0.58;
    return moment;
}

void BitwigSkin::paintRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    if (isMoveClipRoute())
        paintMoveClipRoute (*this, g, area, phase, assets, BitwigColours::accent);
    else
        paintSidechainRoute (g, area, phase, assets);
}

// Paints from back to front: the arrangement in the top 61 px, the device panel below it, then the
// pointer over both. The pointer's keys are gathered on the way, because the places it clicks come
// out of the layout of the panel.
void BitwigSkin::paintSidechainRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    // Lowers the lanes for this picture and inherits everything else. Two 24-px tracks take 48 of
    // the strip's 61 px; paintTrackHeader has a special case for headers this low.
    struct Short : BitwigSkin
    {
        using BitwigSkin::BitwigSkin;
        float laneHeight() const override { return 24.0f; }
    };

    auto keys = routeCursorStart (area);

    // The arrangement above the device panel, with the plug-in's track selected.
    const Short arrangementSkin (source);
    const auto layout = arrangementSkin.layoutArrangement (area.withHeight (61.0f), false);
    ArrangementState state;
    state.playheadShown = false;
    state.clipShown = true;
    state.selectedTrack = 0;
    g.setColour (juce::Colour (0xff0d0d0d));
    g.fillRect (area);
    arrangementSkin.paintArrangement (g, layout, state, assets);

    // Despite its name, the width left between 5-px margins at both sides; the strip and the gap
    // after it are cut to fit into it.
    const auto margin = std::max (area.getWidth() - 10.0f, 0.0f);
    const auto stripX = area.getX() + 5.0f;
    const auto py = area.getY() + 66.0f;
    const auto stripWidth = std::min (margin, 14.0f);
    // The panel starts 5 px below the arrangement and ends 5 px above the area's bottom. In an
    // area 181 px high it is 110 px high and runs from 66 to 176.
    const auto ph = std::max (std::max (area.getHeight() - 61.0f, 0.0f) - 10.0f, 0.0f);
    paintDeviceStrip (g, { stripX, py, stripWidth, ph });

    const auto badgeX = stripX + stripWidth + std::min (margin - stripWidth, 5.0f);
    g.setColour (juce::Colour (0xfff2d457));
    g.fillRect (badgeX, py, 4.0f, 4.0f);
    const auto x = badgeX + 6.0f;
    paintDeviceFrame (g, x, py, ph);

    const auto moment = sidechainMomentAt (phase);
    const auto cx = x + 19.0f;
    const auto ry = py + 3.0f;
    // Holds the panel's height less 3 px at top and bottom. The button row and the open page draw
    // on it from the top down, so the order of the take calls is the order of the rows. The
    // sidechain page needs 13 + 3 + 11 + 13 + 2 + 9 = 51 px to show in full.
    RemainingSpace column (ph - 6.0f);
    const auto rh = column.take (13.0f);
    paintPageButtons (g, cx, ry, rh, moment.sidechainPage);
    paintInputField (g, cx, ry, rh);
    const auto my = ry + rh + column.take (3.0f);

    addClick (keys, 0.22, { cx + 22.5f, ry + rh / 2.0f });
    // Before 0.22 the keys end with the click on the page button; the later ones come from
    // paintSidechainPage, since their targets exist only in that page's layout.
    if (moment.sidechainPage)
        paintSidechainPage (g, *this, moment, cx, my, column, keys);
    else
        paintParametersPage (g, cx, my, column);

    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
