// Every step's picture, for every host and source, painted into areas from nothing up to the
// whole window: no part of it may come out with a negative or non-finite size.

#include "PictureAreas.h"
#include "PictureCases.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

#include <gtest/gtest.h>

using namespace AutoDetect;

namespace
{
// Phases on both sides of the pictures' events: before the first click, mid-way, after the drop.
const double phases[] = { 0.1, 0.5, 0.7 };

class PictureGeometry : public testing::TestWithParam<Daw>
{
};

// Each combination is painted by a callback that findInvertedGeometry runs for its areas,
// collecting the shapes that came out wrong. The message is built only on failure, so
// faults.front() is not reached with an empty list.
TEST_P (PictureGeometry, NoNegativeSizeInAnyArea)
{
    SceneAssets assets;
    // A valid, cleared image, so that painting which needs the artwork has one to draw.
    assets.artwork = juce::Image (juce::Image::ARGB, 32, 32, true);
    const SceneStatus status { true, -12.96 };
    for (const auto step : pictureSteps)
        for (const auto source : { Source::audio, Source::midi })
            for (const auto phase : phases)
            {
                SCOPED_TRACE (testing::Message() << "step " << (int) step << ", source " << source << ", phase " << phase);
                const auto faults = findInvertedGeometry ([&] (juce::Graphics& g, juce::Rectangle<float> area)
                                                          { paintScene (g, area, GetParam(), step, source, phase, assets, status); });
                EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first: " << faults.front();
            }
}

// Test names must be unique and hold only letters, digits and underscores, so the host's number is
// used.
INSTANTIATE_TEST_SUITE_P (EveryHost, PictureGeometry, testing::ValuesIn (everyHost),
                          [] (const testing::TestParamInfo<Daw>& param) { return "daw" + std::to_string ((int) param.param); });

// Tests the recorder itself: if it missed inverted shapes, the geometry tests would pass whatever
// the pictures drew.
TEST (RecordingContext, FindsANegativeRectangleAndANegativeTextBox)
{
    const auto shapes = recordPicture ([] (juce::Graphics& g, juce::Rectangle<float> area)
                                       {
                                           g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), -3.0f, 5.0f));
                                           g.drawText ("x", juce::Rectangle<float> (area.getX(), area.getY(), 20.0f, -2.0f),
                                                       juce::Justification::centred, false);
                                           // A proper rectangle drawn last must not be reported,
                                           // so exactly two shapes are found, in the order they
                                           // were drawn.
                                           g.fillRect (area);
                                       },
                                       { 10.0f, 20.0f, 30.0f, 40.0f });
    const auto found = invertedShapes (shapes);
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].kind, DrawnShape::Kind::rectangle);
    EXPECT_EQ (found[1].kind, DrawnShape::Kind::textBox);
}

TEST (RecordingContext, RecordsInDeviceCoordinates)
{
    const auto shapes = recordPicture ([] (juce::Graphics& g, juce::Rectangle<float>)
                                       {
                                           // Scales first and then shifts, so x becomes 1 * 2 + 5
                                           // = 7 and y 2 * 2 = 4, while the size only doubles, to
                                           // 6 by 8. Shapes recorded in local coordinates could
                                           // not be compared with points in the scene.
                                           g.addTransform (juce::AffineTransform::scale (2.0f).translated (5.0f, 0.0f));
                                           g.fillRect (juce::Rectangle<float> (1.0f, 2.0f, 3.0f, 4.0f));
                                       },
                                       {});
    ASSERT_EQ (shapes.size(), 1u);
    EXPECT_EQ (shapes[0].bounds, juce::Rectangle<float> (7.0f, 4.0f, 6.0f, 8.0f));
}

TEST (RecordingContext, RecordsTheOpacityAShapeIsPaintedThrough)
{
    const juce::Rectangle<float> r (1.0f, 1.0f, 2.0f, 2.0f);
    const auto shapes = recordPicture ([&r] (juce::Graphics& g, juce::Rectangle<float>)
                                       {
                                           g.setColour (juce::Colours::white.withAlpha (0.5f));
                                           g.fillRect (r);
                                           g.beginTransparencyLayer (0.5f);
                                           g.fillRect (r);
                                           // This replaces the alpha of 0.5 instead of multiplying
                                           // it: inside the layer the fill shows at 0.2 * 0.5 =
                                           // 0.1, not 0.05.
                                           g.setOpacity (0.2f); // the fill's opacity is its colour's alpha
                                           g.fillRect (r);
                                           g.setColour (juce::Colours::white);
                                           g.fillRect (r);
                                           g.endTransparencyLayer();
                                           g.setColour (juce::Colours::white);
                                           g.fillRect (r);
                                       },
                                       {});
    // One value for each fill in order: 0.5 alone, 0.5 * 0.5 in the layer, 0.2 * 0.5, opaque white
    // held to the layer's 0.5, and 1 once the layer has ended.
    const float expected[] = { 0.5f, 0.25f, 0.1f, 0.5f, 1.0f };
    ASSERT_EQ (shapes.size(), std::size (expected));
    // Colours hold alpha in 8 bits, so 0.5 is stored about 0.002 off; the tolerance of 0.003
    // allows for that and little more.
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_NEAR (shownAlpha (shapes[i]), expected[i], 0.003f) << "shape " << i;
}
} // namespace
