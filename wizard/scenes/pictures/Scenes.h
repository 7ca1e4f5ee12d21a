#pragma once

#include "wizard/scenes/framework/SceneStatus.h"
#include "wizard/scenes/framework/Skin.h"

namespace AutoDetect
{
/** The recording of one bar: the pointer arms the recording track, presses record, the clip grows
    behind the playhead and the pointer stops the transport. */
void paintRecordScene (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, double phase,
                       const SceneAssets& assets);

/** Playing the recording back: the plug-in's track lights when the first note reaches it, and
    glows dimly while the plug-in listens with the transport stopped. */
void paintPlayBackScene (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, double phase,
                         const SceneAssets& assets, const SceneStatus& status);

/** The result: a ring closing round a check mark, then the new Latency Adjustment. */
void paintResultScene (juce::Graphics& g, juce::Rectangle<float> area, double phase, const SceneStatus& status);
} // namespace AutoDetect
