// The MIDI-input routing page of Cubase and Pro Tools; the default page stands in until it is drawn.

#include "wizard/scenes/classic/ClassicSkin.h"

namespace AutoDetect
{
void ClassicSkin::paintMidiInputRoute (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneAssets& assets) const
{
    paintDefaultRoute (g, area, phase, assets);
}
} // namespace AutoDetect
