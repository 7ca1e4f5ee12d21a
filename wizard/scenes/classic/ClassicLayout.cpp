// Where the classic look puts the transport buttons and the track headers' arm buttons.

#include "ClassicSkin.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
// The transport painter finds the loop button by shifting the stop button left by a literal 16, so
// that number and this width have to change together.
constexpr float slotWidth = 16.0f;

/** The left edge and width of the transport's button group (loop, stop, play, record). */
std::pair<float, float> buttonGroup (Daw daw, float x0, float innerWidth)
{
    switch (daw)
    {
        case Daw::proTools:
        {
            // The group starts 184 units before the right end, which leaves the left end to the
            // edit-mode block. An inner width of 300 starts it at x0 + 116; one below 184 starts
            // it at x0.
            const auto s = std::min (innerWidth, 184.0f);
            return { x0 + innerWidth - s, std::min (s, 64.0f) };
        }
        case Daw::unknown:
        case Daw::flStudio:
        case Daw::luna:
            // The start is fixed, so a narrow bar shrinks the group instead: an inner width of 150
            // leaves 40 of the 64 units.
            return { x0 + 110.0f, std::min (std::max (innerWidth - 110.0f, 0.0f), 64.0f) };
        case Daw::ableton:
        case Daw::bitwig:
        case Daw::cubase:
        case Daw::reaper:
        case Daw::reason:
        case Daw::studioOne:
            break;
    }
    return { x0 + (innerWidth - 64.0f) / 2.0f, 64.0f };
}
} // namespace

void ClassicSkin::layoutTransport (Layout& layout) const
{
    const auto& t = layout.transport;
    // An empty transport returns early and leaves the button rectangles as they were.
    if (t.getWidth() <= 0.0f || t.getHeight() <= 0.0f)
        return;

    const auto top = t.getY() + 4.0f;
    const auto height = std::max (t.getHeight() - 8.0f, 0.0f);
    const auto group = buttonGroup (daw, t.getX() + 6.0f, std::max (t.getWidth() - 12.0f, 0.0f));
    auto x = group.first;
    auto rest = group.second;

    // Four slots from the left while the group's width lasts; the first, the loop button, is not
    // kept: it is painted left of the stop button.
    auto takeSlot = [&x, &rest, top, height]
    {
        // The last slots shrink first: a group of 40 units gives widths of 16, 16, 8 and 0.
        const auto w = std::min (rest, slotWidth);
        const juce::Rectangle<float> slot { x, top, w, height };
        x += w;
        rest -= w;
        return slot;
    };
    // The result is dropped, but the call moves x on by one slot; without it the stop button would
    // take the loop button's place.
    takeSlot();
    layout.stopButton = takeSlot();
    layout.playButton = takeSlot();
    layout.recordButton = takeSlot();
}

void ClassicSkin::layoutTrackHeaders (Layout& layout) const
{
    for (size_t track = 0; track < 2; ++track)
    {
        const auto& h = layout.headers[track];
        const auto a = std::max (h.getHeight() - 8.0f, 0.0f);
        const auto w = std::max (h.getWidth() - 10.0f, 0.0f);
        auto& control = layout.armButtons[track];
        if (daw == Daw::reaper)
            control = { h.getX() + 5.0f, h.getY() + 4.0f, std::min (w, 12.0f), std::min (a, 12.0f) };
        else if (daw == Daw::proTools)
            control = { h.getX() + 5.0f, h.getY() + 18.0f, std::min (w, 11.0f), std::min (std::max (a - 14.0f, 0.0f), 11.0f) };
        else
        {
            // The 26 units hold "M" and "S" at 12 each, the gap of 1 between them and one more
            // before the arm button.
            const auto afterMuteSolo = std::min (w, 26.0f);
            control = { h.getX() + 5.0f + afterMuteSolo, h.getY() + 4.0f + a - std::min (a, 11.0f),
                        std::min (w - afterMuteSolo, 12.0f), std::min (a, 11.0f) };
        }
    }
}

juce::Rectangle<float> ClassicSkin::reaperRouteButtonBounds (const Layout& layout)
{
    const auto& h = layout.headers[1];
    const auto w = std::max (h.getWidth() - 10.0f, 0.0f);
    // This repeats the order in which paintReaperHeader fills its row from the right: 20 units for
    // "FX", then up to 30 for "ROUTE". A header 150 wide puts the button 95 units from its left
    // edge and makes it 28 wide. A change to either slot width has to be made in both places.
    const auto r = w - std::min (w, 20.0f);
    const auto s = std::min (r, 30.0f);
    return { h.getX() + 5.0f + r - s, h.getY() + 4.0f, std::max (s - 2.0f, 0.0f),
             std::min (std::max (h.getHeight() - 8.0f, 0.0f), 12.0f) };
}
} // namespace AutoDetect
