/*
 * Drives a staged editor by hand and checks what it stores in the processor and what it shows in
 * return. Input arrives through the controls' own callbacks or through values written straight
 * into the processor, and time passes only when a test calls the timer callback. Slow work such as
 * the connection check and the tile list happens on every 25th tick, so a test that changes the
 * processor runs 25 ticks before it looks at the controls. Devices are simulated by listing them
 * with the processor's device manager, and opened links are recorded for comparison.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeviceManagerTestAccess.h"

namespace
{
using View = EditorScene::View;

template <typename Control>
Control& control (PluginAudioProcessorEditor& editor, const juce::String& id)
{
    // The cast gives null for a control of another type too, so the assertion also stops on an id
    // that exists but names the wrong kind of control.
    auto* found = dynamic_cast<Control*> (findControl (editor, id));
    jassert (found != nullptr);
    return *found;
}

bool isShown (PluginAudioProcessorEditor& editor, const juce::String& id)
{
    // The id has to exist before its visibility is asked for. Otherwise a mistyped id would count
    // as hidden and let every EXPECT_FALSE on it pass.
    jassert (findControl (editor, id) != nullptr);
    return isShownIn (editor, id);
}

juce::String messageLine (PluginAudioProcessorEditor& editor)
{
    // A hidden label reads as an empty string, whatever text it still holds, so comparing with ""
    // asks whether the user sees a message.
    auto& label = control<juce::Label> (editor, "statusMessageLabel");
    return isShownIn (editor, label) ? label.getText() : juce::String();
}

/** One refresh's worth of the 10 ms timer. */
void runRefreshTicks (PluginAudioProcessorEditor& editor)
{
    // The refresh comes on every 25th tick, so 25 calls in a row contain exactly one, wherever the
    // editor's counter stands. At 10 ms a tick this is 250 ms of real time.
    for (int tick = 0; tick < 25; ++tick)
        editor.timerCallback();
}


//==================================================================================================
enum class Input { typeLatency, moveLatency, dragLatency, typeGuard, moveGuard };

// One row of the table: what the user does on the settings page, and what the processor and the
// value label must hold afterwards. Both stored values are given in every row, so a write to one
// setting that disturbs the other fails.
struct SettingsWrite
{
    const char* name;
    Input input;
    juce::String text;   // typed, or the slider value
    // In milliseconds, while the processor keeps seconds: 42.3 here is 0.0423 there.
    double storedAdjustmentMs;
    int storedGuardMs;
    // UTF-8 bytes, which must pass through CharPointer_UTF8 before they are compared, because
    // negative values are shown with the typographic minus.
    const char* shownText;
};

// The stage starts at 12.5 ms adjustment and 100 ms guard, which is why the rows for one setting
// repeat that number for the other. Adjustments are kept to one decimal and limited to 100 ms, so
// "250" stores 100 and "-12.34" stores -12.3. Text that gives no finite number stores 0 instead of
// being limited, so "1e999" ends at 0 and not at 100. The guard moves in steps of 50 from 0 to
// 250: 120 falls to 100 and 125 rises to 150. The minus sign's literal is split from the digits
// because a hex escape would swallow them.
const SettingsWrite settingsWrites[] = {
    { "no number", Input::typeLatency, "abc", 0.0, 100, "0 ms" },
    { "above the range", Input::typeLatency, "250", 100.0, 100, "+100 ms" },
    { "typographic minus", Input::typeLatency, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "12.34")), -12.3, 100, "\xe2\x88\x92" "12.3 ms" },
    { "ascii minus", Input::typeLatency, "-12.34", -12.3, 100, "\xe2\x88\x92" "12.3 ms" },
    { "not a number", Input::typeLatency, "nan", 0.0, 100, "0 ms" },
    { "too large to hold", Input::typeLatency, "1e999", 0.0, 100, "0 ms" },
    { "minus infinity", Input::typeLatency, "-inf", 0.0, 100, "0 ms" },
    { "slider moved", Input::moveLatency, "42.3", 42.3, 100, "+42.3 ms" },
    { "slider dragged", Input::dragLatency, "-55.5", -55.5, 100, "\xe2\x88\x92" "55.5 ms" },
    { "guard snaps down", Input::typeGuard, "120", 12.5, 100, "100 ms" },
    { "guard snaps up", Input::typeGuard, "125", 12.5, 150, "150 ms" },
    { "guard above the range", Input::typeGuard, "999", 12.5, 250, "250 ms" },
    { "guard below the range", Input::typeGuard, "-40", 12.5, 0, "0 ms" },
    { "guard no number", Input::typeGuard, "x", 12.5, 0, "0 ms" },
    { "guard slider", Input::moveGuard, "200", 12.5, 200, "200 ms" },
};

