/*
 * Checks where the editor puts its controls, by staging it in a given scene, finding controls by
 * component ID and comparing their bounds in window coordinates with expected ones. Fixed
 * positions come from one table; tests of their own cover what depends on text width, on the
 * number of devices or on a window that is too small. A new StagedEditor is built for each scene,
 * so no layout carries over from the one before.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using View = EditorScene::View;

// The third value is the number of devices for the chooser, left at 0 for the settings page.
EditorScene settingsScene (HostType host, DeviceModel model)
{
    return { "settings", View::settings, 0, model, host };
}

// Returns a reference, so the ID must name a control that the editor has in this scene; jassert
// stops a debug build at a misspelt one.
juce::Component& child (PluginAudioProcessorEditor& editor, const juce::String& id)
{
    auto* component = findControl (editor, id);
    jassert (component != nullptr);
    return *component;
}

/** Where the control lies in the window. */
juce::Rectangle<int> placeOf (PluginAudioProcessorEditor& editor, const juce::String& id)
{
    return boundsInWindow (editor, child (editor, id));
}

// Hidden tiles are left out, so the result has one entry per visible device. It keeps the order of
// findControls, which matters because the test compares whole lists.
std::vector<juce::Rectangle<int>> tileBounds (PluginAudioProcessorEditor& editor)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* tile : findControls (editor, "deviceChoiceButton"))
        if (isShownIn (editor, *tile))
            bounds.push_back (boundsInWindow (editor, *tile));
    return bounds;
}

// Depth first, each component before its children. The parent passed in is not visited itself, and
// hidden components are.
void forEachControl (juce::Component& parent, const std::function<void (juce::Component&)>& visit)
{
    for (auto* component : parent.getChildren())
    {
        visit (*component);
        forEachControl (*component, visit);
    }
}

// One expected position. The text in what only labels a failure; the scene, ID and bounds decide
// the outcome.
struct Placement
{
    const char* what;
    EditorScene scene;
    const char* id;
    juce::Rectangle<int> bounds;
};

