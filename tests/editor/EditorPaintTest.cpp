/*
 * Renders staged scenes to an image and compares single pixels with exact ARGB values. The probed
 * points lie where one paint decision shows: sidebar, bottom band, LED, separator or paused cover.
 * Coordinates are the editor's logical ones, which equal image pixels at scale 1.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

namespace
{
using View = EditorScene::View;

juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

TEST (EditorPaint, TheSidebarIsGreyOnlyWhileADeviceIsConnected)
{
    StagedEditor chooser ({ "chooser", View::chooser, 1 });
    StagedEditor home ({ "home", View::home, 0, DeviceModel::metraxa });

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto withoutDevice = chooser.render (scale);
        const auto withDevice = home.render (scale);
        // Turns a logical coordinate into an image pixel, so 150 is probed at 300 when the scale
        // is 2.
        const auto at = [scale] (int logical) { return (int) ((float) logical * scale); };

        EXPECT_EQ (pixel (withoutDevice, at (10), at (150)), 0xff000000u) << scale;
        EXPECT_EQ (pixel (withDevice, at (10), at (150)), 0xff191919u) << scale;
        EXPECT_EQ (pixel (withoutDevice, at (200), at (300)), 0xff232323u) << "bottom band, " << scale;
        EXPECT_EQ (pixel (withDevice, at (200), at (300)), 0xff232323u) << "bottom band, " << scale;
    }
}

TEST (EditorPaint, TheRunningLedLightsOrangeWhilePlaying)
{
    // The LED's dot: 15 pixels at (35, 12) inside its box at (399, 225).
    StagedEditor playing ({ "playing", View::home, 0, DeviceModel::metraxa, HostType::UnknownHost, true });
    StagedEditor stopped ({ "stopped", View::home, 0, DeviceModel::metraxa, HostType::UnknownHost, false });

    // The probed point is the middle of the dot: 399 + 35 + 7 = 441 across and 225 + 12 + 7 = 244
    // down.
    EXPECT_EQ (pixel (playing.render (1.0f), 441, 244), 0xffff8c00u);
    EXPECT_EQ (pixel (stopped.render (1.0f), 441, 244), 0xff808080u);
}

TEST (EditorPaint, TheSeparatorLiesBetweenTheTwoBlocksOfTheGuardHosts)
{
    StagedEditor live ({ "live", View::settings, 0, DeviceModel::metraxa, HostType::AbletonLiveGeneric });
    const auto image = live.render (1.0f);

    // The points pin the line's upper edge, as row 136 is still black, and its right end, as
    // column 469 is lit and 470 is not.
    EXPECT_EQ (pixel (image, 135, 137), 0xff232323u);
    EXPECT_EQ (pixel (image, 469, 137), 0xff232323u);
    EXPECT_EQ (pixel (image, 470, 137), 0xff000000u);
    EXPECT_EQ (pixel (image, 300, 136), 0xff000000u);
}

TEST (EditorPaint, ThePausedCoverLeavesSidebarAndBottomBandFree)
{
    StagedEditor paused ({ "paused", View::pausedOverlay, 0, DeviceModel::ostroII });
    const auto image = paused.render (1.0f);

    EXPECT_EQ (pixel (image, 300, 150), 0xff000000u) << "the tempo panel is covered";
    // Sidebar and band keep the colours they have in the uncovered home view, so the cover stops
    // short of both.
    EXPECT_EQ (pixel (image, 10, 150), 0xff191919u);
    EXPECT_EQ (pixel (image, 200, 300), 0xff232323u);
}
} // namespace
