// The routing page of hosts without one of their own: the recorded track as a box and a dashed
// arrow into a small plug-in window, a dot running along it.

#include "wizard/scenes/classic/ClassicSkin.h"

#include "editor/Fonts.h"
#include "wizard/scenes/framework/ClipPainting.h"
#include "wizard/scenes/primitives/PluginWindow.h"

#include <algorithm>
#include <cmath>

namespace AutoDetect
{
namespace
{
constexpr float trackBoxWidth = 110.0f;
constexpr float trackBoxHeight = 52.0f;
constexpr float windowWidth = 130.0f;
constexpr float windowHeight = 64.0f;
constexpr double dotRunsPerLoop = 3.0;

// Returns the dashes as a ready outline, 4 long with gaps of 3, so the result has to be filled and
// not stroked again. The last argument is the number of entries in dashes.
juce::Path dashedLine (juce::Point<float> from, juce::Point<float> to)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    juce::Path dashed;
    const float dashes[] = { 4.0f, 3.0f };
    juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, line, dashes, 2);
    return dashed;
}
} // namespace

void ClassicSkin::paintDefaultRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto a = std::max (area.getWidth() - 80.0f, 0.0f);
    // The box takes its width first and the window gets what is left. An area 400 wide gives a =
    // 320, c = 110 and d = 130; one 250 wide gives a = 170, c = 110 and only d = 60.
    const auto c = std::min (a, trackBoxWidth);
    const auto d = std::min (a - c, windowWidth);
    const auto b = std::max (area.getHeight() - 52.0f, 0.0f);

    // The box keeps its full size and is centred on its slot, so in a slot that is too small it
    // spills over evenly on both sides.
    const juce::Point<float> track { x + 40.0f + (c - trackBoxWidth) / 2.0f, y + 26.0f + (b - 52.0f) / 2.0f };
    g.setColour (palette.header);
    g.fillRoundedRectangle (track.x, track.y, trackBoxWidth, trackBoxHeight, 6.0f);
    g.setColour (clipColour());
    g.fillRoundedRectangle (track.x, track.y, trackBoxWidth, 16.0f, 6.0f);
    // Squares the lower corners of the title strip, leaving only the top two rounded.
    g.fillRect (track.x, track.y + 6.0f, trackBoxWidth, 10.0f);

    g.setColour (juce::Colour (0xFF111111));
    g.setFont (makeArialFont (8.0f, juce::Font::bold));
    g.drawText (trackName (1), juce::Rectangle<float> (track.x + 6.0f, track.y, 98.0f, 16.0f), juce::Justification::centredLeft, false);

    // The first two recorded events of bar 2.
    Layout recording;
    recording.lanesArea = { track.x + 4.0f, track.y + 22.0f, 102.0f, 24.0f };
    recording.beatStart = 3.0;
    recording.beatEnd = 6.0;
    // The cast selects the withAlpha overload that takes 0 to 255; 0xCC is 80 percent.
    paintClipContent (g, recording.lanesArea, recording, isMidi(), 3.0, 6.0, palette.text.withAlpha ((juce::uint8) 0xCC));

    // The 88 is the window's 64 plus the 24 of its caption, centred as one block. The window's own
    // middle therefore lies 12 above the box's middle, and the dashed line climbs by that much.
    const juce::Point<float> window { x + 40.0f + a - d + (d - windowWidth) / 2.0f, y + 26.0f + (b - 88.0f) / 2.0f };
    paintPluginWindow (g, { window.x, window.y, windowWidth, windowHeight }, assets.artwork);
    g.setColour (palette.text.withAlpha ((juce::uint8) 0xB2));
    g.setFont (makeArialFont (8.0f));
    g.drawText ("Input or side-chain", juce::Rectangle<float> (window.x, window.y + windowHeight, windowWidth, 24.0f),
                juce::Justification::centred, false);

    const juce::Point<float> start { track.x + 118.0f, track.y + 26.0f };
    const juce::Point<float> end { window.x - 10.0f, window.y + 32.0f };
    g.setColour (palette.text.withAlpha ((juce::uint8) 0x59));
    g.fillPath (dashedLine (start, end));

    // Three runs for each unit of phase: phase 0.5 gives 1.5, so f is 0.5 and the dot is halfway
    // along.
    const auto f = (float) std::fmod (phase * dotRunsPerLoop, 1.0);
    g.setColour (palette.accent);
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (start + (end - start) * f));

    juce::Path head;
    // The base stands on the line's end and the tip stops 4 short of the window. The head is
    // filled in the accent colour still set from the dot.
    head.addTriangle (window.x - 10.0f, window.y + 28.0f, window.x - 10.0f, window.y + 36.0f, window.x - 4.0f, window.y + 32.0f);
    g.fillPath (head);
}
} // namespace AutoDetect