class EditorSettingsWrites : public testing::TestWithParam<SettingsWrite> {};

// Performs one row's input on a fresh stage, then compares the stored values, the label and the
// reported latency. Reaper is the host because its settings page has the guard controls as well as
// the latency ones.
TEST_P (EditorSettingsWrites, StoreClampedValuesAndRecomputeTheLatency)
{
    const auto& write = GetParam();
    StagedEditor stage ({ "reaper", View::settings, 0, DeviceModel::metraxa, HostType::Reaper });
    auto& editor = stage.editor();
    auto& processor = stage.processor();
    auto& latencySlider = control<juce::Slider> (editor, "latencySlider");
    auto& guardSlider = control<juce::Slider> (editor, "guardSlider");
    const auto isGuard = write.input == Input::typeGuard || write.input == Input::moveGuard;
    // Taken before the input, so that the end of the test can tell whether the reported latency
    // moved.
    const auto latencyBefore = processor.getLatencySamples();

    // Synchronous notification runs the controls' handlers inside the call, so the results can be
    // read at once without a message loop.
    switch (write.input)
    {
        case Input::typeLatency: control<juce::Label> (editor, "latencyValueLabel").setText (write.text, juce::sendNotificationSync); break;
        case Input::typeGuard:   control<juce::Label> (editor, "guardValueLabel").setText (write.text, juce::sendNotificationSync); break;
        case Input::moveLatency: latencySlider.setValue (write.text.getDoubleValue(), juce::sendNotificationSync); break;
        case Input::moveGuard:   guardSlider.setValue (write.text.getDoubleValue(), juce::sendNotificationSync); break;
        case Input::dragLatency:
            // The order is that of a real drag: start, value change, end. Between the last two the
            // label already shows the new value while the processor still holds 0.0125, the staged
            // 12.5 ms.
            latencySlider.onDragStart();
            latencySlider.setValue (write.text.getDoubleValue(), juce::sendNotificationSync);
            EXPECT_DOUBLE_EQ (processor.latencyAdjustment.load(), 0.0125) << "a drag is stored at its end only";
            EXPECT_EQ (control<juce::Label> (editor, "latencyValueLabel").getText(), juce::String (juce::CharPointer_UTF8 (write.shownText)))
                << "the value follows the thumb";
            latencySlider.onDragEnd();
            break;
    }

    // The tolerance covers the rounding of the division to seconds and the multiplication back.
    EXPECT_NEAR (processor.latencyAdjustment.load() * 1000.0, write.storedAdjustmentMs, 1e-9);
    EXPECT_EQ (processor.latencyGuardMs.load(), write.storedGuardMs);
    EXPECT_EQ (control<juce::Label> (editor, isGuard ? "guardValueLabel" : "latencyValueLabel").getText(),
               juce::String (juce::CharPointer_UTF8 (write.shownText)));
    // Typing goes into the label, so the slider has to be brought along: after "999" it must stand
    // at 250. In the slider rows it was the slider that was set.
    if (write.input == Input::typeGuard)
    {
        EXPECT_EQ (guardSlider.getValue(), write.storedGuardMs) << "the slider shows what was stored";
    }

    // The write recomputed the reported latency itself: a second recomputation changes nothing.
    const auto latencyAfter = processor.getLatencySamples();
    processor.updateLatencyLocked();
    EXPECT_EQ (processor.getLatencySamples(), latencyAfter);
    // Guard rows are left out because a guard write may store what was there before, as "120" does
    // when it snaps back to 100. An adjustment row that stored 12.5 again could not move the
    // latency either, hence the second condition.
    if (! isGuard && write.storedAdjustmentMs != 12.5)
    {
        EXPECT_NE (latencyAfter, latencyBefore);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// The row names may therefore hold spaces, which are replaced here, but no other punctuation.
INSTANTIATE_TEST_SUITE_P (Table, EditorSettingsWrites, testing::ValuesIn (settingsWrites),
                          [] (const auto& row) { return juce::String (row.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST (EditorSettings, ForceAutoplayIsStoredWithoutLatencyWork)
{
    StagedEditor stage ({ "plain", View::settings, 0, DeviceModel::ostroII });
    auto& toggle = control<juce::ToggleButton> (stage.editor(), "forceAutoplayToggle");

    // A button notifies only when its state changes. Going to false first makes the step to true a
    // real change, whatever state the toggle opened in.
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (stage.processor().forceAutoplay.load());
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (stage.processor().forceAutoplay.load());
}

TEST (EditorSettings, RefreshReloadsTheProcessorsValuesButOnlyHostsWithTheGuardReloadIt)
{
    // Reaper stands for the hosts with a guard, Bitwig Studio for those without one.
    for (const auto host : { HostType::Reaper, HostType::BitwigStudio })
    {
        StagedEditor stage ({ "settings", View::settings, 0, DeviceModel::metraxa, host });
        auto& guardSlider = control<juce::Slider> (stage.editor(), "guardSlider");
        // Set without notification, so the processor never hears of the 50. It marks the slider:
        // if 50 is still there after the refresh, the guard was not reloaded.
        guardSlider.setValue (50.0, juce::dontSendNotification);
        stage.processor().latencyAdjustment = -0.02;
        stage.processor().latencyGuardMs = 150;

        // The refresh carries the processor's values to the controls: -0.02 seconds becomes -20
        // ms, and the guard becomes 150 in Reaper but stays at the marker in Bitwig Studio.
        runRefreshTicks (stage.editor());

        EXPECT_DOUBLE_EQ (control<juce::Slider> (stage.editor(), "latencySlider").getValue(), -20.0);
        EXPECT_EQ (guardSlider.getValue(), host == HostType::Reaper ? 150.0 : 50.0) << (int) host;
    }
}

//==================================================================================================
TEST (EditorConnection, TimerFollowsUnplugPauseAndReturn)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::ostroII });
    auto& editor = stage.editor();
    auto& processor = stage.processor();
    // Kept so that the same session can be put back later, as if the device had returned.
    const auto session = processor.deviceSession.load();

    // A session of 0 stands for no connected device. Nothing is sent to the editor, which has to
    // notice at its next check.
    processor.deviceSession = 0;
    // One tick short of the check, so the editor must still show the connected view.
    for (int tick = 0; tick < 24; ++tick)
        editor.timerCallback();
    EXPECT_TRUE (isShown (editor, "settingsButton")) << "the connection is looked at every 25th tick";

    editor.timerCallback();
    EXPECT_TRUE (isShown (editor, "selectDeviceLabel"));
    EXPECT_FALSE (isShown (editor, "settingsButton"));
    EXPECT_EQ (messageLine (editor), "The device was disconnected");

    // This refresh finds the device gone before and after, so no change is seen and the message
    // must not be cleared.
    runRefreshTicks (editor);
    EXPECT_EQ (messageLine (editor), "The device was disconnected") << "the message stays until a device connects";

    processor.deviceSession = session;
    runRefreshTicks (editor);
    EXPECT_TRUE (isShown (editor, "tempoDisplay"));
    EXPECT_EQ (messageLine (editor), "");

    // The session stays valid here. Pausing alone has to bring up the chooser, with its own
    // message instead of the one for an unplugged device.
    processor.processingPaused = true;
    runRefreshTicks (editor);
    EXPECT_TRUE (isShown (editor, "selectDeviceLabel"));
    EXPECT_FALSE (isShown (editor, "settingsButton"));
    EXPECT_EQ (messageLine (editor), "Plugin is disabled/bypassed");

    // Ending the pause returns to the tempo view without a new session, and the message goes with
    // it.
    processor.processingPaused = false;
    runRefreshTicks (editor);
    EXPECT_TRUE (isShown (editor, "tempoDisplay"));
    EXPECT_EQ (messageLine (editor), "");
}

TEST (EditorConnection, EveryTickShowsTheTransport)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::kavel });
    auto& editor = stage.editor();
    auto& icon = control<PluginArtwork::ImageComponent> (editor, "transportIcon");
    // Image comparison in JUCE asks whether two images share the same pixel data, not whether they
    // look alike. The check below therefore passes when another image has been put into the icon.
    const auto stopped = icon.getImage();

    stage.processor().transportPlaying = true;
    stage.processor().displayTempo = 97;
    // A single tick must be enough, unlike the connection check, since play state and tempo are
    // shown on every one.
    editor.timerCallback();

    EXPECT_NE (icon.getImage(), stopped);
    EXPECT_TRUE (control<juce::Label> (editor, "tempoDisplay").getText().startsWith ("97"));
}

