// The compact arrangement the route pages show above their routing controls.

#include "wizard/scenes/classic/ClassicSkin.h"

namespace AutoDetect
{
namespace
{
/** The classic skin with lanes of 24: a ruler and both tracks fit in 61 units. */
struct Short : ClassicSkin
{
    using ClassicSkin::ClassicSkin;
    float laneHeight() const override { return 24.0f; }
};
} // namespace

Layout ClassicSkin::paintTopArrangement (juce::Graphics& g, juce::Rectangle<float> area, const SceneAssets& assets) const
{
    const Short compact (source, daw);
    const auto layout = compact.layoutArrangement (area.withHeight (61.0f), false);

    ArrangementState state;
    state.playheadShown = false;
    state.clipShown = true;
    state.clipLane = 1;
    state.clipStartBeat = 0.0;
    state.clipEndBeat = 8.3;
    state.selectedTrack = 0;
    compact.paintArrangement (g, layout, state, assets);
    return layout;
}
} // namespace AutoDetect
