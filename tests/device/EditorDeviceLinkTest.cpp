#include "DeviceLinkFixture.h"

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "EditorStage.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "wizard/AutoDetectWizard.h"

namespace
{

/** The plug-in window as a host opens it, on a processor of its own. */
struct OpenWindow
{
    explicit OpenWindow (PluginAudioProcessor& p)
        : processor (p), editor (dynamic_cast<PluginAudioProcessorEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~OpenWindow()
    {
        processor.editorBeingDeleted (editor.get());
    }

    bool shows (const char* id) const   { return isShownIn (*editor, id); }

    juce::String message() const
    {
        auto* line = dynamic_cast<juce::Label*> (findControl (*editor, "statusMessageLabel"));
        return isShownIn (*editor, *line) ? line->getText() : juce::String();
    }

    juce::String band() const
    {
        return dynamic_cast<juce::Label*> (findControl (*editor, "bottomBandLabel"))->getText();
    }

    AutoDetectWizard& wizard() const
    {
        return dynamic_cast<AutoDetectWizard&> (*findControl (*editor, "wizard"));
    }

    std::vector<DeviceChoiceButton*> tiles() const
    {
        return shownTiles (*editor);
    }

    PluginAudioProcessor& processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
};

class EditorLinkTest : public DeviceLinkTest
{
protected:
    /** What the host's message loop and the window's timer would do next. */
    static void refresh (OpenWindow& window)
    {
        runPendingUpdate (window.processor);
        window.editor->updateConnectionState (false);
    }

    /** The user opens Auto-detect on the Settings page and walks it to the play-back step, where
        the window arms the calibration. (The button waits for a settled stream, which takes
        seconds of real time to lock: the wizard is opened as the button opens it.) */
    static void walkWizardToPlayBack (OpenWindow& window)
    {
        auto& editor = *window.editor;
        ASSERT_TRUE (pressButton (editor, "settingsButton"));
        editor.openWizard (AutoDetect::Step::chooseSource, AutoDetect::Source::audio,
                           window.processor.latencyAdjustment.load() * 1000.0);
        ASSERT_TRUE (pressButton (editor, "wizardChoiceAudio"));
        ASSERT_TRUE (pressButton (editor, "wizardNext"));
        ASSERT_TRUE (pressButton (editor, "wizardNext"));
        ASSERT_EQ (window.wizard().getStep(), AutoDetect::Step::playBack);
        ASSERT_NE (window.processor.calibrationArm.load(), PluginAudioProcessor::calibrationOff);
    }
};

} // namespace

TEST_F (EditorLinkTest, TheWindowClaimsFollowsUnplugAndPauseAndReportsAUnitInUse)
{
    const auto unit = plug ("ostro2,label=A");
    const auto processor = makeProcessor();
    processor->autoConnectEnabled = false;   // the user chooses, as after forgetting a device
    OpenWindow window (*processor);

    const auto refresh = [&] { EditorLinkTest::refresh (window); };

    ASSERT_TRUE (eventually ([&] { refresh(); return window.tiles().size() == 1; }));
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));
    EXPECT_TRUE (eventually ([&] { refresh(); return window.tiles().front()->getCaption() == "Ostro II A"; }))
        << window.tiles().front()->getCaption();

    window.tiles().front()->onClick();
    EXPECT_TRUE (processor->getSessionInfo().connected);
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_TRUE (window.shows ("banner1")) << "the Ostro II's Home page";
    EXPECT_EQ (window.message(), "");

    unplug (unit);
    EXPECT_TRUE (eventually ([&] { refresh(); return window.message() == "The device was disconnected"; }));
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));

    plug ("ostro2,label=A");
    ASSERT_TRUE (eventually ([&] { refresh(); return window.tiles().size() == 1; }));
    EXPECT_EQ (window.message(), "The device was disconnected") << "until a device connects";
    window.tiles().front()->onClick();
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_EQ (window.message(), "") << "a connected device takes the message away";

    // The host stops sending blocks: the processor lets the unit go and the window says why.
    const auto lastBlockMs = processor->lastProcessBlockMs.load();
    processor->runPauseWatchdog (lastBlockMs + 60000);
    refresh();
    EXPECT_EQ (window.message(), "Plugin is disabled/bypassed");
    EXPECT_FALSE (window.shows ("settingsButton"));
    ASSERT_EQ (window.tiles().size(), 1u);
    EXPECT_FALSE (window.tiles().front()->isEnabled());

    processor->runPauseWatchdog (lastBlockMs);
    refresh();
    EXPECT_TRUE (processor->getSessionInfo().connected) << "the unit is taken back";
    EXPECT_TRUE (window.shows ("settingsButton"));
    EXPECT_EQ (window.message(), "");

    // Another instance takes the unit while this window has let it go.
    dynamic_cast<juce::Button*> (findControl (*window.editor, "connectionButton"))->onClick();
    const auto other = makeProcessor();
    ASSERT_EQ (other->connectDeviceLocked (window.tiles().front()->getSlot()), PluginAudioProcessor::DeviceConnectResult::connected);

    window.tiles().front()->onClick();
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
    EXPECT_FALSE (processor->getSessionInfo().connected);
}