// Armed calibration with the session gone is the state an unplug leaves behind. The connection
// update has to reset the arm to 0, or the calibration would still be waiting with no device to
// measure.
TEST (EditorConnection, ACalibrationLeftArmedIsCancelledWhenTheDeviceGoes)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::metraxa });
    stage.processor().calibrationArm = PluginAudioProcessor::calibrationArmed;
    stage.processor().deviceSession = 0;

    // Called directly, so the test does not depend on where the tick counter stands.
    stage.editor().updateConnectionState (false);

    EXPECT_EQ (stage.processor().calibrationArm.load(), 0);
}

// A stored result is announced through the status field. The update copies the adjustment into the
// slider, 0.0333 seconds as 33.3 ms, and sets the status back to 0 so that the next update does
// not handle it again.
TEST (EditorConnection, ACalibrationResultShowsInTheSlider)
{
    StagedEditor stage ({ "settings", View::settings, 0, DeviceModel::metraxa });
    stage.processor().latencyAdjustment = 0.0333;
    stage.processor().calibrationStatus = PluginAudioProcessor::resultStored;

    stage.editor().updateConnectionState (false);

    EXPECT_DOUBLE_EQ (control<juce::Slider> (stage.editor(), "latencySlider").getValue(), 33.3);
    EXPECT_EQ (stage.processor().calibrationStatus.load(), 0) << "each status is taken once";
}

