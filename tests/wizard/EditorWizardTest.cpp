/*
 * Drives the plug-in window and its processor together through the wizard's whole life: opening,
 * stepping, arming, results, closing and rebuilding. Tests press controls by id, write the
 * processor's fields where the audio thread or a connect would, then call refresh() so that the
 * window's timer code picks the change up. The place of the wizard and the calibration arm live in
 * the processor, so they outlast reopenEditor(), and much of what is checked is which of them a
 * new window may act on.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

#include "wizard/AutoDetectWizard.h"

namespace
{
using AutoDetect::Step;
using Processor = PluginAudioProcessor;

/** A connected window on the Settings page, as a user opens Auto-detect from it. */
struct WizardStage
{
    StagedEditor stage;

    // Nothing in the fixture sets a latency; the 12.5 ms that the tests expect as the previous
    // adjustment comes with the stage.
    explicit WizardStage (HostType host = HostType::UnknownHost, DeviceModel model = DeviceModel::ostroII)
        : stage ({ "wizard", EditorScene::View::settings, 0, model, host })
    {
    }

    Processor& processor()                 { return stage.processor(); }
    PluginAudioProcessorEditor& editor()   { return stage.editor(); }
    // Looked up afresh on every call, because reopenEditor() replaces the window and a kept
    // reference would dangle. The control has to exist while hidden too, since wizardShown() reads
    // its visibility.
    AutoDetectWizard& wizard()             { return dynamic_cast<AutoDetectWizard&> (*findControl (editor(), "wizard")); }
    bool press (const char* id)            { return pressButton (editor(), id); }
    bool wizardShown()                     { return wizard().isVisible(); }
    juce::Rectangle<int> windowBounds()    { return editor().getLocalBounds(); }
    std::int32_t arm()                     { return processor().calibrationArm.load(); }

    /** One refresh's worth of the window's 10 ms timer. */
    void refresh()
    {
        // 25 ticks of 10 ms make 250 ms. The callback is called directly, so no test waits for
        // real time or needs a running message loop.
        for (int tick = 0; tick < 25; ++tick)
            editor().timerCallback();
    }

    /** Opens the wizard from Auto-detect and walks it to play-back with the audio source. */
    void walkToPlayBack()
    {
        // A failing ASSERT here leaves only this helper, not the test that called it, so the first
        // failure reported is the one to look at.
        ASSERT_TRUE (press ("autoDetectButton"));
        ASSERT_TRUE (press ("wizardChoiceAudio"));
        // The audio choice moves the wizard on by itself, so two presses are enough: the first
        // leads to route, the second to play-back.
        ASSERT_TRUE (press ("wizardNext"));
        ASSERT_TRUE (press ("wizardNext"));
        ASSERT_EQ (wizard().getStep(), Step::playBack);
    }

    // Checks the stored place and the atomic wizardActive flag together, as the two must agree.
    // The source is 0 for audio and 1 for MIDI; previousMs is the adjustment from when the wizard
    // opened, not the current one.
    void expectStored (bool active, Step step, int source, double previousMs)
    {
        const auto& state = processor().wizardState;
        EXPECT_EQ (state.active, active);
        EXPECT_EQ (state.step, (int) step);
        EXPECT_EQ (state.source, source);
        EXPECT_DOUBLE_EQ (state.previousAdjustmentMs, previousMs);
        EXPECT_EQ (processor().wizardActive.load(), active);
    }

    bool settingsPageShown()   { return isShownIn (editor(), "latencySlider"); }
};

// The window's own size, and the size it takes while the wizard is open.
const juce::Rectangle<int> narrow { 0, 0, 500, 315 };
const juce::Rectangle<int> wide { 0, 0, 680, 428 };