TEST_F (EditorLinkTest, AUnitAnotherProcessHoldsIsInUseUntilThatProcessEnds)
{
    plug ("kavel,label=B");
    auto owner = startClient ({ "own" });   // claims the unit's stream, as a plug-in elsewhere does
    ASSERT_EQ (owner->readLine(), "owner");

    const auto processor = makeProcessor();
    processor->autoConnectEnabled = false;
    OpenWindow window (*processor);
    ASSERT_TRUE (eventually ([&] { refresh (window); return window.tiles().size() == 1; }));

    window.tiles().front()->onClick();
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
    EXPECT_FALSE (processor->getSessionInfo().connected);
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));

    owner->kill (SIGKILL);
    owner->wait();
    const BlockView view;
    const auto slot = window.tiles().front()->getSlot();
    ASSERT_TRUE (eventually ([&] { return ! view[slot].isStreamRunning(); })) << "the ended owner's stream was not released";

    window.tiles().front()->onClick();
    EXPECT_TRUE (processor->getSessionInfo().connected);
    EXPECT_EQ (window.message(), "");
    EXPECT_TRUE (window.shows ("banner2")) << "the Kavel's Home page";
}

// The processor lets its unit go and claims it again on its own: the host sends no block for
// 251 ms and then does again (also when another unit was plugged in meanwhile), the host prepares
// a rate of the other family, or the driver ends the stream under a halted endpoint. The user
// asked for none of it: the Settings page, the wizard on its play-back step and the armed
// calibration stay, in the open window and in one opened after.
TEST_F (EditorLinkTest, TheProcessorsOwnClaimsAgainKeepTheUsersWork)
{
    enum class Reclaim { afterAPause, afterAPauseWithAnotherUnitPlugged, afterARateFamilyChange, afterTheStreamEnded };

    struct Case
    {
        const char* what;
        Reclaim reclaim;
        bool windowOpen;
    };

    const Case cases[] = {
        { "blocks stop and return, window open", Reclaim::afterAPause, true },
        { "blocks stop and return, window closed", Reclaim::afterAPause, false },
        { "blocks stop and return, another unit plugged meanwhile, window open", Reclaim::afterAPauseWithAnotherUnitPlugged, true },
        { "blocks stop and return, another unit plugged meanwhile, window closed", Reclaim::afterAPauseWithAnotherUnitPlugged, false },
        { "another rate family, window open", Reclaim::afterARateFamilyChange, true },
        { "another rate family, window closed", Reclaim::afterARateFamilyChange, false },
        { "the stream ended, window open", Reclaim::afterTheStreamEnded, true },
        { "the stream ended, window closed", Reclaim::afterTheStreamEnded, false },
    };

    for (const auto& c : cases)
    {
        const auto unit = plug ("metraxa");
        std::optional<unsigned> pluggedWhilePaused;
        {
            const auto processor = makeProcessor();
            runPendingUpdate (*processor);   // the first update takes the only unit
            ASSERT_TRUE (processor->getSessionInfo().connected) << c.what;
            PlayingBlocks blocks (*processor);
            auto window = std::make_unique<OpenWindow> (*processor);
            walkWizardToPlayBack (*window);
            const auto wizardState = processor->wizardState;
            blocks.run();

            if (! c.windowOpen)
                window.reset();

            const auto refreshOpenWindow = [&] { if (window != nullptr) refresh (*window); };

            switch (c.reclaim)
            {
                case Reclaim::afterAPause:
                case Reclaim::afterAPauseWithAnotherUnitPlugged:
                    std::this_thread::sleep_for (std::chrono::milliseconds (260));
                    processor->timerCallback();
                    ASSERT_TRUE (processor->processingPaused.load()) << c.what;

                    if (c.reclaim == Reclaim::afterAPauseWithAnotherUnitPlugged)
                    {
                        pluggedWhilePaused = plug ("kavel");
                        ASSERT_TRUE (eventually ([&] { return processor->devicesChanged.load(); })) << c.what;
                    }

                    refreshOpenWindow();
                    blocks.run();
                    processor->timerCallback();
                    runPendingUpdate (*processor);
                    break;

                case Reclaim::afterARateFamilyChange:
                    processor->prepareToPlay (44100.0, 512);
                    blocks.run();
                    runPendingUpdate (*processor);
                    break;

                case Reclaim::afterTheStreamEnded:
                {
                    const BlockView view;
                    devctl ({ "fault", std::to_string (unit), "dead-endpoint" });
                    ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); })) << c.what;
                    blocks.run();
                    ASSERT_FALSE (processor->getSessionInfo().connected) << c.what;
                    refreshOpenWindow();
                    devctl ({ "fault", std::to_string (unit), "dead-endpoint=0" });
                    blocks.run();
                    processor->timerCallback();
                    break;
                }
            }

            ASSERT_TRUE (processor->getSessionInfo().connected) << c.what << ": the unit was not claimed again";

            if (window == nullptr)
                window = std::make_unique<OpenWindow> (*processor);

            refresh (*window);
            EXPECT_TRUE (window->wizard().isVisible()) << c.what;
            EXPECT_EQ (window->wizard().getStep(), AutoDetect::Step::playBack) << c.what;
            EXPECT_DOUBLE_EQ (processor->wizardState.previousAdjustmentMs, wizardState.previousAdjustmentMs) << c.what;
            EXPECT_NE (processor->calibrationArm.load(), PluginAudioProcessor::calibrationOff) << c.what;
            EXPECT_TRUE (processor->showSettingsPage.load()) << c.what << ": the page under the wizard";
            EXPECT_EQ (window->message(), "") << c.what;
        }

        unplug (unit);
        if (pluggedWhilePaused)
            unplug (*pluggedWhilePaused);
    }
}