//==================================================================================================
TEST (EditorChooser, TilesFollowSlotOrderWithTheUnitsLabels)
{
    StagedEditor stage ({ "empty", View::chooser, 0 });
    auto& editor = stage.editor();
    // The entries are given in the order 5, 2, 7 on purpose, so that only sorting by slot yields
    // the captions expected below. The pointer lets the test remove the devices in the middle.
    auto listed = std::make_unique<ListedDevices> (
        stage.processor(), std::vector<ListedDevices::Entry> { { 5, DeviceModel::ostroII, "B" }, { 2, DeviceModel::ostroII, "" },
                                                              { 7, DeviceModel::kavel, "" } });
    runRefreshTicks (editor);

    juce::StringArray captions;
    for (auto* tile : shownTiles (editor))
        captions.add (tile->getCaption());
    // Slot 2 has no label and shows the bare model name, slot 5 adds its "B".
    EXPECT_EQ (captions, juce::StringArray ({ "Ostro II", "Ostro II B", "Kavel" }));

    DeviceManagerTestAccess::setLabel (*stage.processor().deviceManager, 2, "A");
    runRefreshTicks (editor);
    EXPECT_EQ (shownTiles (editor).front()->getCaption(), "Ostro II A") << "a label that arrives later shows";

    // The device goes between the list and the click.
    auto* staleTile = shownTiles (editor).front();
    // No tick runs after the devices go, so the editor still holds the old tile and its handler
    // can be called. The click rebuilds the tiles, so this pointer must not be used after it.
    listed.reset();
    staleTile->onClick();
    EXPECT_EQ (messageLine (editor), "The selected device is no longer available");
    EXPECT_TRUE (shownTiles (editor).empty()) << "the tiles are rebuilt";
}

