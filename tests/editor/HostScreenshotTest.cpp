#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

namespace
{
// What qtavo-host saved of the module's window on a virtual display, when a host run made one.
TEST (HostScreenshot, ShowsTheWindowNotAnEmptyFrame)
{
    const auto* path = std::getenv ("QTAVO_EDITOR_SCREENSHOT");
    if (path == nullptr)
        GTEST_SKIP() << "no host run made a screenshot";

    const auto image = juce::ImageFileFormat::loadFrom (juce::File (path));
    ASSERT_FALSE (image.isNull()) << path;
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 500, 315));

    // No device in the test's host: the chooser, its sidebar black; the bottom band grey beside
    // its text and its help button.
    EXPECT_EQ (image.getPixelAt (50, 150).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (462, 300).getARGB(), 0xff232323u);
    EXPECT_EQ (image.getPixelAt (3, 300).getARGB(), 0xff232323u);
}
} // namespace
