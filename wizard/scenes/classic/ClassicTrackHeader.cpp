// The classic track headers: REAPER's row of buttons, Pro Tools' name box and record column, and
// the common form with the name, "M", "S" and the arm button.

#include "ClassicSkin.h"

#include "editor/Artwork.h"
#include "editor/Fonts.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
/** The measures shared by every header form. */
struct HeaderGeometry
{
    juce::Rectangle<float> header;
    float usableHeight; // H: the header less its 1-unit trim
    float rowTop;       // t
    float available;    // A
    float rowHeight;    // r
    float innerWidth;   // W
    float left;         // l

    // Members are initialised in the order of their declaration, and available needs usableHeight
    // just as rowHeight needs available, so the fields must keep their order. A header 108 wide
    // and 48 high gives usableHeight 47, available 39, rowHeight 12 and innerWidth 98. The clamps
    // at zero keep a tiny header from producing negative sizes.
    explicit HeaderGeometry (juce::Rectangle<float> h)
        : header (h),
          usableHeight (std::max (h.getHeight() - 1.0f, 0.0f)),
          rowTop (h.getY() + 4.5f),
          available (std::max (usableHeight - 8.0f, 0.0f)),
          rowHeight (std::min (available, 12.0f)),
          innerWidth (std::max (h.getWidth() - 10.0f, 0.0f)),
          left (h.getX() + 5.0f)
    {
    }
};

// Compared with usableHeight, which is one less than the header's height: a header 31 high still
// gets the full form, while one 24 high gives 23 and is compact.
constexpr float compactBelow = 30.0f;

void drawBoxedName (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& name, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (makeArialFont (7.5f));
    // The last argument allows an ellipsis, so a long name is shortened inside its box.
    g.drawText (name, box.reduced (3.0f, 0.0f), juce::Justification::centredLeft, true);
}

/** The full-height form's bottom row: "M", "S" and the record-arm button, lit by arm. */
void paintDefaultBottomRow (juce::Graphics& g, const ClassicPalette& palette, const HeaderGeometry& geo, float rowHeight,
                            juce::Rectangle<float> control, float arm)
{
    const auto w = geo.innerWidth;
    const auto l = geo.left;
    // The row is placed up from the bottom of the available height, so a taller header widens the
    // space under the name and not the row.
    const auto rowTop = geo.rowTop + geo.available - rowHeight;
    const auto muteW = std::min (w, 12.0f);
    // The gap opens only with what "M" leaves over. At a width of 12.4 it is 0.4 and "S" gets
    // nothing, so soloW cannot fall below zero.
    const auto gap = std::clamp (w - 12.0f, 0.0f, 1.0f);
    const auto soloW = std::min (w - muteW - gap, 12.0f);
    ClassicSkin::paintLabelledButton (g, { l, rowTop, muteW, rowHeight }, palette.button, palette.text, "M");
    ClassicSkin::paintLabelledButton (g, { l + muteW + gap, rowTop, soloW, rowHeight }, palette.button, palette.text, "S");

    g.setColour (palette.button.interpolatedWith (palette.recordLight, arm));
    g.fillRoundedRectangle (control, 2.0f);
    // The dot changes colour halfway through the fade to stay visible: record-light on the grey
    // button before, white on the lit one after.
    g.setColour (arm > 0.5f ? juce::Colour (0xFFFFFFFF) : palette.recordLight);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (control.getCentre()));
}
} // namespace

void ClassicSkin::paintLabelledButton (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour fill,
                                       juce::Colour textColour, const juce::String& label)
{
    g.setColour (fill);
    g.fillRoundedRectangle (rect, 2.0f);
    g.setColour (textColour);
    g.setFont (makeArialFont (6.5f, juce::Font::bold));
    // Unlike the names, these labels get no ellipsis when the button is too narrow.
    g.drawText (label, rect, juce::Justification::centred, false);
}

void ClassicSkin::paintTrackHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                                    const SceneAssets& assets) const
{
    const auto& h = layout.headers[(size_t) track];
    const auto selected = track == state.selectedTrack;
    g.setColour (selected ? palette.headerSelected : palette.header);
    // Half a unit stays unpainted at the top and at the bottom, so two headers that touch show a
    // line of 1 unit between them. The background has to come first because the three forms below
    // paint over it.
    g.fillRect (h.getX(), h.getY() + 0.5f, h.getWidth(), std::max (h.getHeight() - 1.0f, 0.0f));

    if (daw == Daw::reaper)
        paintReaperHeader (g, layout, state, track);
    else if (daw == Daw::proTools)
        paintProToolsHeader (g, layout, state, track);
    else
        paintDefaultHeader (g, layout, state, track, assets);
}

