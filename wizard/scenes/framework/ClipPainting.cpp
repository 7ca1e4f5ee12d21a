/*
 * Draws the recorded clip and the events inside it, placing everything through the layout's
 * beatToX so that it lines up with the grid and the playhead. paintClip cuts the body to the
 * visible lanes, lays the name strip over it and hands the rest of the height to paintClipContent.
 * That function works out the event beats and draws each one with fillNoteBar or strokeBlip.
 * Nothing is kept between calls, so a clip that grows from frame to frame gains its events as its
 * end passes them.
 */
#include "ClipPainting.h"

#include "editor/Fonts.h"

#include <algorithm>
#include <cmath>

namespace AutoDetect
{
namespace
{
constexpr double firstRecordedBeat = 4.0; // the bar line after the count-in bar
constexpr double eventLateness = 0.12;
constexpr float nameStripHeight = 10.0f;

// A bar 0.4 beat long, cut at the clip's end but at least 2 units wide so that it stays visible.
// The downbeat sits higher, centred at 30% of the content height instead of 62%.
void fillNoteBar (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout, double m, double end,
                  bool downbeat)
{
    const auto x = layout.beatToX (m);
    const auto top = content.getY() + content.getHeight() * (downbeat ? 0.3f : 0.62f) - 1.5f;
    g.fillRect (x, top, std::max (layout.beatToX (std::min (end, m + 0.4)) - x, 2.0f), 3.0f);
}

void strokeBlip (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout, double m, double end,
                 bool downbeat)
{
    const auto x = layout.beatToX (m);
    const auto cy = content.getCentreY();
    const auto a = content.getHeight() * (downbeat ? 0.46f : 0.3f);
    const auto length = std::max (layout.beatToX (std::min (end, m + 0.45)) - x, 5.0f);

    juce::Path blip;
    blip.startNewSubPath (x, cy);
    // Fifteen points swing to alternate sides of the centre line while the swing decays from a to
    // about 2% of it (e to the power -4).
    for (int j = 0; j <= 14; ++j)
    {
        const auto offset = a * std::exp (-4.0f * (float) j / 14.0f);
        blip.lineTo (x + length * (float) j / 14.0f, cy + (j % 2 == 1 ? offset : -offset));
    }
    g.strokePath (blip, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

void paintClip (const Skin& skin, juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                juce::Colour normalColour, juce::Colour recordColour, juce::Colour contentColour,
                juce::Colour nameColour, float cornerRadius, bool darkerStrip, const juce::String& name)
{
    // Written as a negated less-than so that a NaN beat is rejected along with an empty or
    // reversed range.
    if (! state.clipShown || ! (state.clipStartBeat < state.clipEndBeat))
        return;
    jassert (state.clipLane == 0 || state.clipLane == 1);

    const auto colour = state.clipRecording ? recordColour : normalColour;
    // Both ends are cut to the lanes area, so a clip that starts or ends out of view doesn't run
    // over the headers.
    const auto left = std::max (layout.lanesArea.getX(), layout.beatToX (state.clipStartBeat));
    const auto width = std::min (layout.lanesArea.getRight(), layout.beatToX (state.clipEndBeat)) - left;
    if (width <= 0.0f) // entirely outside the visible beats
        return;
    const auto& lane = layout.lanes[(size_t) state.clipLane];
    const auto top = lane.getY() + 1.5f + state.clipOffsetY;
    const auto height = std::max (lane.getHeight() - 3.0f, 0.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (left, top, width, height, cornerRadius);

    g.setColour (darkerStrip ? colour.darker (0.15f) : colour.brighter (0.1f));
    g.fillRoundedRectangle (left, top, width, nameStripHeight, cornerRadius);
    // Squares off the strip's lower corners, so that only its top follows the body's rounding.
    g.fillRect (left, top + cornerRadius, width, std::max (nameStripHeight - cornerRadius, 0.0f));

    g.setColour (nameColour);
    g.setFont (makeArialFont (7.5f));
    g.drawText (name, juce::Rectangle<float> (left + 3.0f, top, std::max (width - 6.0f, 0.0f), nameStripHeight),
                juce::Justification::centredLeft, true);

    // Content starts 13 units down and ends 2 above the clip's bottom: a 40-unit lane gives a
    // 37-unit clip and 22 units of content.
    paintClipContent (g, { left, top + 13.0f, width, std::max (std::max (height - 11.0f, 0.0f) - 4.0f, 0.0f) },
                      layout, skin.isMidi(), state.clipStartBeat, state.clipEndBeat, contentColour);
}

void paintClipContent (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout, bool midi,
                       double startBeat, double endBeat, juce::Colour colour)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Needed because the minimum event widths can reach past the clip's end.
    g.reduceClipRegion (content.toNearestInt());
    g.setColour (colour);

    // For beats 0 to 8.3 this tries 4 to 9 and draws events at 4.12, 5.12, 6.12, 7.12 and 8.12;
    // 9.12 is past the end and skipped.
    const auto first = std::max ((int) std::floor (startBeat), (int) firstRecordedBeat);
    const auto last = (int) std::ceil (endBeat);
    for (auto i = first; i <= last; ++i)
    {
        const auto m = i + eventLateness;
        if (m < startBeat || m > endBeat)
            continue;
        const auto downbeat = i % 4 == 0;
        if (midi)
            fillNoteBar (g, content, layout, m, endBeat, downbeat);
        else
            strokeBlip (g, content, layout, m, endBeat, downbeat);
    }
}

void paintMidiNotes (juce::Graphics& g, juce::Rectangle<float> content, const Layout& layout,
                     double startBeat, double endBeat, juce::Colour colour)
{
    paintClipContent (g, content, layout, true, startBeat, endBeat, colour);
}
} // namespace AutoDetect
