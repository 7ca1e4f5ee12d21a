// The classic transport bar: loop, stop, play and record buttons, the bar counter and, in
// Pro Tools, the edit-mode block.

#include "ClassicSkin.h"

#include "editor/Fonts.h"
#include "wizard/scenes/primitives/SceneTiming.h"
#include "wizard/scenes/primitives/Shapes.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
juce::Rectangle<float> buttonFace (juce::Rectangle<float> r)
{
    // A slot 16 wide gives a face 14 wide, so neighbouring faces lie 2 units apart although their
    // slots touch.
    return { r.getX() + 1.0f, r.getY() + 0.5f, std::max (r.getWidth() - 2.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f) };
}

juce::Rectangle<float> centredBox (juce::Rectangle<float> r, float w, float h)
{
    // The box keeps its size whatever r measures, so an icon can overhang a slot that was cut
    // short.
    return juce::Rectangle<float> (w, h).withCentre (r.getCentre());
}

/** REAPER's dark text colour would vanish on the counter's dark box: its ruler's light text is
    used there instead. */
juce::Colour counterTextColour (Daw daw, const ClassicPalette& palette)
{
    if (daw == Daw::proTools)
        return juce::Colour (0xFF8FECAA);
    return daw == Daw::reaper ? palette.rulerText : palette.text;
}

juce::String counterText (double playheadBeat)
{
    // The last field is constant text, so the counter changes by whole beats only.
    return juce::String (barOfBeat (playheadBeat)) + "|" + juce::String (beatInBar (playheadBeat)) + "|000";
}

/** One cell of the edit-mode block, lit by amount. */
void paintEditModeCell (juce::Graphics& g, juce::Rectangle<float> cell, const juce::String& label,
                        juce::Colour litColour, float amount)
{
    g.setColour (juce::Colour (0xFF0E2C16).interpolatedWith (litColour, amount));
    g.fillRect (cell);
    // The label turns dark once the cell is more than half lit, to stay readable on the bright
    // fill.
    g.setColour (amount > 0.5f ? juce::Colour (0xFF10251A) : juce::Colour (0xFF8FECAA));
    g.setFont (makeArialFont (5.5f, juce::Font::bold));
    g.drawText (label, cell, juce::Justification::centred, false);
}

/** Loop, stop, play and record: the play button filled while playing, the record button while
    recording, the record dot dimmed otherwise. */
void paintTransportButtons (juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                            const ClassicPalette& palette)
{
    // The layout stores no rectangle for the loop button, so it is derived from the stop button;
    // 16 is the slot width of layoutTransport, which must have run before.
    const auto loop = layout.stopButton.translated (-16.0f, 0.0f);
    g.setColour (palette.button);
    for (const auto& button : { loop, layout.stopButton, layout.playButton, layout.recordButton })
        g.fillRoundedRectangle (buttonFace (button), 2.5f);

    auto iconColour = palette.text.withAlpha (0.85f);
    g.setColour (iconColour);
    g.drawRoundedRectangle (centredBox (loop, 7.0f, 5.0f), 2.0f, 0.9f);
    g.fillRect (centredBox (layout.stopButton, 6.0f, 6.0f));

    // The lit face covers the plain one and the triangle turns dark to stand out on it. The loop
    // and stop icons are already painted, so the changed icon colour does not reach them.
    if (state.playing)
    {
        g.setColour (palette.play);
        g.fillRoundedRectangle (buttonFace (layout.playButton), 2.5f);
        iconColour = juce::Colour (0xFF111111);
    }
    g.setColour (iconColour);
    fillTriangle (g, centredBox (layout.playButton, 6.0f, 7.0f), true);

    auto recordColour = state.recording ? palette.recordLight : palette.recordLight.withAlpha (0.6f);
    if (state.recording)
    {
        // While recording, the full record light moves to the face and the dot becomes white,
        // since a dot in the same colour would disappear.
        g.setColour (recordColour);
        g.fillRoundedRectangle (buttonFace (layout.recordButton), 2.5f);
        recordColour = juce::Colour (0xFFFFFFFF);
    }
    g.setColour (recordColour);
    g.fillEllipse (centredBox (layout.recordButton, 7.0f, 7.0f));
}