void ClassicSkin::paintReaperHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track) const
{
    const HeaderGeometry geo (layout.headers[(size_t) track]);
    const auto& control = layout.armButtons[(size_t) track];
    const auto arm = state.armLevel[(size_t) track];
    g.setColour (juce::Colour (0xFF5D6363));
    g.fillEllipse (control);
    // The light stays visible when disarmed: its alpha runs from 0.45 at level 0 through 0.725 at
    // 0.5 to 1 at level 1. The limit keeps a level outside that range from giving an invalid
    // alpha.
    g.setColour (palette.recordLight.withAlpha (juce::jlimit (0.0f, 1.0f, arm * 0.55f + 0.45f)));
    g.fillEllipse (control.reduced (2.5f));

    // The row is filled from its right end: "FX", "ROUTE", "S", "M", and the name takes the rest.
    const auto n = geo.left + std::min (geo.innerWidth, 15.0f);
    // The first 15 units belong to the arm button, which is 12 wide, and a gap of 3.
    auto rest = geo.innerWidth - std::min (geo.innerWidth, 15.0f);
    // Returns the left edge and width of the next slot and shortens the rest. With a header 150
    // wide the rest starts at 125, and the slots begin at 105, 75, 64 and 53 units from n. When
    // space runs out, the later calls get empty slots.
    auto takeFromRight = [&rest, n] (float slotMax)
    {
        const auto slot = std::min (rest, slotMax);
        rest -= slot;
        return std::pair { n + rest, slot };
    };
    const auto t = geo.rowTop;
    const auto r = geo.rowHeight;
    // The order of these four calls is the order of the buttons from right to left, so it can't be
    // changed freely.
    const auto [fxX, fxW] = takeFromRight (20.0f);
    // reaperRouteButtonBounds works out this slot again for the route picture's pointer and must
    // agree with it.
    const auto [routeX, routeSlot] = takeFromRight (30.0f);
    const auto [soloX, soloSlot] = takeFromRight (11.0f);
    const auto [muteX, muteSlot] = takeFromRight (11.0f);
    // The name box gets what the buttons leave, less a gap of 3: 50 units in a header 150 wide.
    const juce::Rectangle<float> nameBox { n, t, std::max (rest - 3.0f, 0.0f), r };

    g.setColour (juce::Colour (0xFF262626));
    g.fillRoundedRectangle (nameBox, 2.0f);
    drawBoxedName (g, nameBox, trackName (track), juce::Colour (0xFFD8D8D8));

    const juce::Colour label (0xFFE8E8E8);
    const juce::Rectangle<float> route { routeX, t, std::max (routeSlot - 2.0f, 0.0f), r };
    paintLabelledButton (g, { muteX, t, std::max (muteSlot - 1.0f, 0.0f), r }, palette.button, label, "M");
    paintLabelledButton (g, { soloX, t, std::max (soloSlot - 1.0f, 0.0f), r }, palette.button, label, "S");
    paintLabelledButton (g, route, palette.button, label, "ROUTE");
    paintLabelledButton (g, { fxX, t, fxW, r }, palette.button, label, "FX");

    g.setColour (palette.accent);
    // The accent line runs along the button's bottom edge, 2 units in from either side, and is
    // painted after the button so that the fill doesn't cover it.
    g.fillRect (route.getX() + 2.0f, t + r - 1.5f, std::max (route.getWidth() - 4.0f, 0.0f), 1.5f);

    g.setColour (juce::Colour (0xFF222222));
    g.setFont (makeArialFont (7.0f));
    g.drawText (juce::String (track + 1), juce::Rectangle<float> (geo.header.getX(), geo.header.getY() + 18.5f, 12.0f, 10.0f),
                juce::Justification::centred, false);
}