// Walks the empty chooser through its three seconds of waiting on a clock the test controls, then
// through the texts of the firmware links, and last through a click on one of them.
TEST (EditorChooser, NoDevicesHelpAfterThreeSecondsWithFirmwareVersions)
{
    StagedEditor stage ({ "empty", View::chooser, 0 });
    auto& editor = stage.editor();
    auto& processor = stage.processor();
    double now = 1000000.0;
    // The clock reads this variable by reference, so adding to it moves the editor's time without
    // any waiting.
    editor.setClock ([&now] { return now; });

    // The window asked for the newest firmware at once; with the server off the answers are empty.
    juce::String text;
    // Waits up to about two seconds for the answers to the editor's own request. One that came in
    // later could overwrite the texts the test sets by hand.
    for (int wait = 0; wait < 2000 && ! processor.getCachedFirmwareText (2, text); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (processor.getCachedFirmwareText (1, text) && processor.getCachedFirmwareText (2, text));

    // Sets both firmware texts in one of three states: a null pointer means that no answer has
    // come yet, an empty string that the version is unavailable, and other text is the version.
    // The lock is held across both writes, so a reader that takes it sees the pair together.
    const auto setFirmwareTexts = [&processor] (const char* ostro, const char* kavel)
    {
        const std::lock_guard lock (processor.displayTextLock);
        processor.latestFirmwareText[0] = ostro == nullptr ? nullptr : std::make_shared<const juce::String> (ostro);
        processor.latestFirmwareText[1] = kavel == nullptr ? nullptr : std::make_shared<const juce::String> (kavel);
    };
    // Puts both texts back to "no answer yet", undoing what the request left.
    setFirmwareTexts (nullptr, nullptr);

    // A listed device stops the clock; the empty list starts it anew, on the test's clock.
    {
        const ListedDevices one (processor, std::vector<DeviceModel> { DeviceModel::metraxa });
        runRefreshTicks (editor);
    }
    // The device went with the scope above, so this refresh is the first to see an empty list and
    // starts the three seconds at the current value of the clock.
    runRefreshTicks (editor);
    EXPECT_EQ (control<juce::Label> (editor, "selectDeviceLabel").getText(), "Select a device");
    EXPECT_TRUE (isShown (editor, "noDevicesLabel"));

    // 2999 ms after the start the help must still be hidden. One more millisecond makes exactly
    // 3000, which already counts.
    now += 2999.0;
    runRefreshTicks (editor);
    EXPECT_FALSE (isShown (editor, "stepTitle0"));

    now += 1.0;
    runRefreshTicks (editor);
    EXPECT_EQ (control<juce::Label> (editor, "selectDeviceLabel").getText(), "No devices found");
    EXPECT_FALSE (isShown (editor, "noDevicesLabel"));
    for (const auto* id : { "stepTitle0", "stepTitle2", "stepBody1", "firmwareLink0", "firmwareLink1" })
        EXPECT_TRUE (isShown (editor, id)) << id;

    struct Texts { const char* ostro; const char* kavel; const char* shownOstro; const char* shownKavel; };
    // The three states in turn. A Kavel version is shown with "Kvr" before the number, an Ostro
    // version as it is.
    const Texts texts[] = {
        { nullptr, nullptr, "Ostro: checking...", "Kavel: checking..." },
        { "", "", "Ostro: unavailable", "Kavel: unavailable" },
        { "1.4", "2.1", "Ostro: 1.4", "Kavel: Kvr 2.1" },
    };
    for (const auto& t : texts)
    {
        setFirmwareTexts (t.ostro, t.kavel);
        runRefreshTicks (editor);
        EXPECT_EQ (control<juce::HyperlinkButton> (editor, "firmwareLink0").getButtonText(), t.shownOstro);
        EXPECT_EQ (control<juce::HyperlinkButton> (editor, "firmwareLink1").getButtonText(), t.shownKavel);
    }

    std::vector<juce::String> opened;
    // Records the opened addresses while it is in scope, so it has to exist before the click.
    const LinkOpener::ScopedLinkOpener recorder ([&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    control<OpenedLink> (editor, "firmwareLink1").clicked();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front(), juce::String (HelpLinks::siteAddress) + "/q-tavo-download-newest-kavel-fw");
}

//==================================================================================================
struct BandCase
{
    const char* name;
    const char* text;
    // Decides how the notice is shown: 0 is plain text, 1 a new plug-in version, 2 and 3 new
    // firmware for the Ostro and the Kavel. The last three become links, each with its own page.
    std::int32_t kind;
    // The label given to the attached unit before the notice is published.
    const char* label;
    const char* shown;
    bool asLink;
    const char* address;   // after the help site's address
};

// A new plug-in version is never replaced by another notice, so it comes last.
const BandCase bandCases[] = {
    { "information", "FW 1.4", 0, "", "Ostro II - FW 1.4", false, "" },
    { "information with a label", "Ostro II - FW 1.4", 0, "B", "Ostro II B - FW 1.4", false, "" },
    { "new firmware", "New firmware 1.5", 2, "", "Ostro II - New firmware 1.5", true, "/q-tavo-download-newest-ostro-fw" },
    { "new kavel firmware", "New firmware 2.2", 3, "", "Ostro II - New firmware 2.2", true, "/q-tavo-download-newest-kavel-fw" },
    { "new version", "Q-TAVO 2.0 is available", 1, "", "Q-TAVO 2.0 is available", true, "/q-tavo-download-newest-version" },
};

TEST (EditorBottomBand, ShowsTheProcessorsRecordAsLabelOrLink)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::ostroII, HostType::Reaper });
    auto& editor = stage.editor();
    auto& processor = stage.processor();
    auto& link = control<OpenedLink> (editor, "bottomBandLink");

    // The band puts the unit's name before a notice without doubling it: "Ostro II - FW 1.4" with
    // label "B" becomes "Ostro II B - FW 1.4". A new plug-in version concerns no unit and stays as
    // it is. The link follows the kind and not the attached model, so kind 3 leads to the Kavel
    // page although an Ostro II is connected.
    for (const auto& c : bandCases)
    {
        SCOPED_TRACE (c.name);
        // Set ahead of the refresh, since the shown name is made from the label. An empty one also
        // clears the "B" of an earlier row.
        DeviceManagerTestAccess::setLabel (*processor.deviceManager, AttachedDeviceBlock::slot, c.label);
        processor.publishBottomBand (c.text, c.kind);
        runRefreshTicks (editor);

        // Exactly one of the two controls may be visible, so both are checked in every row.
        EXPECT_EQ (isShown (editor, "bottomBandLink"), c.asLink);
        EXPECT_EQ (isShown (editor, "bottomBandLabel"), ! c.asLink);
        EXPECT_EQ (c.asLink ? link.getButtonText() : control<juce::Label> (editor, "bottomBandLabel").getText(), c.shown);
        if (c.asLink)
        {
            EXPECT_EQ (link.getLinkUrl().toString (true), juce::String (HelpLinks::siteAddress) + c.address);
        }
        EXPECT_EQ (link.getTooltip(), "") << "links never show their address";
    }
}

