/*
 * Supplies the default sizes and the shared layout and painting sequence that host skins build on.
 * layoutArrangement divides a rectangle into transport, header column, ruler and lanes, then lets
 * the subclass place its buttons. paintArrangement takes that layout together with a frame's state
 * and calls the painters from back to front. The two must agree on the layout, so a scene computes
 * it once and uses it for both the picture and the pointer.
 */
#include "Skin.h"

#include "wizard/AutoDetectSource.h"
#include "wizard/WizardColours.h"

#include <algorithm>

namespace AutoDetect
{
Skin::Skin (int sourceChoice) : source (sourceChoice)
{
    jassert (sourceChoice == Source::audio || sourceChoice == Source::midi);
}

bool Skin::isMidi() const
{
    return source == Source::midi;
}

juce::String Skin::trackName (int track) const
{
    if (track == 0)
        return "Q-TAVO";
    return isMidi() ? "Inst 2" : "Audio 2";
}

bool Skin::headersOnRight() const { return false; }
float Skin::transportHeight() const { return 22.0f; }
bool Skin::transportAtBottom() const { return false; }
float Skin::headerWidth() const { return 104.0f; }
float Skin::rulerHeight() const { return 13.0f; }
float Skin::laneHeight() const { return 40.0f; }
bool Skin::isMoveClipRoute() const { return isMidi(); }

void Skin::paintLanes (juce::Graphics& g, const Layout& layout) const
{
    // The whole area is filled first, so that space not covered by the two lanes has a colour too.
    g.setColour (laneColour (-1));
    g.fillRect (layout.lanesArea);
    for (int lane = 0; lane < 2; ++lane)
    {
        g.setColour (laneColour (lane));
        g.fillRect (layout.lanes[(size_t) lane]);
    }
    paintGrid (g, layout);
}

void Skin::paintPlayhead (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    if (! state.playheadShown)
        return;
    g.setColour (juce::Colour (0xE6FFFFFF));
    // Centred on the beat and drawn from the ruler's top through the lanes. The x isn't clamped,
    // so the beat must be within the visible range.
    g.fillRect (layout.beatToX (state.playheadBeat) - 0.5f, layout.ruler.getY(), 1.0f,
                layout.lanesArea.getBottom() - layout.ruler.getY());
}

void Skin::paintTrackHighlight (juce::Graphics& g, const Layout& layout, const ArrangementState& state) const
{
    if (state.highlight <= 0.0f)
        return;
    g.setColour (WizardColours::cream.withAlpha (state.highlight * 0.9f));
    const auto& header = layout.headers[0];
    // Inset by 1.5 units, so the 1.6-unit stroke stays within the header.
    g.drawRoundedRectangle (header.getX() + 1.5f, header.getY() + 1.5f, std::max (header.getWidth() - 3.0f, 0.0f),
                            std::max (header.getHeight() - 3.0f, 0.0f), 3.0f, 1.6f);
}

Layout Skin::layoutArrangement (juce::Rectangle<float> r, bool withTransport) const
{
    Layout layout;
    layout.area = r;
    auto x = r.getX();
    auto y = r.getY();
    auto w = r.getWidth();
    auto h = r.getHeight();

    if (withTransport)
    {
        // Each size is limited to the space left, so a small area gives shrunken or empty boxes
        // rather than negative ones.
        const auto t = std::min (h, transportHeight());
        if (transportAtBottom())
            layout.transport = { x, y + h - t, w, t };
        else
        {
            layout.transport = { x, y, w, t };
            y += t;
        }
        h -= t;
    }

    // From here x and w describe the lanes' column alone. With a width of 400 and headers of 104,
    // the lanes get 296, starting at 104 with headers on the left or at 0 with headers on the
    // right, where the header column starts at 296.
    const auto c = std::min (w, headerWidth());
    auto columnX = x;
    if (headersOnRight())
        columnX = x + w - c;
    else
        x += c;
    w -= c;

    const auto r1 = std::min (h, rulerHeight());
    layout.ruler = { x, y, w, r1 };
    layout.lanesArea = { x, y + r1, w, h - r1 };

    const auto r2 = std::min (h, rulerHeight());
    layout.headers[0] = { columnX, y + r2, c, std::min (h - r2, laneHeight()) };
    layout.headers[1] = { columnX, layout.headers[0].getBottom(), c,
                          std::min (h - r2 - layout.headers[0].getHeight(), laneHeight()) };

    // Lane 0 takes its height first and lane 1 gets what remains: 80 units under the transport,
    // less a 13-unit ruler, give 40 and 27. The headers use the same sums, so each one lines up
    // with its lane.
    layout.lanes[0] = { x, y + r1, w, std::min (h - r1, laneHeight()) };
    layout.lanes[1] = { x, layout.lanes[0].getBottom(), w,
                        std::min (h - r1 - layout.lanes[0].getHeight(), laneHeight()) };

    // These hooks run last because they place buttons inside rectangles that must already be set.
    // layoutTransport is called even without a transport, when that rectangle is empty.
    layoutTransport (layout);
    layoutTrackHeaders (layout);
    return layout;
}

void Skin::paintArrangement (juce::Graphics& g, const Layout& layout, const ArrangementState& state,
                             const SceneAssets& assets) const
{
    g.setColour (backgroundColour());
    g.fillRect (layout.area);
    // Order matters: clips cover the grid, the highlight goes over the header it outlines, and the
    // playhead crosses the clips.
    paintLanes (g, layout);
    paintRuler (g, layout);
    paintClips (g, layout, state);
    paintTrackHeader (g, layout, state, 0, assets);
    paintTrackHeader (g, layout, state, 1, assets);
    paintTrackHighlight (g, layout, state);
    paintPlayhead (g, layout, state);
    if (layout.transport.getWidth() > 0.0f && layout.transport.getHeight() > 0.0f)
        paintTransport (g, layout, state);
}
} // namespace AutoDetect
