/*
 * Paints one framed picture: paintScene makes the skin, passes it to the painter of the step, then
 * masks the corners and adds the outline. The skin lives only for this call, and the step painters
 * may fill the whole rectangle because the rounding is applied over them afterwards.
 */
#include "PaintScene.h"

#include "MakeSkin.h"
#include "wizard/scenes/pictures/Scenes.h"

#include <algorithm>

namespace AutoDetect
{
namespace
{
constexpr float cornerRadius = 10.0f;

void paintStepPicture (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, Step step, double phase,
                       const SceneAssets& assets, const SceneStatus& status)
{
    switch (step)
    {
        case Step::record:   paintRecordScene (g, area, skin, phase, assets); break;
        case Step::route:    skin.paintRoute (g, area, phase, assets); break;
        case Step::playBack: paintPlayBackScene (g, area, skin, phase, assets, status); break;
        case Step::done:     paintResultScene (g, area, phase, status); break;
        case Step::chooseSource: break;
    }
}

/** Blackens the four corner pieces between area's rectangle and its rounded outline. */
void blackenCorners (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path corners;
    corners.addRectangle (area);
    corners.addRoundedRectangle (area, cornerRadius);
    // With even-odd filling, the part covered by both shapes is left out and only the corners are
    // filled.
    corners.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (0xFF000000));
    g.fillPath (corners);
}
} // namespace

void paintScene (juce::Graphics& g, juce::Rectangle<float> area, Daw daw, Step step, int source, double phase,
                 const SceneAssets& assets, const SceneStatus& status)
{
    {
        // The clip lasts until the end of this block, so the outline below isn't cut by bounds
        // rounded to whole units.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        const auto skin = makeSkin (daw, source);
        paintStepPicture (g, area, *skin, step, phase, assets, status);
        blackenCorners (g, area);
    }

    g.setColour (juce::Colour (0x12FFFFFF));
    // The half-unit inset keeps the 1-unit stroke inside area; the size is held at 0 for a tiny
    // one.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (area.getWidth() - 1.0f, 0.0f),
                            std::max (area.getHeight() - 1.0f, 0.0f), cornerRadius, 1.0f);
}
} // namespace AutoDetect
