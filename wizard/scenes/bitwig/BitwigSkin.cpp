/*
 * Lays out and paints an arrangement view in the look of Bitwig Studio. The layout methods write
 * the button rectangles into a Layout, and the paint methods read them back, so a Layout has to be
 * filled before it is painted. What moves or changes arrives in an ArrangementState; the skin
 * keeps nothing between calls. Ruler, clips and playhead turn beats into x through the same
 * Layout, which keeps them aligned. Rows are shared out with RemainingSpace, so that pieces shrink
 * when room runs short, and several widths are repeated between layout and painting and must
 * agree.
 */
#include "BitwigSkin.h"
#include "BitwigColours.h"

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
const juce::Colour iconWhite { 0xffeeeeee };

// The fill is inset by half a pixel on all sides while the word is centred in the full box. The
// clamps matter because paintTransport may pass a width squeezed to nothing.
void paintPill (juce::Graphics& g, const juce::String& word, float x, float y, float width, float height)
{
    g.setColour (BitwigColours::button);
    g.fillRoundedRectangle (x + 0.5f, y + 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), 2.0f);
    g.setColour (juce::Colour (0xffe6e6e6));
    g.setFont (sceneFont (6.5f, true));
    g.drawText (word, juce::Rectangle<float> (x, y, width, height), juce::Justification::centred, false);
}

// Buttons are laid out without gaps; the half pixel left free at either side shows as a 1-px line
// between neighbours.
void paintButtonBackground (juce::Graphics& g, juce::Rectangle<float> button, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (button.getX() + 0.5f, button.getY(), std::max (button.getWidth() - 1.0f, 0.0f), button.getHeight());
}

void paintHeaderButton (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, 2.5f);
    g.setColour (BitwigColours::outline);
    g.drawRoundedRectangle (r, 2.5f, 0.6f);
}

void paintLetterButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& letter)
{
    paintHeaderButton (g, r, BitwigColours::button);
    g.setColour (juce::Colour (0xffefefef));
    g.setFont (sceneFont (7.5f, true));
    g.drawText (letter, r, juce::Justification::centred, false);
}

// Also used by the fit test in paintTrackHeader, so the icon and the room asked for it change
// together.
constexpr float zigzagSwing = 3.0f;

/** The audio track's waveform icon: a zigzag of six strokes from x, swinging 3 above and below
    centreY. */
void strokeZigzag (juce::Graphics& g, float x, float centreY)
{
    // Starts on the centre line; odd points lie below it and even ones above, as y grows
    // downwards. The icon is 9 px wide and so stays within the 10 px that the fader row reserves
    // for it.
    juce::Path zigzag;
    zigzag.startNewSubPath (x, centreY);
    for (int i = 1; i <= 6; ++i)
        zigzag.lineTo (x + 1.5f * (float) i, centreY + ((i % 2) != 0 ? zigzagSwing : -zigzagSwing));
    g.strokePath (zigzag, juce::PathStrokeType (0.8f));
}

// The level is fixed at 78 % of the width. In a 116-px header the fader is 75 px wide and the
// level 58.5: the fill runs from 1 to 57.5 and the bright mark starts right at its end.
void paintFader (juce::Graphics& g, float x, float y, float width, float height)
{
    const auto level = 0.78f * width;
    const auto inner = std::max (height - 2.0f, 0.0f);
    g.setColour (BitwigColours::display);
    g.fillRoundedRectangle (x, y, width, height, 2.0f);
    g.setColour (juce::Colour (0xff67411f));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, std::max (level - 2.0f, 0.0f), inner, 1.5f);
    g.setColour (BitwigColours::accent);
    g.fillRect (x + level - 1.0f, y + 1.0f, 1.2f, inner);
}
} // namespace

// The last two fields are constant, so a fraction of a beat never shows in them.
juce::String bitwigPositionText (double beat)
{
    return juce::String (barOfBeat (beat)) + "." + juce::String (beatInBar (beat)) + ".1.00";
}

float BitwigSkin::transportHeight() const { return 22.0f; }
float BitwigSkin::headerWidth() const { return 116.0f; }
juce::Colour BitwigSkin::backgroundColour() const { return juce::Colour (0xff2e2e2e); }

// Any negative index gets the darker grey; the lanes themselves share one colour.
juce::Colour BitwigSkin::laneColour (int lane) const
{
    return juce::Colour (lane < 0 ? 0xff797979 : 0xff979797);
}

juce::Colour BitwigSkin::headerStripColour (int track)
{
    return juce::Colour (track == 0 ? 0xfffc5b24 : 0xffd79e33);
}

juce::Colour BitwigSkin::clipColour (bool recording)
{
    return juce::Colour (recording ? 0xffba9127 : 0xffae9051);
}