void ClassicSkin::paintProToolsHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track) const
{
    const HeaderGeometry geo (layout.headers[(size_t) track]);
    // The box stops 10 units short of the inner width.
    const juce::Rectangle<float> nameBox { geo.left, geo.rowTop, std::max (geo.innerWidth - 10.0f, 0.0f), geo.rowHeight };
    g.setColour (juce::Colour (0xFF1C1C1C));
    g.fillRoundedRectangle (nameBox, 2.0f);
    if (track == state.selectedTrack)
    {
        g.setColour (palette.accent);
        g.drawRoundedRectangle (nameBox, 2.0f, 0.8f);
    }
    drawBoxedName (g, nameBox, trackName (track), juce::Colour (0xFFE6E6E6));

    // A compact header ends with the name box. The layout still holds an arm rectangle for it, but
    // nothing is painted there.
    if (geo.usableHeight < compactBelow)
        return;

    const auto& control = layout.armButtons[(size_t) track];
    const auto arm = state.armLevel[(size_t) track];
    g.setColour (juce::Colour (0xFF4A4A4A).interpolatedWith (palette.recordLight, arm));
    g.fillEllipse (control);
    g.setColour (arm > 0.5f ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFFD3CECD));
    g.fillEllipse (control.reduced (3.0f));

    // What is left under the name box is shared out in order: a gap of up to 2, then a row of up
    // to 11. A header 48 high leaves 27, so both get their full size.
    const auto below = geo.available - geo.rowHeight;
    const auto rowTop = geo.rowTop + geo.rowHeight + std::min (below, 2.0f);
    const auto rowHeight = std::min (below - std::min (below, 2.0f), 11.0f);
    // The 13 units skipped are the arm button's 11 and a gap of 2.
    auto x = geo.left + std::min (geo.innerWidth, 13.0f);
    auto rest = geo.innerWidth - std::min (geo.innerWidth, 13.0f);
    for (const auto* label : { "I", "S", "M" })
    {
        const auto slot = std::min (rest, 11.0f);
        // The fill is one unit narrower than its slot, which separates the buttons, while x moves
        // on by the whole slot.
        paintLabelledButton (g, { x, rowTop, std::max (slot - 1.0f, 0.0f), rowHeight }, palette.button,
                             juce::Colour (0xFFE6E6E6), label);
        x += slot;
        rest -= slot;
    }
}

void ClassicSkin::paintDefaultHeader (juce::Graphics& g, const Layout& layout, const ArrangementState& state, int track,
                                      const SceneAssets& assets) const
{
    const HeaderGeometry geo (layout.headers[(size_t) track]);
    const auto w = geo.innerWidth;
    const auto a = geo.available;
    const auto t = geo.rowTop;
    const auto l = geo.left;
    const auto compact = geo.usableHeight < compactBelow;

    auto nameX = l;
    auto nameW = w;
    auto nameH = std::min (a, 14.0f);
    if (compact)
    {
        // The 25 units are two buttons of 12 and the gap of 1, taken from the right end before the
        // name gets its width.
        const auto c = std::min (w, 25.0f);
        // If fewer than 25 units are left, the pair keeps its size and is centred on the narrower
        // slot, overhanging evenly at both ends. With an inner width of 98 nothing overhangs: "M"
        // starts at 73, "S" at 86, and the name keeps 73.
        const juce::Rectangle<float> mute { l + w - c + (c - 25.0f) / 2.0f, t + (a - 11.0f) / 2.0f, 12.0f, 11.0f };
        paintLabelledButton (g, mute, palette.button, palette.text, "M");
        paintLabelledButton (g, mute.translated (13.0f, 0.0f), palette.button, palette.text, "S");
        nameW = w - c;
        nameH = a;
    }

    // Only the plug-in's track carries the artwork; without a valid image the name starts at the
    // left edge.
    if (track == 0 && assets.artwork.isValid())
    {
        const auto d = std::min (nameW, 12.0f);
        // The position is rounded to whole units, so the small image does not start on a fraction
        // of one.
        drawArtwork (g, assets.artwork,
                     { (float) juce::roundToInt (l + (d - 12.0f) / 2.0f), (float) juce::roundToInt (t + (nameH - 12.0f) / 2.0f), 12.0f, 12.0f },
                     juce::RectanglePlacement::centred);
        // The gap of 4 is limited by what the picture leaves, so the name's width can reach zero
        // but not go below it. A width of 73 becomes 57.
        const auto shift = d + std::min (nameW - d, 4.0f);
        nameX += shift;
        nameW -= shift;
    }

    g.setColour (track == state.selectedTrack ? palette.textSelected : palette.text);
    g.setFont (makeArialFont (8.0f, juce::Font::bold));
    g.drawText (trackName (track), juce::Rectangle<float> (nameX, t, nameW, nameH), juce::Justification::centredLeft, true);

    // The row's height is limited by the space under the name: 39 available units less 14 give the
    // full 11, but the lowest full header has 22 and gets a row of 8. A compact header shows no
    // arm state.
    if (! compact)
        paintDefaultBottomRow (g, palette, geo, std::min (a - nameH, 11.0f), layout.armButtons[(size_t) track],
                               state.armLevel[(size_t) track]);
}
} // namespace AutoDetect