//==================================================================================================
TEST (EditorWizard, AutoDetectOpensTheWizardInTheWideWindowAndStoresItsPlace)
{
    // FL Studio skips the choice of source: it starts on record with source 1, the value the MIDI
    // choice stores elsewhere.
    const struct { HostType host; Step start; int source; } cases[] = {
        { HostType::UnknownHost, Step::chooseSource, 0 },
        { HostType::SteinbergCubase10_5, Step::chooseSource, 0 },
        { HostType::FruityLoops, Step::record, 1 },
    };

    for (const auto& c : cases)
    {
        WizardStage s (c.host);
        ASSERT_TRUE (s.press ("autoDetectButton"));

        EXPECT_TRUE (s.wizardShown());
        EXPECT_EQ (s.windowBounds(), wide);
        EXPECT_EQ (boundsInWindow (s.editor(), s.wizard()), wide);
        EXPECT_EQ (s.wizard().getStep(), c.start);
        s.expectStored (true, c.start, c.source, 12.5);
        EXPECT_EQ (s.arm(), Processor::calibrationOff);

        // The first refresh after opening must leave the wizard alone; one that took the new state
        // for a stale one would close it again.
        s.refresh();
        EXPECT_TRUE (s.wizardShown());
        EXPECT_TRUE (dynamic_cast<juce::Button&> (*findControl (s.editor(), "autoDetectButton")).getToggleState());
    }
}

TEST (EditorWizard, WhereAutoDetectIsNotOfferedNoWizardOpensAndAnArmedCalibrationIsCancelled)
{
    for (const auto luna : { false, true })
    {
        // The Luna case keeps an unknown host type, which is otherwise offered Auto-detect, so
        // only the hostIsLuna flag can be what refuses it.
        WizardStage s (luna ? HostType::UnknownHost : HostType::Reaper);
        s.processor().hostIsLuna = luna;
        // Plants both leftovers that make a rebuilt window open the wizard on other hosts: an
        // active stored place and an armed calibration.
        s.processor().wizardState = { true, (int) Step::playBack, 0, 0.0 };
        s.processor().calibrationArm = Processor::calibrationArmed;
        s.stage.reopenEditor();

        EXPECT_FALSE (s.wizardShown());
        EXPECT_EQ (s.windowBounds(), narrow);
        EXPECT_FALSE (isShownIn (s.editor(), "autoDetectButton"));
        // Calls past the hidden button, so the refusal has to be in openWizard() itself and not
        // just in the button's visibility.
        s.editor().openWizard (Step::record, AutoDetect::Source::audio, 0.0);
        EXPECT_FALSE (s.wizardShown());
        EXPECT_EQ (s.arm(), Processor::calibrationOff);
    }
}

TEST (EditorWizard, TheCalibrationIsArmedExactlyWhilePlayBackShows)
{
    WizardStage s;
    ASSERT_TRUE (s.press ("autoDetectButton"));
    ASSERT_TRUE (s.press ("wizardChoiceMidi"));
    EXPECT_EQ (s.arm(), Processor::calibrationOff);
    ASSERT_TRUE (s.press ("wizardNext"));
    EXPECT_EQ (s.arm(), Processor::calibrationOff);
    s.expectStored (true, Step::route, 1, 12.5);

    ASSERT_TRUE (s.press ("wizardNext"));
    EXPECT_EQ (s.arm(), Processor::calibrationArmed);
    s.expectStored (true, Step::playBack, 1, 12.5);

    // The audio thread starts listening; refreshes must not arm it afresh.
    s.processor().calibrationArm = Processor::calibrationListening;
    s.refresh();
    s.refresh();
    EXPECT_EQ (s.arm(), Processor::calibrationListening);

    ASSERT_TRUE (s.press ("wizardBack"));
    EXPECT_EQ (s.arm(), Processor::calibrationOff);
    // No refresh has run since Back, so the stopped status left by cancelling is still waiting
    // here; a refresh would take it and leave nothingNew.
    EXPECT_EQ (s.processor().calibrationStatus.load(), Processor::stopped);

    ASSERT_TRUE (s.press ("wizardNext"));
    EXPECT_EQ (s.arm(), Processor::calibrationArmed) << "play-back shown again arms again";
}

TEST (EditorWizard, ArmingRefusedWhileTheBlockSizeChangesIsRetriedByTheNextRefresh)
{
    WizardStage s;
    // Set before the walk, so that the arming attempted on entering play-back is the one refused.
    s.processor().blockSizeHandshakePending = true;
    s.walkToPlayBack();
    EXPECT_EQ (s.arm(), Processor::calibrationOff);

    // A whole refresh with the handshake still pending shows that the retry is refused as well,
    // not merely delayed by one tick.
    s.refresh();
    EXPECT_EQ (s.arm(), Processor::calibrationOff);

    s.processor().blockSizeHandshakePending = false;
    s.refresh();
    EXPECT_EQ (s.arm(), Processor::calibrationArmed);
}

