// Studio One's routing page; the default page stands in until it is drawn.

#include "wizard/scenes/classic/ClassicSkin.h"

namespace AutoDetect
{
void ClassicSkin::paintStudioOneRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    paintDefaultRoute (g, area, phase, assets);
}
} // namespace AutoDetect
