#pragma once

#include "SceneAssets.h"
#include "SceneStatus.h"
#include "wizard/AutoDetectDaw.h"
#include "wizard/AutoDetectStep.h"

#include <juce_graphics/juce_graphics.h>

namespace AutoDetect
{
/** Paints the picture of a step into area, in the look of the host, for the source choice, at
    phase 0 to 1 of the step's loop: a pure function of its arguments. The picture is clipped to
    area with rounded black corners and a faint outline. The source-choice step has no picture. */
void paintScene (juce::Graphics& g, juce::Rectangle<float> area, Daw daw, Step step, int source, double phase,
                 const SceneAssets& assets, const SceneStatus& status);
} // namespace AutoDetect
