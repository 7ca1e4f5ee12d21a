// The pictures of the hosts with a skin of their own, at the phases where their route pictures
// change, painted into areas from nothing up to the whole window: no part may come out with a
// negative or non-finite size.

#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// Both sides of the route pictures' page switch, clicks, menus and routing, and the held end.
const double routePhases[] = { 0.0, 0.22, 0.3, 0.35, 0.47, 0.52, 0.6, 0.62, 0.66, 0.999 };
// Armed and recording, and stopped after the bar.
const double arrangementPhases[] = { 0.3, 0.85 };

class HostSkinGeometry : public testing::TestWithParam<Daw>
{
};

TEST_P (HostSkinGeometry, NoNegativeSizeInAnyArea)
{
    const SceneStatus status { true, 4.04 };
    const auto paintsWithoutFaults = [&] (Step step, int source, double phase)
    {
        SCOPED_TRACE (testing::Message() << "step " << (int) step << ", source " << source << ", phase " << phase);
        const auto faults = findInvertedGeometry ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                                  { paintScene (g, area, GetParam(), step, source, phase, {}, status); });
        EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    };
    for (const auto source : { Source::audio, Source::midi })
    {
        for (const auto phase : routePhases)
            paintsWithoutFaults (Step::route, source, phase);
        for (const auto step : { Step::record, Step::playBack })
            for (const auto phase : arrangementPhases)
                paintsWithoutFaults (step, source, phase);
    }
}

INSTANTIATE_TEST_SUITE_P (OwnSkins, HostSkinGeometry, testing::Values (Daw::ableton, Daw::bitwig),
                          [] (const testing::TestParamInfo<Daw>& host) { return host.param == Daw::ableton ? "Ableton" : "Bitwig"; });
} // namespace
