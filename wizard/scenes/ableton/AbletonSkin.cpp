/*
 * Draws the arrangement view of Ableton Live for the wizard's animated scenes and supplies the
 * measurements its layout is built from. The layout methods place the buttons and the painting
 * methods read those rectangles back, so layout has to run first. What moves over time, such as
 * playhead, arm level, monitoring and clip, arrives in an ArrangementState; the skin itself
 * depends on the source. Several sizes are virtual so that the route scenes can derive variants
 * with other proportions. Track 0 is the plug-in's track and track 1 the recording's.
 */
#include "AbletonSkin.h"
#include "AbletonColours.h"

#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/BeatGrid.h"
#include "wizard/scenes/framework/ClipPainting.h"
#include "wizard/scenes/framework/RemainingSpace.h"
#include "wizard/scenes/primitives/SceneText.h"
#include "wizard/scenes/primitives/SceneTiming.h"
#include "wizard/scenes/primitives/Shapes.h"

namespace AutoDetect
{
namespace
{
/** The input section's width inside a header: the 50 px left of the right-hand column. */
constexpr float inputSectionWidth = 50.0f;
// Measured from the header's right edge. The title strip, the input section and the route scene's
// in-out column all end where this column begins.
constexpr float rightColumnWidth = 48.0f;

// Leaves its text colour and font set in the graphics context, so a caller that draws more text
// afterwards has to set its own.
void paintBoxedText (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, const juce::String& text, juce::Colour textColour,
                     float fontHeight)
{
    g.setColour (fill);
    g.fillRect (box);
    g.setColour (textColour);
    g.setFont (sceneFont (fontHeight, false));
    g.drawText (text, box, juce::Justification::centred, false);
}

/** "Ext. In" and the monitoring buttons "In", "Auto", "Off"; "Off" lights as monitorOff rises. */
void paintInputSection (juce::Graphics& g, juce::Rectangle<float> section, float monitorOff)
{
    RemainingSpace column (section.getHeight());
    const auto inHeight = column.take (9.0f);
    g.setColour (AbletonColours::box);
    g.fillRect (section.withHeight (inHeight));
    g.setColour (AbletonColours::lightText);
    g.setFont (sceneFont (6.5f, false));
    g.drawText ("Ext. In", juce::Rectangle<float> (section.getX() + 2.0f, section.getY(), std::max (section.getWidth() - 4.0f, 0.0f), inHeight),
                juce::Justification::centredLeft, false);

    // The button row begins 9 + 11 = 20 px below the section's top. layoutTrackHeaders takes the
    // same 20 px for the "Off" button, so the two must be changed together.
    const auto rowY = section.getY() + inHeight + column.take (11.0f);
    const auto rowHeight = column.take (9.0f);
    const auto third = section.getWidth() / 3.0f;
    const char* const labels[] { "In", "Auto", "Off" };
    // "Auto" and "Off" cross-fade: at a monitorOff of 0.25 they are lit by 0.75 and 0.25. A label
    // turns dark once its button is more than half lit, so that it stays readable on the accent
    // colour.
    const float lit[] { 0.0f, 1.0f - monitorOff, monitorOff };
    for (int k = 0; k < 3; ++k)
        paintBoxedText (g, { section.getX() + 0.5f + (float) k * third, rowY, std::max (third - 1.0f, 0.0f), rowHeight },
                        AbletonColours::box.interpolatedWith (AbletonColours::accent, lit[k]), labels[k], lit[k] > 0.5f ? AbletonColours::darkText : AbletonColours::lightText, 6.5f);
}

/** The header's input section, beside the right-hand column. */
juce::Rectangle<float> inputSectionBounds (juce::Rectangle<float> header)
{
    // With a 158 px header, r is 110 and the section takes the 50 px from 60 to 110. The 2 px
    // inset on either side leaves 46 px starting at 62, just past the end of the title strip.
    const auto r = std::max (header.getWidth() - rightColumnWidth, 0.0f);
    const auto width = std::min (r, inputSectionWidth);
    return { header.getX() + r - width + 2.0f, header.getY() + 4.0f, std::max (width - 4.0f, 0.0f), std::max (header.getHeight() - 8.0f, 0.0f) };
}
} // namespace

// Shows bar and beat; the last figure is a fixed 1, so the counter moves in whole beats.
juce::String abletonCounterText (double beat)
{
    return juce::String (barOfBeat (beat)) + ".   " + juce::String (beatInBar (beat)) + ".   1";
}

juce::String AbletonSkin::trackName (int track) const
{
    if (track == 0)
        return "Q-TAVO";
    return isMidi() ? "MIDI" : "Audio";
}

bool AbletonSkin::headersOnRight() const { return true; }
float AbletonSkin::transportHeight() const { return 20.0f; }
float AbletonSkin::headerWidth() const { return 158.0f; }
// Both sources are routed rather than dragged in this host, so isMoveClipFlow picks the routing
// words when it is given this skin.
bool AbletonSkin::isMoveClipRoute() const { return false; }
// A MIDI header has no input section, and layoutTrackHeaders then leaves monitorButton as it was.
bool AbletonSkin::showsInputSection() const { return ! isMidi(); }
juce::Colour AbletonSkin::backgroundColour() const { return juce::Colour (0xff2a2a2a); }

// Negative lane numbers are accepted and get a slightly darker grey than the two tracks.
juce::Colour AbletonSkin::laneColour (int lane) const
{
    return juce::Colour (lane < 0 ? 0xff2d2d2d : 0xff353535);
}

juce::Colour AbletonSkin::trackColour (int track) const
{
    if (track == 0)
        return juce::Colour (0xff92a8fd);
    return juce::Colour (isMidi() ? 0xff5bffe4 : 0xfff1ef8f);
}

// Counts from 1, as the route menus show it: track 0 becomes "1-Q-TAVO" and track 1 "2-MIDI" or
// "2-Audio".
juce::String AbletonSkin::numberedTrackName (int track) const
{
    return juce::String (track + 1) + "-" + trackName (track);
}

// Without a transport area the three buttons keep their previous rectangles, and paintTransport
// shows no icon for an empty one.
void AbletonSkin::layoutTransport (Layout& layout) const
{
    const auto t = layout.transport;
    if (t.getWidth() <= 0.0f || t.getHeight() <= 0.0f)
        return;

    // The bar counter keeps its room at the left; the buttons follow with 3-px gaps.
    RemainingSpace row (t.getWidth() - 12.0f);
    // The 54 px are the counter's 50 px, as painted in paintTransport, and a 4 px gap. In a wide
    // bar starting at 0, play covers 60 to 74, stop 77 to 91 and record 94 to 108.
    auto x = t.getX() + 6.0f + row.take (54.0f);
    const auto y = t.getY() + 4.0f;
    const auto height = std::max (t.getHeight() - 8.0f, 0.0f);
    for (auto* button : { &layout.playButton, &layout.stopButton, &layout.recordButton })
    {
        if (button != &layout.playButton)
            x += row.take (3.0f);
        const auto width = row.take (14.0f);
        *button = { x, y, width, height };
        x += width;
    }
}

void AbletonSkin::layoutTrackHeaders (Layout& layout) const
{
    for (int track = 0; track < 2; ++track)
    {
        const auto h = layout.headers[track];
        // The button ends 3 px before the header's right edge, like the rest of the right-hand
        // column, and is at most 9 px high to match the number and solo boxes beside it.
        layout.armButtons[track] = { h.getRight() - 9.0f, h.getY() + 4.0f, 6.0f, std::min (std::max (h.getHeight() - 8.0f, 0.0f), 9.0f) };
    }
    if (! showsInputSection())
        return;

    // The "Off" monitoring button: the last third of the input section's button row.
    const auto section = inputSectionBounds (layout.headers[1]);
    RemainingSpace column (section.getHeight());
    // The 20 px repeat the 9 px input row and 11 px gap of paintInputSection. The rectangle spans
    // the full third, while the painted button is 1 px narrower, centred within it.
    const auto rowTop = column.take (20.0f);
    const auto third = section.getWidth() / 3.0f;
    layout.monitorButton = { section.getRight() - third, section.getY() + rowTop, third, column.take (9.0f) };
}

void AbletonSkin::paintTransport (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    const auto t = layout.transport;
    g.setColour (juce::Colour (0xff222222));
    g.fillRect (t);

    const auto counterWidth = std::min (std::max (t.getWidth() - 12.0f, 0.0f), 50.0f);
    const auto rowHeight = std::max (t.getHeight() - 8.0f, 0.0f);
    g.setColour (juce::Colour (0xff2f2f2f));
    g.fillRect (t.getX() + 6.0f, t.getY() + 4.0f, counterWidth, rowHeight);
    g.setColour (AbletonColours::lightText);
    // The loop boxes at the end of this method use this font too, since nothing in between sets
    // another one.
    g.setFont (sceneFont (8.5f, false));
    g.drawText (abletonCounterText (state.playheadBeat),
                juce::Rectangle<float> (t.getX() + 9.0f, t.getY() + 4.0f, std::max (counterWidth - 6.0f, 0.0f), rowHeight),
                juce::Justification::centredRight, false);

    // A button squeezed to nothing shows no icon.
    if (! layout.playButton.isEmpty())
    {
        g.setColour (state.playing ? juce::Colour (0xff00d68a) : AbletonColours::transportIconGrey);
        fillTriangle (g, layout.playButton.withSizeKeepingCentre (8.0f, 9.0f), true);
    }
    if (! layout.stopButton.isEmpty())
    {
        g.setColour (AbletonColours::transportIconGrey);
        g.fillRect (layout.stopButton.withSizeKeepingCentre (7.5f, 7.5f));
    }
    if (! layout.recordButton.isEmpty())
    {
        g.setColour (state.recording ? AbletonColours::recordRed : AbletonColours::transportIconGrey);
        g.fillEllipse (layout.recordButton.withSizeKeepingCentre (8.5f, 8.5f));
    }

    // The loop boxes at the right end, placed from right to left.
    RemainingSpace row (t.getWidth() - 12.0f);
    const auto boxHeight = std::max (t.getHeight() - 10.0f, 0.0f);
    // The first text ends up furthest right. In a 300 px bar starting at 0, 288 px are available:
    // the first box takes 46, leaving 242, and so covers 248 to 294. After the 4 px gap the second
    // covers 198 to 244.
    for (const auto* text : { "8.   0.   0", "1.   1.   1" })
    {
        const auto width = row.take (46.0f);
        // The position is read after the box's width is taken and before the gap is, because what
        // remains at this point is the room to the left of the box.
        const auto x = t.getX() + 6.0f + row.remaining();
        row.take (4.0f);
        g.setColour (juce::Colour (0xff2f2f2f));
        g.fillRect (x, t.getY() + 5.0f, width, boxHeight);
        g.setColour (juce::Colour (0xff9a9a9a));
        g.drawText (text, juce::Rectangle<float> (x + 3.0f, t.getY() + 5.0f, std::max (width - 6.0f, 0.0f), boxHeight),
                    juce::Justification::centredRight, false);
    }
}

void AbletonSkin::paintRuler (juce::Graphics& g, const Layout& layout) const
{
    const auto ruler = layout.ruler;
    g.setColour (AbletonColours::panel);
    g.fillRect (ruler);
    g.setFont (sceneFont (8.0f, false));
    // Marks the first three bars at four beats to the bar: beats 0, 4 and 8 are labelled 1, 2 and
    // 3.
    for (int i = 0; i < 3; ++i)
    {
        const auto x = layout.beatToX (4.0 * i);
        g.setColour (juce::Colour (0xff8a8a8a));
        g.fillRect (x, ruler.getBottom() - 6.0f, 1.0f, 6.0f);
        g.setColour (juce::Colour (0xffb0b0b0));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (x + 2.0f, ruler.getY(), 20.0f, ruler.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

void AbletonSkin::paintGrid (juce::Graphics& g, const Layout& layout) const
{
    paintBeatGrid (g, layout, juce::Colour (0xff1e1e1e), juce::Colour (0xff303030), juce::Colour (0xff151515));
}

void AbletonSkin::paintTrackHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                                    const SceneAssets&) const
{
    const auto header = layout.headers[track];
    const auto hx = header.getX();
    const auto hy = header.getY();
    const auto hw = header.getWidth();
    g.setColour (AbletonColours::panel);
    g.fillRect (header);

    // The column keeps 3 px free on both sides, so a full 48 px column has 42 px for its boxes. A
    // header narrower than that gives the column its whole width and the title strip none.
    const auto column = std::min (hw, rightColumnWidth);
    const auto columnX = hx + hw - column + 3.0f;
    const auto columnWidth = std::max (column - 6.0f, 0.0f);
    const auto columnHeight = std::max (header.getHeight() - 8.0f, 0.0f);

    // The input section takes 50 px of the title strip.
    const auto withInput = track == 1 && showsInputSection();
    const auto left = std::max (hw - column, 0.0f);
    // The strip gives up the same width that inputSectionBounds claims. In a 158 px header it is
    // 110 px wide without the input section and 60 px with it.
    const auto stripWidth = withInput ? left - std::min (left, inputSectionWidth) : left;
    g.setColour (trackColour (track));
    g.fillRect (hx, hy + 0.5f, stripWidth, std::max (header.getHeight() - 1.0f, 0.0f));

    g.setColour (AbletonColours::darkText);
    g.drawEllipse (hx + 4.0f, hy + 4.5f, 9.0f, 9.0f, 1.0f);
    fillTriangle (g, { hx + 6.25f, hy + 7.5f, 4.5f, 3.0f }, false);
    g.setFont (sceneFont (8.5f, false));
    g.drawText (juce::String (track + 1) + " " + trackName (track),
                juce::Rectangle<float> (hx + 16.0f, hy + 0.5f, std::max (stripWidth - 16.0f, 0.0f), 17.0f), juce::Justification::centredLeft,
                true);

    if (withInput)
        paintInputSection (g, inputSectionBounds (header), state.monitorOff);

    // The right-hand column: number and solo, arm, then volume and pan.
    RemainingSpace row (columnWidth);
    // Two budgets run side by side: row hands out widths along the first line, rows hands out
    // heights down the column. Number, gap and solo use 34 of the 42 px, and the arm button
    // follows 2 px later.
    RemainingSpace rows (columnHeight);
    const auto numberWidth = row.take (22.0f);
    const auto rowHeight = rows.take (9.0f);
    paintBoxedText (g, { columnX, hy + 4.0f, numberWidth, rowHeight }, AbletonColours::accent, juce::String (track + 1), AbletonColours::darkText, 7.5f);
    const auto soloX = columnX + numberWidth + row.take (2.0f);
    paintBoxedText (g, { soloX, hy + 4.0f, row.take (10.0f), rowHeight }, AbletonColours::box, "S", AbletonColours::lightText, 7.5f);

    // The recording track has an arm button for both sources, the plug-in's track for MIDI alone.
    // Its rectangle comes from the layout rather than from the two budgets above.
    if (track == 1 || isMidi())
    {
        const auto arm = state.armLevel[track];
        const auto armButton = layout.armButtons[track];
        g.setColour (AbletonColours::box.interpolatedWith (AbletonColours::recordRed, arm));
        g.fillRect (armButton);
        g.setColour (arm > 0.5f ? AbletonColours::darkText : AbletonColours::lightText);
        g.fillEllipse (armButton.withSizeKeepingCentre (4.5f, 4.5f));
    }

    // With enough height the volume and pan line starts 16 px below the header's top: 4 px margin,
    // 9 px first line and 3 px gap.
    const auto y2 = hy + 4.0f + rowHeight + rows.take (3.0f);
    const auto secondHeight = rows.take (9.0f);
    paintBoxedText (g, { columnX, y2, 22.0f, secondHeight }, juce::Colour (0xff067879), "0", juce::Colour (0xffe0f4f4), 7.5f);
    paintBoxedText (g, { columnX + 24.0f, y2, 14.0f, secondHeight }, AbletonColours::box, "C", AbletonColours::lightText, 7.5f);
}

void AbletonSkin::paintClips (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    // Written as a negated "less than" so that an empty or reversed range is skipped, and so is
    // one with a NaN end.
    if (! state.clipShown || ! (state.clipStartBeat < state.clipEndBeat))
        return;

    const auto lane = layout.lanes[state.clipLane];
    // A clip that reaches past the visible lanes is cut at their edges, and one wholly outside
    // ends up with a width of 0.
    const auto x0 = std::max (layout.lanesArea.getX(), layout.beatToX (state.clipStartBeat));
    const auto x1 = std::min (layout.lanesArea.getRight(), layout.beatToX (state.clipEndBeat));
    // clipOffsetY shifts the whole clip vertically away from its lane; its name and content are
    // placed from this body and move with it.
    const juce::Rectangle<float> body (x0, lane.getY() + 1.5f + state.clipOffsetY, std::max (x1 - x0, 0.0f),
                                       std::max (lane.getHeight() - 3.0f, 0.0f));
    // A clip still being recorded is red and takes its track's colour afterwards.
    const auto colour = state.clipRecording ? AbletonColours::recordRed : trackColour (state.clipLane);
    g.setColour (colour);
    g.fillRect (body);
    g.setColour (colour.darker (0.15f));
    g.fillRect (body.withHeight (10.0f));

    const juce::Colour ink (0xff111111);
    g.setColour (ink);
    g.setFont (sceneFont (7.5f, false));
    g.drawText (trackName (state.clipLane),
                juce::Rectangle<float> (x0 + 3.0f, body.getY(), std::max (body.getWidth() - 6.0f, 0.0f), 10.0f),
                juce::Justification::centredLeft, true);

    // The content starts 3 px below the 10 px name strip and stops 2 px above the clip's bottom,
    // hence 15 px less height. It is given the clip's full beat range even when the rectangle has
    // been cut at an edge.
    paintClipContent (g, { x0, body.getY() + 13.0f, body.getWidth(), std::max (body.getHeight() - 15.0f, 0.0f) }, layout,
                      isMidi(), state.clipStartBeat, state.clipEndBeat, ink);
}
} // namespace AutoDetect
