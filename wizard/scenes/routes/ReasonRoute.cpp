// The route picture of Reason for an audio recording: the rack is flipped round and a cable is
// patched from the recording track's direct output to the plug-in device's input.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "RouteCursor.h"
#include "wizard/scenes/primitives/CursorPainting.h"
#include "wizard/scenes/primitives/Easing.h"
#include "wizard/scenes/primitives/SceneText.h"

#include <array>

namespace AutoDetect
{
namespace
{
constexpr juce::uint32 labelColour = 0xffe8e8e8;

/** The two devices under the tabs: the recording track's and the plug-in's, 6 apart, sharing
    what is left of the area's height (nothing when too little is left). */
std::array<juce::Rectangle<float>, 2> layoutDevices (float left, float width, float top, float bottom)
{
    const auto under = juce::jmax (bottom - top, 0.0f);
    const auto gap = juce::jmin (under, 5.0f);
    const auto room = under - gap;
    const auto height = juce::jmax (juce::jmin (room, (room - 6.0f) / 2.0f), 0.0f);
    const juce::Rectangle<float> first (left, top + gap, width, height);
    return { first, first.translated (0.0f, height + 6.0f) };
}

juce::Rectangle<float> firstJack (juce::Rectangle<float> device)
{
    const auto faceRight = device.getX() + 10.0f + juce::jmax (device.getWidth() - 20.0f, 0.0f);
    return { faceRight - 120.0f + 20.5f, device.getY() + 5.5f, 11.0f, 11.0f };
}

void paintRails (juce::Graphics& g, juce::Rectangle<float> d)
{
    g.setColour (juce::Colour (0xff151515));
    g.fillRect (d);
    g.setColour (juce::Colour (0xff8a8a8a));
    for (const auto& c : { juce::Point<float> (d.getX() + 5.0f, d.getY() + 5.0f), { d.getRight() - 5.0f, d.getY() + 5.0f },
                           { d.getX() + 5.0f, d.getBottom() - 5.0f }, { d.getRight() - 5.0f, d.getBottom() - 5.0f } })
        g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (c));
}

void paintKnobs (juce::Graphics& g, juce::Rectangle<float> d, juce::Colour accent)
{
    for (int k = 0; k < 4; ++k)
    {
        const juce::Point<float> c (d.getX() + 32.0f + 24.0f * (float) k, d.getCentreY() + 4.0f);
        g.setColour (juce::Colour (0xff1d1d1f));
        g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (c));
        g.setColour (accent);
        g.drawLine (c.x, c.y, c.x + 3.5f, c.y - 3.5f, 1.1f);
    }
}

void paintSockets (juce::Graphics& g, juce::Rectangle<float> d, const char* const (&labels)[2])
{
    const auto jack = firstJack (d);
    g.setFont (sceneFont (6.0f, true));
    for (int k = 0; k < 2; ++k)
    {
        const auto socket = jack.translated (56.0f * (float) k, 0.0f);
        g.setColour (juce::Colour (0xff0d0d0d));
        g.fillEllipse (socket);
        g.setColour (juce::Colour (0xff9a9a9a));
        g.drawEllipse (socket, 1.2f);
        g.setColour (juce::Colour (0xffe0e0e0));
        g.drawText (labels[k], juce::Rectangle<float> (socket.getX() - 20.5f, d.getY() + 19.0f, 52.0f, 8.0f),
                    juce::Justification::centred, false);
    }
}

