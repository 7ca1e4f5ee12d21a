#pragma once

#include "Skin.h"

namespace AutoDetect
{
/** The frame of a clip being dragged from the recording lane (1) onto the plug-in's lane (0), dy
    above it: lifted from liftFrom, easing up to dropAt, from where it lies in lane 0. No playhead,
    no track selected. */
ArrangementState draggedClipState (double phase, float dy, double liftFrom, double dropAt);

/** The routing picture of a host where the recording is moved, not routed: the pointer drags the
    recorded clip from the recording lane onto the plug-in's lane without moving it in time, a
    snap guide of the given colour marking the bar line while it is held. */
void paintMoveClipRoute (const Skin& skin, juce::Graphics& g, juce::Rectangle<float> area, double phase,
                         const SceneAssets& assets, juce::Colour guide);
} // namespace AutoDetect
