/*
 * Checks that the editor window has no lasting effect on the processor behind it. A snapshot of
 * the processor is taken, the staged editor is reopened 100 times and then closed, and a second
 * snapshot must equal the first. One scene shows the settings of a connected device, the other a
 * chooser with eight devices.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

namespace
{
struct ProcessorSnapshot
{
    juce::MemoryBlock state;
    std::int64_t session = 0;
    bool settingsPage = false;
    std::int32_t calibrationArm = 0;
    bool wizardActive = false;

    explicit ProcessorSnapshot (PluginAudioProcessor& processor)
        : session (processor.deviceSession.load()),
          settingsPage (processor.showSettingsPage.load()),
          calibrationArm (processor.calibrationArm.load()),
          wizardActive (processor.wizardActive.load())
    {
        // The saved state goes into a memory block, so the comparison below covers its bytes as
        // well as the four loaded values.
        processor.getStateInformation (state);
    }

    bool operator== (const ProcessorSnapshot& other) const
    {
        return state == other.state && session == other.session && settingsPage == other.settingsPage
               && calibrationArm == other.calibrationArm && wizardActive == other.wizardActive;
    }
};

TEST (EditorLifetime, OpeningAndClosingTheWindowLeavesTheProcessorAsItWas)
{
    for (const auto& scene : { EditorScene { "settings", EditorScene::View::settings, 0, DeviceModel::metraxa, HostType::Reaper },
                               EditorScene { "chooser", EditorScene::View::chooser, 8 } })
    {
        StagedEditor stage (scene);
        const ProcessorSnapshot before (stage.processor());

        for (int round = 0; round < 100; ++round)
            stage.reopenEditor();
        // Closing comes before the second snapshot, so that a write made while the editor is torn
        // down is caught too.
        stage.closeEditor();

        EXPECT_TRUE (ProcessorSnapshot (stage.processor()) == before) << scene.name;
        EXPECT_EQ (stage.processor().getActiveEditor(), nullptr) << scene.name;
    }
}
} // namespace
