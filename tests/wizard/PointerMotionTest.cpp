// The mouse pointer of every picture glides from control to control, for every host, step and
// source, stepped through the picture's loop in the wizard's 33-ms frames.

#include "DrawnShapeQueries.h"
#include "PictureAreas.h"
#include "PictureCases.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"
#include "wizard/scenes/primitives/SceneTiming.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
const juce::Rectangle<float> sceneArea { 24.0f, 42.0f, 452.0f, 156.0f };
constexpr double frameSeconds = 0.033;

// A glide eases in and out over several frames, so none of its frames moves much further than the
// larger of its neighbours: at most 2.34 times, in the record picture's 80-ms dash from the arm
// button to record in Ableton Live. A jump moves the pointer in one frame while the frames around
// it rest or creep.
constexpr float jumpRatio = 3.0f;

/** The pointer's tip at one frame, or nothing where the picture shows no pointer or only a fading
    one (it fades in after the loop's start and out before its end). */
std::optional<juce::Point<float>> shownTipAt (Daw daw, Step step, int source, double phase)
{
    const SceneStatus status { true, -12.96 };
    const auto pointer = pointerIn (recordPicture ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                                   { paintScene (g, area, daw, step, source, phase, {}, status); },
                                                   sceneArea));
    if (! pointer || pointer->alpha < 1.0f)
        return std::nullopt;
    return pointer->tip;
}

TEST (PointerMotion, NoFrameMovesFarBeyondItsNeighbours)
{
    for (const auto daw : everyHost)
        for (const auto step : pictureSteps)
            for (const auto source : { Source::audio, Source::midi })
            {
                // moves[i]: from frame i - 1 to frame i, where the pointer is shown at both.
                const auto period = animationPeriod (step);
                std::vector<std::optional<float>> moves;
                std::optional<juce::Point<float>> previous;
                for (int frame = 0; frame * frameSeconds < period; ++frame)
                {
                    const auto tip = shownTipAt (daw, step, source, frame * frameSeconds / period);
                    moves.push_back (tip && previous ? std::optional<float> (tip->getDistanceFrom (*previous)) : std::nullopt);
                    previous = tip;
                }

                for (size_t i = 0; i < moves.size(); ++i)
                {
                    if (! moves[i])
                        continue;
                    const auto before = i > 0 ? moves[i - 1].value_or (0.0f) : 0.0f;
                    const auto after = i + 1 < moves.size() ? moves[i + 1].value_or (0.0f) : 0.0f;
                    EXPECT_LE (*moves[i], jumpRatio * std::max (before, after))
                        << "host " << (int) daw << ", step " << (int) step << ", source " << source << ": the pointer jumps at phase "
                        << i * frameSeconds / period << " (neighbouring frames move " << before << " and " << after << ")";
                }
            }
}
} // namespace