TEST (EditorWizard, TheCalibrationStatusBecomesTheListeningStatus)
{
    const struct { std::int32_t status; ListenStatus shown; std::int32_t armAfter; } cases[] = {
        { Processor::listening, ListenStatus::listening, Processor::calibrationListening },
        { Processor::nothingArrived, ListenStatus::nothingArrived, Processor::calibrationListening },
        { Processor::offsetOutOfRange, ListenStatus::offsetOutOfRange, Processor::calibrationListening },
        // A calibration stopped under the window is armed again while play-back still shows.
        { Processor::stopped, ListenStatus::ready, Processor::calibrationArmed },
    };

    for (const auto& c : cases)
    {
        WizardStage s;
        s.walkToPlayBack();
        // Stopped is paired with an arm that is off, the state cancelling leaves. The other
        // statuses come while listening, and the arm has to stay there: armed again, it would
        // restart a running calibration.
        s.processor().calibrationArm = c.status == Processor::stopped ? Processor::calibrationOff : Processor::calibrationListening;
        s.processor().calibrationStatus = c.status;
        s.refresh();

        EXPECT_EQ (s.wizard().getListenStatus(), c.shown) << c.status;
        EXPECT_EQ (s.wizard().getStep(), Step::playBack) << c.status;
        EXPECT_EQ (s.arm(), c.armAfter) << c.status;
        // Reading the status replaces it with nothingNew, so one report is not handled again on
        // the next tick.
        EXPECT_EQ (s.processor().calibrationStatus.load(), Processor::nothingNew) << "taken once";
    }
}

TEST (EditorWizard, AStoredResultMovesTheSliderAndTheWizardToItsLastStep)
{
    WizardStage s;
    s.walkToPlayBack();

    // As the audio thread leaves a measurement.
    s.processor().latencyAdjustment = -0.0231;
    s.processor().calibrationArm = Processor::calibrationOff;
    s.processor().calibrationStatus = Processor::resultStored;
    s.refresh();

    EXPECT_EQ (s.wizard().getStep(), Step::done);
    // The processor keeps the adjustment in seconds while the wizard and the slider show
    // milliseconds: -0.0231 becomes -23.1.
    EXPECT_DOUBLE_EQ (s.wizard().getResultMs(), -23.1);
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (*findControl (s.editor(), "latencySlider")).getValue(), -23.1);
    // The label uses the true minus sign, U+2212, not a hyphen. The literal is split after its
    // last byte because a hex escape takes in every hex digit that follows, and would swallow the
    // 23.
    EXPECT_EQ (dynamic_cast<juce::Label&> (*findControl (s.editor(), "latencyValueLabel")).getText(),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "23.1 ms")));
    EXPECT_EQ (s.wizard().getStepTexts().body, "Ostro II is now in time with your DAW.");
    // The stored place turns inactive as soon as the result arrives, although the wizard still
    // shows it; that is what keeps a rebuilt window from reopening on it. The previous adjustment
    // stays at 12.5 and is not overwritten by the result.
    s.expectStored (false, Step::done, 0, 12.5);
    EXPECT_EQ (s.arm(), Processor::calibrationOff);

    // A rebuilt window does not reopen the wizard on its result.
    s.stage.reopenEditor();
    EXPECT_FALSE (s.wizardShown());
    EXPECT_EQ (s.windowBounds(), narrow);

    // Done closes the wizard onto the Settings page.
    s.stage.reopenEditor();
    s.walkToPlayBack();
    s.processor().calibrationStatus = Processor::resultStored;
    s.refresh();
    // On the last step the same button serves as Done.
    ASSERT_TRUE (s.press ("wizardNext"));
    EXPECT_FALSE (s.wizardShown());
    EXPECT_EQ (s.windowBounds(), narrow);
    EXPECT_TRUE (s.settingsPageShown());
}