// Bounds are x, y, width and height in the window. On the settings page the guard block repeats
// the latency block 134 lower: sliders at 48 and 182, value labels at 16 and 150. The page runs
// from 105 to 500 beside the sidebar, which puts its middle at about 302: a label 160 wide starts
// at 222. The chooser has no sidebar, so its texts span 20 to 480 around 250. A change to a shared
// margin therefore moves several rows together.
const Placement placements[] = {
    // Guard hosts stack both blocks; the Kavel's rows sit 12 lower for want of the autoplay row.
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "latencyValueLabel", { 360, 16, 110, 22 } },
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "latencySlider", { 127, 48, 351, 34 } },
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "autoDetectButton", { 236, 90, 132, 28 } },
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "settlingNoteLabel", { 236, 120, 132, 14 } },
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "guardValueLabel", { 360, 150, 110, 22 } },
    { "live metraxa", settingsScene (HostType::AbletonLiveGeneric, DeviceModel::metraxa), "guardSlider", { 127, 182, 351, 34 } },
    { "fl kavel", settingsScene (HostType::FruityLoops, DeviceModel::kavel), "latencyValueLabel", { 360, 28, 110, 22 } },
    { "fl kavel", settingsScene (HostType::FruityLoops, DeviceModel::kavel), "latencySlider", { 127, 60, 351, 34 } },
    { "fl kavel", settingsScene (HostType::FruityLoops, DeviceModel::kavel), "autoDetectButton", { 236, 102, 132, 28 } },
    { "fl kavel", settingsScene (HostType::FruityLoops, DeviceModel::kavel), "guardSlider", { 127, 194, 351, 34 } },
    // Elsewhere the latency block alone, centred on the page; 18 lower without the autoplay row.
    { "plain metraxa", settingsScene (HostType::UnknownHost, DeviceModel::metraxa), "latencyValueLabel", { 222, 68, 160, 24 } },
    { "plain metraxa", settingsScene (HostType::UnknownHost, DeviceModel::metraxa), "latencySlider", { 127, 108, 351, 34 } },
    { "plain metraxa", settingsScene (HostType::UnknownHost, DeviceModel::metraxa), "autoDetectButton", { 232, 166, 140, 30 } },
    { "plain metraxa", settingsScene (HostType::UnknownHost, DeviceModel::metraxa), "settlingNoteLabel", { 242, 199, 120, 14 } },
    { "studio one kavel", settingsScene (HostType::StudioOne, DeviceModel::kavel), "latencyValueLabel", { 222, 86, 160, 24 } },
    { "studio one kavel", settingsScene (HostType::StudioOne, DeviceModel::kavel), "latencySlider", { 127, 126, 351, 34 } },
    { "studio one kavel", settingsScene (HostType::StudioOne, DeviceModel::kavel), "autoDetectButton", { 232, 184, 140, 30 } },
    // Home page by model; the Ostro II's column also serves any other model.
    { "home metraxa", { "home", View::home, 0, DeviceModel::metraxa }, "tempoDisplay", { 178, 100, 232, 108 } },
    { "home metraxa", { "home", View::home, 0, DeviceModel::metraxa }, "settlingHelpLink", { 282, 171, 122, 18 } },
    { "home metraxa", { "home", View::home, 0, DeviceModel::metraxa }, "restartSettlingLink", { 282, 189, 122, 18 } },
    { "home metraxa", { "home", View::home, 0, DeviceModel::metraxa }, "runningLed", { 399, 225, 86, 52 } },
    { "home metraxa", { "home", View::home, 0, DeviceModel::metraxa }, "banner0", { 143, 32, 320, 23 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "tempoDisplay", { 188, 100, 232, 108 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "settlingLabel", { 150, 100, 305, 110 } },
    { "home unknown model", { "home", View::home, 0, DeviceModel::none }, "tempoDisplay", { 188, 100, 232, 108 } },
    { "home kavel", { "home", View::home, 0, DeviceModel::kavel }, "tempoDisplay", { 249, 184, 180, 56 } },
    { "home kavel", { "home", View::home, 0, DeviceModel::kavel }, "settlingLabel", { 205, 174, 250, 68 } },
    { "home kavel", { "home", View::home, 0, DeviceModel::kavel }, "restartSettlingLink", { 300, 238, 122, 18 } },
    { "home kavel", { "home", View::home, 0, DeviceModel::kavel }, "banner2", { 209, 28, 177, 85 } },
    // The frame: sidebar, bottom band, message line and the paused cover over the page only.
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "settingsButton", { 35, 42, 35, 35 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "homeButton", { 35, 121, 35, 35 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "connectionButton", { 28, 203, 50, 48 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "sidebarDivider", { 104, 0, 2, 285 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "bottomBandLabel", { 7, 285, 446, 30 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "helpButton", { 475, 291, 17, 17 } },
    { "home ostro", { "home", View::home, 0, DeviceModel::ostroII }, "statusMessageLabel", { 117, 259, 371, 18 } },
    { "paused cover", { "paused", View::pausedOverlay, 0, DeviceModel::ostroII }, "pausedOverlay", { 105, 0, 395, 285 } },
    { "chooser", { "chooser", View::chooser, 1 }, "statusMessageLabel", { 20, 259, 460, 18 } },
    { "chooser", { "chooser", View::chooser, 1 }, "selectDeviceLabel", { 20, 40, 460, 26 } },
    { "chooser", { "chooser", View::chooser, 5 }, "selectDeviceLabel", { 20, 22, 460, 26 } },
    { "chooser", { "chooser", View::chooser, 0 }, "noDevicesLabel", { 20, 146, 460, 30 } },
};

// Each row gets its own editor, and a mismatch doesn't end the loop, so one run lists all
// misplaced controls with their actual bounds.
TEST (EditorLayout, PlacesEachControlWhereTheViewWantsIt)
{
    for (const auto& placement : placements)
    {
        StagedEditor stage (placement.scene);
        EXPECT_EQ (placeOf (stage.editor(), placement.id), placement.bounds)
            << placement.what << ": " << placement.id << " at " << placeOf (stage.editor(), placement.id).toString();
    }
}

TEST (EditorLayout, TitlesCarryTheirInformationIconEightPixelsAfterTheText)
{
    // One host of each kind: Reaper has the stacked blocks with titles at a fixed place, the
    // unknown host the single centred block.
    for (const auto host : { HostType::Reaper, HostType::UnknownHost })
    {
        StagedEditor stage (settingsScene (host, DeviceModel::metraxa));
        auto& editor = stage.editor();
        // The label's own font and text are needed for measuring. A control of another type makes
        // the cast throw, which fails the test.
        auto& label = dynamic_cast<juce::Label&> (child (editor, "latencyTitleLabel"));
        // Measured here and not written down as a number, because the width depends on the font
        // the machine provides. Rounded up to whole pixels, as the positions are integers.
        const auto textWidth = (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()));
        const auto title = placeOf (editor, "latencyTitleLabel");

        EXPECT_EQ (title.getHeight(), 18);
        // The label is 2 wider than its text, so the icon starts 6 after the label's edge. For a
        // text 100 wide at x 135 the label ends at 237 and the icon starts at 243. The icon, 10
        // high in a row of 18, sits 4 down to be centred.
        EXPECT_EQ (title.getWidth(), textWidth + 2);
        EXPECT_EQ (placeOf (editor, "latencyInfoButton"),
                   juce::Rectangle<int> (title.getX() + textWidth + 8, title.getY() + 4, 10, 10));

        // In the centred case, a text 100 wide makes a span of 100 + 8 + 10 = 118, from 243 to
        // 361, with its middle at 302. The tolerance allows for an odd span.
        if (host == HostType::Reaper)
            EXPECT_EQ (title.getPosition(), juce::Point<int> (135, 18));
        else    // title and icon together centred on the page's middle, 302
            EXPECT_NEAR ((title.getX() + placeOf (editor, "latencyInfoButton").getRight()) / 2.0, 302.0, 1.0);
    }
}

// The toggle's width follows its text, so only a lower bound is checked, which rules out a
// collapsed control. With height 18, a centre at 270 means a top edge at 261.
TEST (EditorLayout, ForceAutoplayIsCentredOnItsRowWhateverItsWidth)
{
    StagedEditor stage (settingsScene (HostType::UnknownHost, DeviceModel::ostroII));
    const auto bounds = placeOf (stage.editor(), "forceAutoplayToggle");

    EXPECT_EQ (bounds.getHeight(), 18);
    EXPECT_GT (bounds.getWidth(), 40);
    // An odd width can't be centred exactly on whole pixels, hence the tolerance of 1.
    EXPECT_NEAR (bounds.getCentreX(), 302, 1);
    EXPECT_EQ (bounds.getCentreY(), 270);
}

// Covers no tile, one large tile, a full row, a second row with one tile, and two full rows.
TEST (EditorLayout, ChooserTilesFillCentredRowsOfAtMostFour)
{
    struct Case
    {
        int devices;
        std::vector<juce::Rectangle<int>> tiles;
    };

    // Tiles are 104 wide with gaps of 14, so a row of four takes 4 * 104 + 3 * 14 = 458 and starts
    // at (500 - 458) / 2 = 21. A fifth tile is centred alone at (500 - 104) / 2 = 198, and a
    // single device gets a tile 196 wide at 152. Two rows of 77 with a gap of 14 start at 78 and
    // 169; both layouts end at 246.
    const Case cases[] = {
        { 0, {} },
        { 1, { { 152, 96, 196, 150 } } },
        { 4, { { 21, 96, 104, 150 }, { 139, 96, 104, 150 }, { 257, 96, 104, 150 }, { 375, 96, 104, 150 } } },
        { 5, { { 21, 78, 104, 77 }, { 139, 78, 104, 77 }, { 257, 78, 104, 77 }, { 375, 78, 104, 77 }, { 198, 169, 104, 77 } } },
        { 8, { { 21, 78, 104, 77 }, { 139, 78, 104, 77 }, { 257, 78, 104, 77 }, { 375, 78, 104, 77 },
               { 21, 169, 104, 77 }, { 139, 169, 104, 77 }, { 257, 169, 104, 77 }, { 375, 169, 104, 77 } } },
    };

    for (const auto& c : cases)
    {
        StagedEditor stage ({ "chooser", View::chooser, c.devices });
        // Comparing the lists as a whole also catches a missing, surplus or reordered tile. Tiles
        // are expected row by row, from left to right.
        EXPECT_EQ (tileBounds (stage.editor()), c.tiles) << c.devices << " devices";
    }
}

TEST (EditorLayout, AWindowTooSmallForItsContentGetsEmptyAreasNotNegativeOnes)
{
    // Two crowded scenes: the settings page with both blocks stacked, and the chooser with two
    // full rows.
    for (const auto& scene : { settingsScene (HostType::Reaper, DeviceModel::metraxa), EditorScene { "chooser", View::chooser, 8 } })
    {
        StagedEditor stage (scene);
        auto& editor = stage.editor();
        // Narrower than the sidebar and lower than the bottom band of 30, so the page between them
        // has no room left.
        editor.setSize (60, 20);

        // Hidden controls are checked as well, since they are laid out with the rest and may be
        // shown later.
        forEachControl (editor, [] (juce::Component& component)
        {
            EXPECT_GE (component.getWidth(), 0) << component.getComponentID();
            EXPECT_GE (component.getHeight(), 0) << component.getComponentID();
        });
        // Painting has to cope with the empty areas too, not just the layout.
        EXPECT_FALSE (stage.render (1.0f).isNull());
    }
}
} // namespace