// While the processor claims an ended stream again, the window shows the unit still chosen and
// settling, and the band counts down to the next claim, through claims that fail; an unplug then
// ends it with the chooser, the disconnect message and the band's own line.
TEST_F (EditorLinkTest, AStreamBeingClaimedAgainIsNoDisconnectedUnit)
{
    const auto unit = plug ("metraxa,firmware=0x0102");
    const auto processor = makeProcessor();
    runPendingUpdate (*processor);   // the first update takes the only unit
    ASSERT_TRUE (processor->getSessionInfo().connected);
    OpenWindow window (*processor);
    PlayingBlocks blocks (*processor);
    const BlockView view;
    blocks.run();

    const auto showsTheUnitSettling = [&]
    {
        refresh (window);
        return window.shows ("settingsButton") && window.shows ("settlingLabel") && ! window.shows ("selectDeviceLabel")
            && window.message().isEmpty();
    };

    devctl ({ "fault", std::to_string (unit), "dead-endpoint" });
    ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
    blocks.run();
    ASSERT_FALSE (processor->getSessionInfo().connected);
    EXPECT_TRUE (showsTheUnitSettling()) << "ended, before the first claim";

    std::int64_t now = 10000;

    for (int claim = 1; claim <= 3; ++claim)
    {
        processor->recoverEndedStream (now);
        ASSERT_TRUE (processor->getSessionInfo().connected) << "claim " << claim;
        EXPECT_TRUE (showsTheUnitSettling()) << "claim " << claim;

        ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
        blocks.run();
        processor->recoverEndedStream (now + 10);
        ASSERT_FALSE (processor->getSessionInfo().connected);
        EXPECT_TRUE (showsTheUnitSettling()) << "backing off after claim " << claim;
        EXPECT_TRUE (window.band().startsWith ("Metraxa - stream ended, claiming it again in ")) << window.band();
        now += 10 + 8000;
    }

    unplug (unit);
    ASSERT_TRUE (eventually ([&] { refresh (window); return ! processor->deviceManager->getDeviceModels().contains (0); }));
    processor->recoverEndedStream (now);
    refresh (window);
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));
    EXPECT_EQ (window.message(), "The device was disconnected");
    EXPECT_EQ (window.band(), "Q-TAVO version 2.2.0");
}

// A tile's claim that fails still ends the recovery of the unit before it: nothing claims that
// unit again unasked.
TEST_F (EditorLinkTest, AFailedTileClaimEndsTheRecoveryOfTheUnitBefore)
{
    const auto unit = plug ("metraxa");
    plug ("ostro2");
    const auto processor = makeProcessor();
    ASSERT_EQ (processor->connectDeviceLocked (0), PluginAudioProcessor::DeviceConnectResult::connected);
    const auto elsewhere = makeProcessor();
    ASSERT_EQ (elsewhere->connectDeviceLocked (1), PluginAudioProcessor::DeviceConnectResult::connected);

    OpenWindow window (*processor);
    PlayingBlocks blocks (*processor);
    const BlockView view;
    blocks.run();

    devctl ({ "fault", std::to_string (unit), "dead-endpoint" });
    ASSERT_TRUE (eventually ([&] { return ! view[0].isStreamRunning(); }));
    blocks.run();
    ASSERT_FALSE (processor->getSessionInfo().connected);
    refresh (window);

    window.editor->connectToSlot (1);   // the Ostro II's tile
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));

    devctl ({ "fault", std::to_string (unit), "dead-endpoint=0" });
    blocks.run();
    processor->recoverEndedStream (10000);
    processor->recoverEndedStream (70000);
    EXPECT_FALSE (processor->getSessionInfo().connected) << "the Metraxa was claimed again unasked";
    refresh (window);
    EXPECT_TRUE (window.shows ("selectDeviceLabel"));
    EXPECT_EQ (window.message(), "This device is already in use by another plugin");
}