/** The bar counter's box right of the record button, with bar, beat and "|000". */
void paintCounter (juce::Graphics& g, const Layout& layout, double playheadBeat, Daw daw, const ClassicPalette& palette)
{
    const auto& t = layout.transport;
    // The box follows the record button, so it moves with the host's button group. Its width is
    // fixed and is not cut at the end of the bar.
    const juce::Rectangle<float> counter { layout.recordButton.getRight() + 8.0f, t.getY() + 3.0f, 78.0f,
                                           std::max (t.getHeight() - 6.0f, 0.0f) };
    g.setColour (daw == Daw::proTools ? juce::Colour (0xFF000000) : palette.backdrop.darker (0.5f));
    g.fillRoundedRectangle (counter, 2.0f);
    g.setColour (counterTextColour (daw, palette));
    g.setFont (makeArialFont (8.5f, juce::Font::bold));
    g.drawText (counterText (playheadBeat), counter, juce::Justification::centred, false);
}
} // namespace

void ClassicSkin::paintEditModeGrid (juce::Graphics& g, juce::Rectangle<float> rect, float gridAmount)
{
    g.setColour (juce::Colour (0xFF000000));
    // The black fill shows between the cells, each of which is a unit smaller than its quarter,
    // and so draws the dividing lines.
    g.fillRect (rect);

    const char* labels[] = { "SHUFFLE", "SPOT", "SLIP", "GRID" };
    // The two amounts add up to 1, so the light fades from one cell to the other: at 0.25, "SLIP"
    // is lit by 0.75 and "GRID" by 0.25. Values are expected from 0 to 1.
    const float amounts[] = { 0.0f, 0.0f, 1.0f - gridAmount, gridAmount };
    const auto halfW = rect.getWidth() / 2.0f;
    const auto halfH = rect.getHeight() / 2.0f;
    for (int j = 0; j < 4; ++j)
    {
        // j % 2 is the column and j / 2 the row, so "SLIP" (2) is at the bottom left and "GRID"
        // (3) at the bottom right. A block 70 wide has cells 34 wide, starting at 0.5 and 35.5.
        const juce::Rectangle<float> cell { rect.getX() + 0.5f + (float) (j % 2) * halfW, rect.getY() + 0.5f + (float) (j / 2) * halfH,
                                            std::max (halfW - 1.0f, 0.0f), std::max (halfH - 1.0f, 0.0f) };
        const auto lit = j == 3 ? juce::Colour (0xFF5BBAF2) : juce::Colour (0xFF8FECAA);
        paintEditModeCell (g, cell, labels[j], lit, amounts[j]);
    }
}

void ClassicSkin::paintTransport (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    const auto& t = layout.transport;
    g.setColour (palette.transportBar);
    g.fillRect (t);

    g.setColour (palette.backdrop.darker (0.3f));
    const auto edge = std::min (t.getHeight(), 1.0f);
    // The line lies on the side facing the arrangement: the top edge of a transport at the bottom,
    // otherwise the bottom edge. The limit above keeps it inside a bar less than 1 unit high.
    g.fillRect (t.getX(), transportAtBottom() ? t.getY() : t.getBottom() - edge, t.getWidth(), edge);

    paintTransportButtons (g, layout, state, palette);
    paintCounter (g, layout, state.playheadBeat, daw, palette);

    // The block ends 76 units from the bar's left edge. A bar 300 wide starts its buttons at 110,
    // so they stay apart. The amount of 1 keeps "GRID" fully lit here.
    if (daw == Daw::proTools)
        paintEditModeGrid (g, { t.getX() + 6.0f, t.getY() + 2.0f, 70.0f, std::max (t.getHeight() - 4.0f, 0.0f) }, 1.0f);
}
} // namespace AutoDetect
