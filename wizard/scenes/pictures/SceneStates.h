#pragma once

#include "wizard/scenes/framework/SceneStatus.h"
#include "wizard/scenes/framework/Skin.h"
#include "wizard/scenes/primitives/CursorAnimation.h"

namespace AutoDetect
{
/** The frames of the record and play-back pictures as data: what the arrangement shows and where
    the pointer goes at a phase, for a skin laid out as layout. The pictures paint these. */
ArrangementState recordSceneState (const Layout& layout, double phase);
CursorKeyframes recordSceneKeyframes (const Layout& layout, juce::Rectangle<float> area);
ArrangementState playBackSceneState (const Skin& skin, double phase, const SceneStatus& status);
CursorKeyframes playBackSceneKeyframes (const Layout& layout, juce::Rectangle<float> area);
} // namespace AutoDetect