TEST (EditorBottomBand, HelpButtonOpensTroubleshootingOnlyWhileConnectedAndRunning)
{
    StagedEditor stage ({ "home", View::home, 0, DeviceModel::ostroII, HostType::Reaper });
    auto& editor = stage.editor();
    auto& processor = stage.processor();
    auto& help = control<juce::Button> (editor, "helpButton");
    std::vector<juce::String> opened;
    const LinkOpener::ScopedLinkOpener recorder ([&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); });

    processor.publishBottomBand ("FW 1.4", 0);
    runRefreshTicks (editor);
    EXPECT_TRUE (isShownIn (editor, help));
    EXPECT_EQ (help.getTooltip(), "Any troubles?");
    // The address is built from the stage: its host gives "reaper" and its device "ostro-ii".
    help.onClick();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front(), juce::String (HelpLinks::siteAddress) + "/q-tavo-help-troubleshooting?daw=reaper&device=ostro-ii&os=windows");

    processor.processingPaused = true;
    runRefreshTicks (editor);
    EXPECT_FALSE (isShownIn (editor, help));
    EXPECT_EQ (control<juce::Label> (editor, "bottomBandLabel").getText(), "Ostro II - FW 1.4") << "paused, the band still names the unit";
    // The button is hidden by now, but its handler can still be called. It must open nothing, so
    // the count stays at 1.
    help.onClick();
    EXPECT_EQ (opened.size(), 1u) << "no address while paused";
}