// Takes the name from track 1 whatever lane the clip lies in, so a clip moved to the other track
// keeps its label.
juce::String BitwigSkin::clipLabel() const
{
    return trackName (1) + " #1";
}

// Repeats the measures of paintTransport: the 56 px are its two 26-px pills and the 4 px between
// them. With enough width the buttons start 61, 79 and 97 px from the transport's left edge. An
// empty transport returns early and leaves the button rectangles as they were.
void BitwigSkin::layoutTransport (Layout& layout) const
{
    const auto t = layout.transport;
    if (t.getWidth() <= 0.0f || t.getHeight() <= 0.0f)
        return;

    // The "FILE" and "PLAY" pills keep their room at the left; the buttons follow without gaps.
    RemainingSpace row (t.getWidth() - 10.0f);
    auto x = t.getX() + 5.0f + row.take (56.0f);
    const auto y = t.getY() + 3.0f;
    const auto height = std::max (t.getHeight() - 6.0f, 0.0f);
    for (auto* button : { &layout.playButton, &layout.stopButton, &layout.recordButton })
    {
        const auto width = row.take (18.0f);
        *button = { x, y, width, height };
        x += width;
    }
}

// Must mirror the first row of paintTrackHeader, which draws "M" and "S" itself but takes the arm
// button from here. The 8 px are the 4-px colour strip and a 4-px margin. In a 116-px header 104
// px remain; less 28 that is 76, so the arm button spans 71 to 84, followed by "S" at 85 and "M"
// at 99.
void BitwigSkin::layoutTrackHeaders (Layout& layout) const
{
    for (int track = 0; track < 2; ++track)
    {
        const auto h = layout.headers[track];
        // The arm button's slot lies left of the "M" and "S" buttons and their gaps (28 px).
        RemainingSpace row (std::max (h.getWidth() - 4.0f, 0.0f) - 8.0f);
        row.take (28.0f);
        const auto width = std::min (row.remaining(), 13.0f);
        layout.armButtons[track] = { h.getX() + 8.0f + row.remaining() - width, h.getY() + 3.0f, width,
                                     std::min (std::max (h.getHeight() - 6.0f, 0.0f), 13.0f) };
    }
}

void BitwigSkin::paintTransport (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    const auto t = layout.transport;
    g.setColour (juce::Colour (0xff535353));
    g.fillRect (t);

    const auto x0 = t.getX() + 5.0f;
    const auto y0 = t.getY() + 3.0f;
    const auto w = std::max (t.getWidth() - 10.0f, 0.0f);
    const auto h = std::max (t.getHeight() - 6.0f, 0.0f);

    RemainingSpace fromLeft (w);
    const auto fileWidth = fromLeft.take (26.0f);
    paintPill (g, "FILE", x0, y0, fileWidth, h);
    const auto playX = x0 + fileWidth + fromLeft.take (4.0f);
    const auto playWidth = fromLeft.take (26.0f);
    paintPill (g, "PLAY", playX, y0, playWidth, h);

    // Play and record light up independently, so both can be lit at once; the stop button keeps
    // its colour in either state.
    paintButtonBackground (g, layout.playButton, state.playing ? BitwigColours::accent : BitwigColours::button);
    paintButtonBackground (g, layout.stopButton, BitwigColours::button);
    paintButtonBackground (g, layout.recordButton, state.recording ? juce::Colour (0xfffc0000) : BitwigColours::button);

    // A button squeezed to nothing shows no icon either.
    if (! layout.playButton.isEmpty())
    {
        g.setColour (state.playing ? juce::Colour (0xff111111) : iconWhite);
        fillTriangle (g, layout.playButton.withSizeKeepingCentre (7.0f, 8.0f), true);
    }
    if (! layout.stopButton.isEmpty())
    {
        g.setColour (iconWhite);
        g.fillRect (layout.stopButton.withSizeKeepingCentre (6.5f, 6.5f));
    }
    if (! layout.recordButton.isEmpty())
    {
        g.setColour (state.recording ? juce::Colour (0xff111111) : iconWhite);
        g.fillEllipse (layout.recordButton.withSizeKeepingCentre (7.5f, 7.5f));
    }

    // The display keeps the buttons' 54 px and a gap after the "PLAY" pill.
    const auto displayX = playX + playWidth + fromLeft.take (58.0f);
    // The width is read before anything is taken, so the dark background covers the whole display.
    // Tempo and position then use 44 + 56 of its 132 px, and the rest stays blank.
    RemainingSpace display (fromLeft.take (132.0f));
    const auto displayWidth = display.remaining();
    g.setColour (BitwigColours::display);
    g.fillRect (displayX, y0, displayWidth, h);
    g.setColour (juce::Colour (0xff46b9fa));
    g.setFont (sceneFont (8.5f, false));
    const auto tempoWidth = display.take (44.0f);
    g.drawText ("120.00", juce::Rectangle<float> (displayX, y0, tempoWidth, h), juce::Justification::centred, false);
    g.drawText (bitwigPositionText (state.playheadBeat), juce::Rectangle<float> (displayX + tempoWidth, y0, display.take (56.0f), h),
                juce::Justification::centred, false);

    // Measured from the right edge, independently of the left group. The left group needs 56 + 58
    // + 132 = 246 px and these pills 55, so with the 10 px of margins they stand clear of the
    // display from a transport width of 311 px.
    RemainingSpace fromRight (w);
    const auto editWidth = fromRight.take (26.0f);
    paintPill (g, "EDIT", x0 + w - editWidth, y0, editWidth, h);
    const auto gap = fromRight.take (3.0f);
    const auto addWidth = fromRight.take (26.0f);
    paintPill (g, "ADD", x0 + w - editWidth - gap - addWidth, y0, addWidth, h);
}

