#pragma once

#include "Skin.h"

namespace AutoDetect
{
/** The routing picture of a host where the recording is moved, not routed: the pointer drags the
    recorded clip from the recording lane onto the plug-in's lane without moving it in time, a
    snap guide of the given colour marking the bar line while it is held. */
void paintMoveClipRoute (const Skin& skin, juce::Graphics& g, juce::Rectangle<float> area, double phase,
                         const SceneAssets& assets, juce::Colour guide);
} // namespace AutoDetect