TEST (EditorBottomBand, NewVersionLinksToTheKavelPageWhenOnlyKavelsAreFound)
{
    // Two Kavels lead to the Kavel page. One Metraxa beside a Kavel is enough for the general
    // page.
    for (const auto& [models, address] : { std::pair { std::vector { DeviceModel::kavel, DeviceModel::kavel }, "/q-tavo-download-newest-version-kavel" },
                                           std::pair { std::vector { DeviceModel::kavel, DeviceModel::metraxa }, "/q-tavo-download-newest-version" } })
    {
        StagedEditor stage ({ "empty", View::chooser, 0 });
        // Has to outlive the refresh below, which looks at the listed devices to choose the
        // address.
        const ListedDevices listed (stage.processor(), models);
        stage.processor().publishBottomBand ("Q-TAVO 2.0 is available", 1);
        runRefreshTicks (stage.editor());

        EXPECT_EQ (control<OpenedLink> (stage.editor(), "bottomBandLink").getLinkUrl().toString (true),
                   juce::String (HelpLinks::siteAddress) + address);
    }
}

//==================================================================================================
TEST (EditorConnection, AFailedReclaimIsReportedAsATilesClaimWouldBe)
{
    // The staged block is no listed device, so the reclaim finds it gone.
    StagedEditor stage ({ "settling", View::home, 0, DeviceModel::metraxa, HostType::UnknownHost, false, true });
    auto& editor = stage.editor();

    // The link gives up the session and tries to claim the same unit again. As that fails, the
    // editor must fall back to the chooser with the message a failed tile click gives.
    control<juce::Button> (editor, "restartSettlingLink").onClick();

    EXPECT_FALSE (stage.processor().getSessionInfo().connected);
    EXPECT_TRUE (isShown (editor, "selectDeviceLabel"));
    EXPECT_EQ (messageLine (editor), "The selected device is no longer available");

    // The next check finds no session, just as after an unplug, but must not replace the message
    // with "The device was disconnected".
    runRefreshTicks (editor);
    EXPECT_EQ (messageLine (editor), "The selected device is no longer available") << "not taken for an unplug";
}
} // namespace