// Marks three bars of four beats: i = 1 stands at beat 4 and reads "2".
void BitwigSkin::paintRuler (juce::Graphics& g, const Layout& layout) const
{
    const auto ruler = layout.ruler;
    g.setColour (juce::Colour (0xff323232));
    g.fillRect (ruler);
    g.setFont (sceneFont (8.0f, false));
    for (int i = 0; i < 3; ++i)
    {
        const auto x = layout.beatToX (4.0 * i);
        g.setColour (juce::Colour (0xffbdbdbd));
        g.fillRect (x, ruler.getY() + 2.0f, 1.0f, std::max (ruler.getHeight() - 2.0f, 0.0f));
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (x + 3.0f, ruler.getY(), 20.0f, ruler.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

void BitwigSkin::paintGrid (juce::Graphics& g, const Layout& layout) const
{
    paintBeatGrid (g, layout, juce::Colour (0xff7a7a7a), juce::Colour (0xff8c8c8c), juce::Colour (0xff6e6e6e));
}

// Paints two rows inside the header and leaves half a pixel free above and below, which shows as a
// line between stacked headers. A selected track gets a light body, so its name and icons switch
// to dark colours.
void BitwigSkin::paintTrackHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                                   const SceneAssets&) const
{
    const auto header = layout.headers[track];
    const auto selected = state.selectedTrack == track;
    const auto hx = header.getX();
    const auto hw = std::max (header.getWidth(), 0.0f);
    const auto bodyHeight = std::max (header.getHeight() - 1.0f, 0.0f);

    g.setColour (juce::Colour (selected ? 0xff9d9d9d : 0xff535353));
    g.fillRect (hx, header.getY() + 0.5f, hw, bodyHeight);
    const auto strip = std::min (hw, 4.0f);
    g.setColour (headerStripColour (track));
    g.fillRect (hx, header.getY() + 0.5f, strip, bodyHeight);

    // First row, from the right end: "M", a gap, "S", a gap, the arm button's slot, the name.
    const auto y1 = header.getY() + 3.5f;
    RemainingSpace column (bodyHeight - 6.0f);
    const auto rowHeight = column.take (13.0f);
    const auto left = hx + strip + 4.0f;
    const auto contentWidth = std::max (hw - strip - 8.0f, 0.0f);
    // Filled from the right: after a take, left + row.remaining() is the left edge of the piece
    // just taken. What is left after the last take is the name's width, 63 px in a 116-px header.
    RemainingSpace row (contentWidth);
    const auto muteWidth = row.take (13.0f);
    paintLetterButton (g, { left + row.remaining(), y1, muteWidth, rowHeight }, "M");
    row.take (1.0f);
    const auto soloWidth = row.take (13.0f);
    paintLetterButton (g, { left + row.remaining(), y1, soloWidth, rowHeight }, "S");
    row.take (1.0f);
    // Only reserves the slot, so the name stops before it; the button itself is painted from the
    // rectangle that layoutTrackHeaders stored.
    row.take (13.0f);

    const auto arm = state.armLevel[track];
    const auto armButton = layout.armButtons[track];
    // The level blends the fill from grey to red, so arming can fade in. The dot can't blend along
    // and flips to dark once the level passes a half.
    paintHeaderButton (g, armButton, BitwigColours::button.interpolatedWith (juce::Colour (0xfff61f1c), arm));
    g.setColour (juce::Colour (arm > 0.5f ? 0xff141414 : 0xffe8e8e8));
    g.fillEllipse (armButton.withSizeKeepingCentre (5.5f, 5.5f));

    g.setColour (juce::Colour (selected ? 0xff1c1c1c : 0xfff0f0f0));
    g.setFont (sceneFont (8.5f, false));
    g.drawText (trackName (track), juce::Rectangle<float> (left, y1, row.remaining(), rowHeight), juce::Justification::centredLeft, true);

    // Second row: the track's kind and its level fader, 16 px free at the right. A header too low
    // for the row (the route picture's 24-px tracks) gives it no height: the waveform, centred on
    // the row, still shows wherever it fits between the first row and the header's bottom.
    const auto y2 = y1 + rowHeight + column.take (4.0f);
    // In a 24-px header the body is 23 px and the column 17: the row takes 13, the gap 4, and
    // nothing is left, so q is 0. The centre line then lies 20.5 px down and the zigzag reaches
    // from 17.5 to 23.5, between the first row's end at 16.5 and the body's bottom at 23.5, and is
    // still drawn.
    const auto q = column.take (8.0f);
    g.setColour (selected ? juce::Colour (0xff2a2a2a) : BitwigColours::icon);
    const auto waveform = track == 1 && ! isMidi();
    const auto centreY = y2 + q / 2.0f;
    if (waveform && centreY - zigzagSwing >= y1 + rowHeight && centreY + zigzagSwing <= header.getY() + 0.5f + bodyHeight)
        strokeZigzag (g, left, centreY);
    // Has to come after the waveform, which may show without a row height; the bars and the fader
    // need one.
    if (q <= 0.0f)
        return;
    if (! waveform)
        for (int i = 0; i < 3; ++i)
            g.fillRect (left + 3.0f * (float) i, y2, 2.0f, q);

    // Counts the content width afresh, since the first row's counter is used up from the other
    // end: 10 px for the icon and 3 for the gap.
    RemainingSpace faderRow (contentWidth);
    const auto faderX = left + faderRow.take (10.0f) + faderRow.take (3.0f);
    paintFader (g, faderX, y2, std::max (faderRow.remaining() - 16.0f, 0.0f), q);
}

// Draws nothing for a hidden clip or one whose end isn't after its start. state.clipLane is used
// as an index unchecked, so it has to name an existing lane.
void BitwigSkin::paintClips (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    if (! state.clipShown || ! (state.clipStartBeat < state.clipEndBeat))
        return;

    const auto lane = layout.lanes[state.clipLane];
    // The body is cut to the lanes area, and a clip wholly outside it ends up with zero width.
    // clipOffsetY shifts the body together with its label and content, since both are placed from
    // the body's y.
    const auto x0 = std::max (layout.lanesArea.getX(), layout.beatToX (state.clipStartBeat));
    const auto x1 = std::min (layout.lanesArea.getRight(), layout.beatToX (state.clipEndBeat));
    const juce::Rectangle<float> body (x0, lane.getY() + 1.0f + state.clipOffsetY, std::max (x1 - x0, 0.0f),
                                       std::max (lane.getHeight() - 3.0f, 0.0f));
    const auto colour = clipColour (state.clipRecording);
    g.setColour (colour);
    g.fillRect (body);

    g.setColour (juce::Colour (0x99000000));
    g.setFont (sceneFont (7.5f, false));
    g.drawText (clipLabel(), juce::Rectangle<float> (x0 + 3.0f, body.getY(), std::max (body.getWidth() - 6.0f, 0.0f), 10.0f),
                juce::Justification::centredLeft, true);

    // The content starts 2 px below the 10-px label and ends 2 px above the body's bottom: a 24-px
    // lane gives a body of 21 px and 7 px of content. The beats passed on are the clip's own, not
    // the range cut to the lanes area.
    paintClipContent (g, { x0, body.getY() + 12.0f, body.getWidth(), std::max (body.getHeight() - 14.0f, 0.0f) }, layout,
                      isMidi(), state.clipStartBeat, state.clipEndBeat, colour.darker (0.75f));
}

// The line covers the lanes, while the ruler gets a triangle pointing right. It reaches from 3 px
// before the line to 3.5 px after it, so it sits around the beat and doesn't start there.
void BitwigSkin::paintPlayhead (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    if (! state.playheadShown)
        return;

    const auto x = layout.beatToX (state.playheadBeat);
    const auto ruler = layout.ruler;
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (x - 0.5f, layout.lanesArea.getY(), 1.0f, layout.lanesArea.getHeight());

    juce::Path marker;
    marker.addTriangle (x - 3.0f, ruler.getY() + 2.0f, x - 3.0f, ruler.getBottom() - 1.0f, x + 3.5f,
                        ruler.getY() + ruler.getHeight() / 2.0f + 0.5f);
    g.setColour (juce::Colour (0xff2b93ce));
    g.fillPath (marker);
}
} // namespace AutoDetect