// A result is applied to the slider whether or not a wizard is open, but does not open one, so the
// window keeps its narrow size.
TEST (EditorWizard, AResultWithoutTheWizardMovesOnlyTheSlider)
{
    WizardStage s;
    s.processor().latencyAdjustment = 0.0402;
    s.processor().calibrationStatus = Processor::resultStored;
    s.refresh();

    EXPECT_FALSE (s.wizardShown());
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (*findControl (s.editor(), "latencySlider")).getValue(), 40.2);
    EXPECT_EQ (s.windowBounds(), narrow);
}

TEST (EditorWizard, ARebuiltWindowReopensTheWizardWhereItWasWithoutArmingAgain)
{
    WizardStage s;
    s.walkToPlayBack();
    // Listening differs from the armed value that a fresh arming would write, so the check after
    // the rebuild can tell adopting from arming again.
    s.processor().calibrationArm = Processor::calibrationListening;
    s.processor().latencyAdjustment = 0.030;   // the slider moved since the wizard opened

    s.stage.reopenEditor();

    EXPECT_TRUE (s.wizardShown());
    EXPECT_EQ (s.windowBounds(), wide);
    EXPECT_EQ (s.wizard().getStep(), Step::playBack);
    // The value comes from the stored place: taking it from the current adjustment would give 30
    // and lose what the user had before the wizard.
    EXPECT_DOUBLE_EQ (s.wizard().getPreviousAdjustmentMs(), 12.5);
    EXPECT_EQ (s.arm(), Processor::calibrationListening) << "adopted, not armed again";
    s.expectStored (true, Step::playBack, 0, 12.5);

    // A step before play-back reopens there, unarmed.
    ASSERT_TRUE (s.press ("wizardBack"));
    s.stage.reopenEditor();
    EXPECT_EQ (s.wizard().getStep(), Step::route);
    EXPECT_EQ (s.arm(), Processor::calibrationOff);
}

// Here the arm is set but no place is stored. The window rebuilds one from what it has: play-back
// as the step, source 0, and the current adjustment of 0.004 s as the previous 4.0 ms.
TEST (EditorWizard, ACalibrationLeftArmedWithoutAWizardReopensItOnPlayBack)
{
    WizardStage s;
    s.processor().calibrationArm = Processor::calibrationArmed;
    s.processor().latencyAdjustment = 0.004;
    s.stage.reopenEditor();

    EXPECT_TRUE (s.wizardShown());
    EXPECT_EQ (s.wizard().getStep(), Step::playBack);
    EXPECT_DOUBLE_EQ (s.wizard().getPreviousAdjustmentMs(), 4.0);
    EXPECT_EQ (s.arm(), Processor::calibrationArmed);
    s.expectStored (true, Step::playBack, 0, 4.0);
}

TEST (EditorWizard, ClosingCancelsTheCalibrationAndReturnsToTheWindowsOwnSize)
{
    // Both ways out cancel and shrink the window; they differ in the page left showing, Settings
    // after the close button and Home after the home button.
    const struct { const char* button; bool settingsAfter; } closers[] = {
        { "wizardClose", true },
        { "homeButton", false },
    };

    for (const auto& c : closers)
    {
        WizardStage s;
        s.walkToPlayBack();
        ASSERT_EQ (s.arm(), Processor::calibrationArmed);

        // The wizard covers the home button, so its handler is called directly instead of through
        // a press.
        if (std::string (c.button) == "homeButton")
            dynamic_cast<juce::Button&> (*findControl (s.editor(), c.button)).onClick();   // under the wizard
        else
            ASSERT_TRUE (s.press (c.button));

        EXPECT_FALSE (s.wizardShown()) << c.button;
        EXPECT_EQ (s.windowBounds(), narrow) << c.button;
        EXPECT_EQ (s.arm(), Processor::calibrationOff) << c.button;
        EXPECT_EQ (s.settingsPageShown(), c.settingsAfter) << c.button;
        EXPECT_FALSE (dynamic_cast<juce::Button&> (*findControl (s.editor(), "autoDetectButton")).getToggleState());
        // Closing clears only the active flag; the step stays at play-back. Reopening must
        // therefore go by the flag and not by the step.
        s.expectStored (false, Step::playBack, 0, 12.5);

        s.stage.reopenEditor();
        EXPECT_FALSE (s.wizardShown()) << c.button;
    }
}