/** The cable from the track's output a, its free end p of the way to the plug-in's input b. */
void paintCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float p)
{
    const auto end = a + (b - a) * p;
    const auto sag = (1.0f - p) * 10.0f + 30.0f;
    juce::Path cable;
    cable.startNewSubPath (a);
    cable.cubicTo (a.x - sag, a.y + 16.0f, end.x - sag, end.y - 4.0f, end.x, end.y);
    const auto stroke = [&] (float width, juce::Colour colour)
    {
        g.setColour (colour);
        g.strokePath (cable, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    stroke (4.0f, juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    stroke (3.2f, juce::Colour (0xffc83a48));
    g.setColour (juce::Colour (0xffe06070));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (a));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (end));
}

/** The rack's tabs at the rack's right end, "Flip Rack" lit while it is clicked; returns that tab. */
juce::Rectangle<float> paintTabs (juce::Graphics& g, float rackRight, float top, float height, double phase)
{
    juce::Rectangle<float> flipTab;
    auto slotX = rackRight - 176.0f;
    g.setFont (sceneFont (6.5f, true));
    for (const auto* name : { "Mixer", "Rack", "Sequencer", "Flip Rack" })
    {
        const auto slot = juce::jmin (rackRight - slotX, 44.0f);
        const juce::Rectangle<float> tab (slotX + 1.0f, top, juce::jmax (slot - 2.0f, 0.0f), height);
        const auto isFlip = juce::String (name) == "Flip Rack";
        g.setColour (juce::Colour (isFlip && phase > 0.18 && phase < 0.24 ? 0xff8a9095 : 0xff60666b));
        g.fillRoundedRectangle (tab, 2.0f);
        g.setColour (juce::Colour (labelColour));
        g.drawText (name, tab, juce::Justification::centred, false);
        if (isFlip)
            flipTab = tab;
        slotX += slot;
    }
    return flipTab;
}

/** A device's face and name; the plug-in's device has a yellow stripe above its name. */
void paintFace (juce::Graphics& g, juce::Rectangle<float> d, juce::Colour face, const juce::String& name, bool striped)
{
    g.setColour (face);
    g.fillRect (juce::Rectangle<float> (d.getX() + 10.0f, d.getY(), juce::jmax (d.getWidth() - 20.0f, 0.0f), d.getHeight()));

    auto nameTop = d.getY() + 3.0f;
    auto nameHeight = juce::jmax (d.getHeight() - 6.0f, 0.0f);
    const auto textWidth = juce::jmax (d.getWidth() - 32.0f, 0.0f);
    if (striped)
    {
        g.setColour (juce::Colour (0xfff6c02b));
        g.fillRect (juce::Rectangle<float> (d.getX() + 16.0f, nameTop, textWidth, 3.0f));
        nameTop += 4.0f;
        nameHeight = juce::jmax (nameHeight - 4.0f, 0.0f);
    }
    g.setColour (juce::Colour (labelColour));
    g.setFont (sceneFont (7.5f, true));
    g.drawText (name, juce::Rectangle<float> (d.getX() + 16.0f, nameTop, textWidth, juce::jmin (nameHeight, 10.0f)),
                juce::Justification::centredLeft, false);
}
} // namespace

void ClassicSkin::paintReasonRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets&) const
{
    const auto rackLeft = area.getX() + 8.0f;
    const auto rackWidth = juce::jmax (area.getWidth() - 16.0f, 0.0f);
    const auto tabTop = area.getY() + 6.0f;
    const auto tabHeight = juce::jmin (juce::jmax (area.getHeight() - 12.0f, 0.0f), 13.0f);
    const auto flip = (float) smoothStep ((phase - 0.22) / 0.08);
    const auto back = flip >= 0.5f;
    // The track's device is renamed only once the flip is past halfway: at exactly halfway the
    // sockets already show under the old name.
    const auto renamed = flip > 0.5f;

    const auto flipTab = paintTabs (g, rackLeft + rackWidth, tabTop, tabHeight, phase);
    const auto devices = layoutDevices (rackLeft, rackWidth, tabTop + tabHeight, area.getBottom());
    const juce::uint32 faces[] { 0xff4c4a49, 0xff53504f };
    const juce::String names[] { renamed ? juce::String ("AUDIO TRACK") : trackName (1), "Q-TAVO" };
    const char* const sockets[2][2] { { "DIRECT OUT L", "R" }, { "AUDIO IN 1 (L)", "2 (R)" } };
    for (size_t i = 0; i < 2; ++i)
    {
        paintRails (g, devices[i]);
        paintFace (g, devices[i], juce::Colour (faces[i]).interpolatedWith (juce::Colour (0xff454342), flip), names[i], i == 1);
        if (back)
            paintSockets (g, devices[i], sockets[i]);
        else
            paintKnobs (g, devices[i], palette.accent);
    }

    const auto output = firstJack (devices[0]).getCentre();
    const auto input = firstJack (devices[1]).getCentre();
    if (back && phase >= 0.38)
        paintCable (g, output, input, (float) smoothStep ((phase - 0.4) / 0.26));

    auto keys = routeCursorStart (area);
    addClick (keys, 0.2, flipTab.getCentre());
    // Kept from the flip click's release, so the pointer sets off for the output while the rack
    // turns instead of jumping a stretch of its way once the back shows.
    if (phase >= 0.22)
    {
        keys.push_back ({ 0.34, output.x, output.y, false });
        keys.push_back ({ 0.4, output.x, output.y, true });
        keys.push_back ({ 0.66, input.x, input.y, true });
        keys.push_back ({ 0.68, input.x, input.y, false });
        keys.push_back ({ 0.8, input.x + 20.0f, input.y - 12.0f, false });
    }
    paintCursor (g, cursorAt (phase, keys, 0.9));
}
} // namespace AutoDetect
