/*
 * Draws the vertical beat lines, then the lane separators over them.
 */
#include "BeatGrid.h"

#include <cmath>

namespace AutoDetect
{
void paintBeatGrid (juce::Graphics& g, const Layout& layout, juce::Colour barLine, juce::Colour beatLine, juce::Colour separator)
{
    const auto& lanes = layout.lanesArea;
    // Whole beats inside the range only: -0.6 to 9.0 gives 0 to 9, with bar lines at 0, 4 and 8.
    for (auto beat = (int) std::ceil (layout.beatStart); beat <= (int) layout.beatEnd; ++beat)
    {
        g.setColour (beat % 4 == 0 ? barLine : beatLine);
        g.fillRect (layout.beatToX (beat), lanes.getY(), 1.0f, lanes.getHeight());
    }

    g.setColour (separator);
    for (const auto& lane : layout.lanes)
        g.fillRect (lane.getX(), lane.getBottom() - 1.0f, lane.getWidth(), 1.0f);
}
} // namespace AutoDetect