// In both cases the change is made in the processor behind the window's back, and the refresh has
// to notice that the open wizard no longer belongs to it. An arm left on would reopen the wizard
// in the next window.
TEST (EditorWizard, AConnectOrALostDeviceUnderTheWizardClosesItWithNothingLeftArmed)
{
    enum class Cause { connect, lostDevice };

    for (const auto cause : { Cause::connect, Cause::lostDevice })
    {
        WizardStage s;
        s.walkToPlayBack();
        ASSERT_EQ (s.arm(), Processor::calibrationArmed);

        if (cause == Cause::connect)
        {
            // What every connect does to the window's state in the processor.
            s.processor().wizardState = {};
            s.processor().wizardActive = false;
            // Closing by the wizard's own button shows the Settings page; after a connect the
            // wizard must go without bringing that page back.
            s.processor().showSettingsPage = false;
        }
        else
            s.processor().deviceSession = 0;
        s.refresh();

        EXPECT_FALSE (s.wizardShown());
        EXPECT_EQ (s.windowBounds(), narrow);
        EXPECT_EQ (s.arm(), Processor::calibrationOff);
        EXPECT_FALSE (s.processor().wizardActive.load());
        if (cause == Cause::connect)
        {
            EXPECT_FALSE (s.settingsPageShown()) << "the connect's Home page stays";
        }

        // While play-back shows, a refresh arms again whenever the arm is off; this second one
        // proves that the retry ends with the wizard.
        s.refresh();
        EXPECT_EQ (s.arm(), Processor::calibrationOff) << "and nothing arms it again";
        s.stage.reopenEditor();
        EXPECT_FALSE (s.wizardShown());
    }
}

// A pause is not a lost device: the connection stays, so the wizard and its armed calibration must
// survive it.
TEST (EditorWizard, WhileTheHostPausesTheWizardStaysOpenAndArmed)
{
    WizardStage s;
    s.walkToPlayBack();
    s.processor().processingPaused = true;
    s.refresh();

    EXPECT_TRUE (s.wizardShown());
    EXPECT_EQ (s.windowBounds(), wide);
    EXPECT_EQ (s.arm(), Processor::calibrationArmed);
    // A greater layer lies further in front. The view behind changes during a pause, and its new
    // controls must not end up over the wizard.
    EXPECT_GT (layerInWindow (s.editor(), s.wizard()), layerInWindow (s.editor(), *findControl (s.editor(), "selectDeviceLabel")))
        << "the paused view is rebuilt behind the wizard";

    // Processing returns on the same connection: the status handling picks up where it was.
    s.processor().processingPaused = false;
    s.processor().calibrationStatus = Processor::listening;
    s.refresh();
    EXPECT_TRUE (s.wizardShown());
    EXPECT_EQ (s.wizard().getListenStatus(), ListenStatus::listening);
}

TEST (EditorWizard, ThePausedCoverLiesAboveTheWizardOverTheWholeWindow)
{
    WizardStage s;
    s.walkToPlayBack();
    // A shrunk block size brings up the cover, unlike the pause above, which only changes the view
    // behind the wizard.
    s.processor().blockSizeShrunk = true;
    s.refresh();

    auto& cover = *findControl (s.editor(), "pausedOverlay");
    EXPECT_TRUE (isShownIn (s.editor(), cover));
    EXPECT_EQ (boundsInWindow (s.editor(), cover), wide);
    EXPECT_GT (layerInWindow (s.editor(), cover), layerInWindow (s.editor(), s.wizard()));
    EXPECT_TRUE (s.wizardShown());
}

// The reverse order of the test above: the cover is already up when the wizard opens, so opening
// must not simply bring the wizard to the very front.
TEST (EditorWizard, AWizardOpenedUnderThePausedCoverStaysBelowIt)
{
    WizardStage s;
    s.processor().blockSizeShrunk = true;
    s.refresh();
    auto& cover = *findControl (s.editor(), "pausedOverlay");
    ASSERT_TRUE (isShownIn (s.editor(), cover));

    ASSERT_TRUE (s.press ("autoDetectButton"));
    EXPECT_TRUE (s.wizardShown());
    EXPECT_GT (layerInWindow (s.editor(), cover), layerInWindow (s.editor(), s.wizard()));
}
} // namespace
