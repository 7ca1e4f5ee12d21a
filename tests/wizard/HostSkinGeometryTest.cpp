// The route pictures of the hosts with a skin of their own, at the phases where they change,
// painted into areas from nothing up to the whole window: no part may come out with a negative
// or non-finite size. (Every host's pictures are also tried at three phases of every step.)

#include "PictureAreas.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// Before the first click, the page switched, one menu and both menus open, routed with a menu
// still showing, routed, and the held end.
const double routePhases[] = { 0.0, 0.22, 0.4, 0.55, 0.6, 0.66, 0.999 };

class HostSkinGeometry : public testing::TestWithParam<Daw>
{
};

TEST_P (HostSkinGeometry, RouteHasNoNegativeSizeInAnyArea)
{
    const SceneStatus status { true, 4.04 };
    for (const auto source : { Source::audio, Source::midi })
        for (const auto phase : routePhases)
        {
            SCOPED_TRACE (testing::Message() << "source " << source << ", phase " << phase);
            const auto faults = findInvertedGeometry ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                                      { paintScene (g, area, GetParam(), Step::route, source, phase, {}, status); });
            EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first: " << faults.front();
        }
}

INSTANTIATE_TEST_SUITE_P (OwnSkins, HostSkinGeometry, testing::Values (Daw::ableton, Daw::bitwig),
                          [] (const testing::TestParamInfo<Daw>& host) { return host.param == Daw::ableton ? "Ableton" : "Bitwig"; });
} // namespace
