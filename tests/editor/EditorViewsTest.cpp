/*
 * Checks which controls the editor shows in each state and how its buttons move between those
 * states. The main test stages every scene of a table and compares the complete set of visible
 * control ids with the expected one, so a control too many fails as surely as one missing. The
 * other tests call button handlers directly and follow the result through the processor's fields
 * and, where it matters, into a reopened window.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using View = EditorScene::View;

// Every control whose visibility a view decides; the bottom band is filled in by the status link.
const char* const trackedIds[] = {
    "settingsButton", "homeButton", "connectionButton", "sidebarDivider", "banner0", "banner1", "banner2",
    "tempoDisplay", "settlingLabel", "runningLed", "syncLabel", "transportIcon", "curveArtwork",
    "latencySlider", "latencyTitleLabel", "latencyValueLabel", "latencyInfoButton", "autoDetectButton",
    "settlingNoteLabel", "guardSlider", "guardTitleLabel", "guardValueLabel", "guardInfoButton",
    "forceAutoplayToggle", "selectDeviceLabel", "noDevicesLabel", "stepTitle0", "firmwareLink0",
    "pausedOverlay", "statusMessageLabel", "helpButton",
};

// The help button belongs to the connected views, as the sidebar does.
const std::set<juce::String> sidebar { "settingsButton", "homeButton", "connectionButton", "sidebarDivider", "helpButton" };
// Expected on every settings page in the table, whatever the host or device.
const std::set<juce::String> latencyBlock { "latencySlider", "latencyTitleLabel", "latencyValueLabel", "latencyInfoButton" };
// Expected on the settings page only for hosts with a latency guard, which in the table are
// Reaper, Ableton Live and FL Studio.
const std::set<juce::String> guardBlock { "guardSlider", "guardTitleLabel", "guardValueLabel", "guardInfoButton" };

// Builds the union of the given groups, so a table row can name whole blocks and add its single
// controls. An id given twice counts once.
std::set<juce::String> join (std::initializer_list<std::set<juce::String>> parts)
{
    std::set<juce::String> all;
    for (const auto& part : parts)
        all.insert (part.begin(), part.end());
    return all;
}

// A scene and all that may be seen in it. Tiles are counted separately because they are not among
// the tracked ids.
struct Expectation
{
    EditorScene scene;
    std::set<juce::String> visible;
    int tiles;
};

// The rows show the rules together. The banner follows the model: 0 for Metraxa, 1 for Ostro II, 2
// for Kavel. Auto detect is absent in Reaper, and the autoplay toggle is absent for a Kavel. While
// the stream settles, the settling label takes the place of the tempo on the home page, and a note
// is added on the settings page. The paused cover lies over the home controls, which still count
// as visible beneath it.
const Expectation expectations[] = {
    { { "no device", View::chooser, 0 }, join ({ { "selectDeviceLabel", "noDevicesLabel" } }), 0 },
    { { "five devices", View::chooser, 5 }, join ({ { "selectDeviceLabel" } }), 5 },
    { { "paused", View::pausedChooser, 2 }, join ({ { "selectDeviceLabel", "statusMessageLabel" } }), 2 },
    { { "metraxa home", View::home, 0, DeviceModel::metraxa }, join ({ sidebar, { "banner0", "tempoDisplay", "runningLed" } }), 0 },
    { { "ostro home", View::home, 0, DeviceModel::ostroII }, join ({ sidebar, { "banner1", "tempoDisplay", "syncLabel" } }), 0 },
    { { "kavel home", View::home, 0, DeviceModel::kavel },
      join ({ sidebar, { "banner2", "tempoDisplay", "transportIcon", "curveArtwork" } }), 0 },
    { { "metraxa settling", View::home, 0, DeviceModel::metraxa, HostType::UnknownHost, false, true },
      join ({ sidebar, { "banner0", "settlingLabel", "runningLed" } }), 0 },
    { { "reaper settling", View::settings, 0, DeviceModel::metraxa, HostType::Reaper, false, true },
      join ({ sidebar, latencyBlock, guardBlock, { "settlingNoteLabel", "forceAutoplayToggle" } }), 0 },
    { { "block shrunk", View::pausedOverlay, 0, DeviceModel::ostroII },
      join ({ sidebar, { "banner1", "tempoDisplay", "syncLabel", "pausedOverlay" } }), 0 },
    { { "reaper", View::settings, 0, DeviceModel::metraxa, HostType::Reaper },
      join ({ sidebar, latencyBlock, guardBlock, { "forceAutoplayToggle" } }), 0 },
    { { "live kavel", View::settings, 0, DeviceModel::kavel, HostType::AbletonLive11 },
      join ({ sidebar, latencyBlock, guardBlock, { "autoDetectButton" } }), 0 },
    { { "fl studio ostro", View::settings, 0, DeviceModel::ostroII, HostType::FruityLoops },
      join ({ sidebar, latencyBlock, guardBlock, { "autoDetectButton", "forceAutoplayToggle" } }), 0 },
    { { "plain metraxa", View::settings, 0, DeviceModel::metraxa, HostType::BitwigStudio },
      join ({ sidebar, latencyBlock, { "autoDetectButton", "forceAutoplayToggle" } }), 0 },
    { { "plain kavel", View::settings, 0, DeviceModel::kavel, HostType::UnknownHost },
      join ({ sidebar, latencyBlock, { "autoDetectButton" } }), 0 },
};

// Looks only at the tracked ids. A new control goes unnoticed by the table until its id is added
// to that list.
std::set<juce::String> visibleControls (PluginAudioProcessorEditor& editor)
{
    std::set<juce::String> visible;
    for (const auto* id : trackedIds)
        if (isShownIn (editor, id))
            visible.insert (id);
    return visible;
}


// Joins the ids for the failure message. A set is sorted, so the same controls always read in the
// same order.
juce::String describe (const std::set<juce::String>& ids)
{
    juce::StringArray names;
    for (const auto& id : ids)
        names.add (id);
    return names.joinIntoString (" ");
}

TEST (EditorViews, EachStateShowsItsControlsAndNoOthers)
{
    for (const auto& expectation : expectations)
    {
        // Each row gets a stage of its own, so no state carries over from the scene before.
        StagedEditor stage (expectation.scene);
        const auto visible = visibleControls (stage.editor());
        EXPECT_EQ (visible, expectation.visible) << expectation.scene.name << ": " << describe (visible);
        EXPECT_EQ ((int) shownTiles (stage.editor()).size(), expectation.tiles) << expectation.scene.name;
    }
}

TEST (EditorViews, PausedProcessingDisablesTheTilesAndSaysWhy)
{
    StagedEditor stage ({ "paused", View::pausedChooser, 2 });
    auto& editor = stage.editor();

    // Asserted first, because the loop below would pass without checking anything if there were no
    // tiles.
    ASSERT_EQ (shownTiles (editor).size(), 2u);
    for (auto* tile : shownTiles (editor))
        EXPECT_FALSE (tile->isEnabled());
    EXPECT_EQ (dynamic_cast<juce::Label*> (findControl (editor, "statusMessageLabel"))->getText(), "Plugin is disabled/bypassed");
}

// Auto detect is withheld in Reaper and in Luna. Luna is recognised by a flag of the processor
// rather than by a host type, so its row has an unknown host and differs from the plain one in
// that flag alone.
TEST (EditorViews, AutoDetectIsOfferedWhereTheHostCanBeDrivenForIt)
{
    struct Case
    {
        const char* what;
        HostType host;
        bool luna;
        bool available;
    };
    const Case cases[] = {
        { "reaper", HostType::Reaper, false, false },
        { "luna", HostType::UnknownHost, true, false },
        { "live", HostType::AbletonLiveGeneric, false, true },
        { "plain", HostType::UnknownHost, false, true },
    };
    const juce::String firstSentence = "This moves your hardware's timing early or late by max 100ms.";

    for (const auto& c : cases)
    {
        StagedEditor stage ({ c.what, View::settings, 0, DeviceModel::ostroII, c.host });
        // The flag is set after the stage has already opened its editor, so the window is reopened
        // to be built with it. The editor reference is taken only after that, as the earlier
        // editor is gone.
        stage.processor().hostIsLuna = c.luna;
        stage.reopenEditor();
        auto& editor = stage.editor();

        EXPECT_EQ (editor.isAutoDetectAvailable(), c.available) << c.what;
        EXPECT_EQ (isShownIn (editor, "autoDetectButton"), c.available) << c.what;
        const auto tip = dynamic_cast<juce::SettableTooltipClient*> (findControl (editor, "latencyInfoButton"))->getTooltip();
        // The tip mentions auto detect only where the button is offered, and otherwise ends after
        // its first sentence.
        EXPECT_EQ (tip, c.available ? firstSentence + " Auto detect can measure and set it for you." : firstSentence) << c.what;
    }
}

TEST (EditorViews, PageButtonsSwitchPagesAndTheProcessorRemembersThePage)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::metraxa, HostType::Reaper });
    auto& editor = stage.editor();
    // Belongs to the first window. After the reopening below, the buttons have to be looked up
    // again through the stage.
    auto& settings = dynamic_cast<juce::Button&> (*findControl (editor, "settingsButton"));

    // The click's own handler, without running the message loop: that would run the processor's
    // timer and updates too.
    settings.onClick();
    EXPECT_TRUE (stage.processor().showSettingsPage.load());
    EXPECT_TRUE (settings.getToggleState());
    EXPECT_TRUE (isShownIn (editor, "guardSlider"));
    EXPECT_FALSE (isShownIn (editor, "tempoDisplay"));

    // The page survives because it is kept in the processor, not in the editor that was just
    // replaced.
    stage.reopenEditor();
    EXPECT_TRUE (isShownIn (stage.editor(), "latencySlider")) << "a new window opens on the remembered page";

    dynamic_cast<juce::Button&> (*findControl (stage.editor(), "homeButton")).onClick();
    EXPECT_FALSE (stage.processor().showSettingsPage.load());
    EXPECT_TRUE (dynamic_cast<juce::Button&> (*findControl (stage.editor(), "homeButton")).getToggleState());
    EXPECT_TRUE (isShownIn (stage.editor(), "tempoDisplay"));
}

// Leaving a device on purpose ends the session and opens the chooser like an unplug does, but
// without a message, since the user asked for it.
TEST (EditorViews, TheConnectionButtonForgetsTheDeviceAndShowsTheChooser)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::kavel });
    auto& editor = stage.editor();

    dynamic_cast<juce::Button&> (*findControl (editor, "connectionButton")).onClick();

    EXPECT_FALSE (stage.processor().getSessionInfo().connected);
    EXPECT_TRUE (isShownIn (editor, "selectDeviceLabel"));
    EXPECT_FALSE (isShownIn (editor, "settingsButton"));
    EXPECT_FALSE (isShownIn (editor, "statusMessageLabel")) << "forgetting is no disconnection";
}

TEST (EditorViews, TilesNameEachDeviceAndNumberUnitsOfOneModel)
{
    StagedEditor stage ({ "four devices", View::chooser, 4 });   // Metraxa, Ostro II, Kavel, Ostro II
    juce::StringArray captions;
    for (auto* tile : shownTiles (stage.editor()))
        captions.add (tile->getCaption());

    // Only a model that occurs more than once is numbered, in the order of the tiles. The single
    // Metraxa and the Kavel keep their plain names.
    EXPECT_EQ (captions, juce::StringArray ({ "Metraxa", "Ostro II (1)", "Kavel", "Ostro II (2)" }));
}

// Ableton Live is the host because auto detect is offered there. During settling the button stays
// in place but is disabled, and the note appears beside the other settings.
TEST (EditorViews, WhileTheStreamSettlesAutoDetectWaits)
{
    StagedEditor stage ({ "settling", View::settings, 0, DeviceModel::ostroII, HostType::AbletonLiveGeneric, false, true });
    auto* button = findControl (stage.editor(), "autoDetectButton");

    EXPECT_TRUE (isShownIn (stage.editor(), *button));
    EXPECT_FALSE (button->isEnabled());
    EXPECT_TRUE (isShownIn (stage.editor(), "settlingNoteLabel"));
}
} // namespace
