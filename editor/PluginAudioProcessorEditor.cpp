/*
 * Keeps the window in step with the processor by polling it from a timer: each tick refreshes the
 * tempo and transport, and a slower refresh rereads the connection, settings, calibration and
 * bottom band. updateConnectionState is the hub: it chooses between the paused view, the device
 * chooser and the connected pages, and choosing, forgetting or restarting a unit leads back to it.
 * deviceConnected and pausedShown record which view is up; layout, help and page switching read
 * them, so they must be set before those functions run.
 */
#include "PluginAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "BottomBandText.h"
#include "Fonts.h"
#include "PageControls.h"
#include "WindowPalette.h"
#include "engine/PluginAudioProcessor.h"

using PageControls::nonNegative;

namespace
{
// Both settling delays count from the same start, so the restart link joins the help link 3000 ms
// later.
constexpr double settlingHelpDelayMs = 6500.0;
constexpr double restartSettlingDelayMs = 9500.0;
constexpr double noDevicesHelpDelayMs = 3000.0;

// updateConnectionState compares the label's text with pausedMessage and disconnectedMessage to
// tell whether the message showing is one it may clear, so these must be shown unaltered.
const juce::String pausedMessage = "Plugin is disabled/bypassed";
const juce::String disconnectedMessage = "The device was disconnected";
const juce::String noLongerAvailableMessage = "The selected device is no longer available";
const juce::String inUseMessage = "This device is already in use by another plugin";
const juce::String couldNotConnectMessage = "Could not connect to the selected device";

constexpr int timerIntervalMs = 10;
// 25 ticks of 10 ms make a full refresh about every 250 ms.
constexpr int ticksPerRefresh = 25;
} // namespace

//==================================================================================================
PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      pluginProcessor (owner),
      homePage (owner.displayTempo.load()),
      hostType (owner.hostType),
      deviceModel (owner.connectedDeviceModel.load())
{
    // An opaque component promises to cover its whole area, which paint() does with its fill.
    setOpaque (true);

    statusMessageLabel.setJustificationType (juce::Justification::centred);
    statusMessageLabel.setColour (juce::Label::textColourId, WindowPalette::messageRed);
    statusMessageLabel.setFont (makeRegularFont (12.0f));

    // Back to front: the Home page's Kavel curve runs under the sidebar's divider, and the message
    // line under the Home page's LED.
    PageControls::addHidden (*this, chooserPage, "deviceChooser");
    PageControls::addHidden (*this, statusMessageLabel, "statusMessageLabel");
    PageControls::addHidden (*this, homePage, "homePage");
    PageControls::addHidden (*this, settingsPage, "settingsPage");
    PageControls::addHidden (*this, sidebar, "sidebar");
    PageControls::addShown (*this, bottomBand, "bottomBand");

    // The stored values go in before bindPages connects the callbacks, so filling the controls
    // cannot write back to the processor. The latency adjustment is kept in seconds and shown in
    // milliseconds: 0.005 becomes 5.
    settingsPage.setHost (isLatencyGuardHost (hostType), isAutoDetectAvailable());
    settingsPage.setForceAutoplay (pluginProcessor.forceAutoplay.load());
    settingsPage.setLatencyMs (pluginProcessor.latencyAdjustment.load() * 1000.0);
    settingsPage.setGuardMs (pluginProcessor.latencyGuardMs.load());
    bindPages();

    bindWizard();
    PageControls::addHidden (*this, wizard, "wizard");
    PageControls::addHidden (*this, pausedOverlay, "pausedOverlay");

    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);
    tooltipWindow.setOpaque (false);

    setResizable (false, false);
    setSize (width, height);

    settingsPage.updateValueTexts();
    refreshDeviceChoices (true);
    restoreWizard();
    // Forced, because a window opened with no unit would otherwise see no change from its initial
    // state and never set up the chooser.
    updateConnectionState (true);
    showTransportState();
    startTimer (timerIntervalMs);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    // JUCE expects a look-and-feel to be detached from its components before it is destroyed.
    tooltipWindow.setLookAndFeel (nullptr);
}

void PluginAudioProcessorEditor::bindPages()
{
    chooserPage.onChoose = [this] (int slot) { connectToSlot (slot); };

    sidebar.onSettings = [this] { showPage (true); };
    sidebar.onHome = [this]
    {
        if (wizard.isVisible())
            closeWizard();
        showPage (false);
    };
    sidebar.onForgetDevice = [this] { forgetDevice(); };

    homePage.onRestartSettling = [this] { restartSettling(); };

    settingsPage.onLatencyChosen = [this] (double ms) { storeLatencyAdjustment (ms); };
    settingsPage.onGuardChosen = [this] (double ms)
    {
        storeLatencyGuard (ms);
        // The slider shows what was stored: a typed value lands on the guard's steps.
        settingsPage.setGuardMs (pluginProcessor.latencyGuardMs.load());
    };
    settingsPage.onForceAutoplayChanged = [this] (bool on) { pluginProcessor.forceAutoplay.exchange (on); };
}

//==================================================================================================
bool PluginAudioProcessorEditor::isAutoDetectAvailable() const
{
    // The processor recognises LUNA by its application's file name, once, at construction.
    return hostType != HostType::Reaper && ! pluginProcessor.hostIsLuna;
}

juce::Rectangle<int> PluginAudioProcessorEditor::getPageArea() const
{
    return { Sidebar::width, 0, nonNegative (getWidth() - Sidebar::width), nonNegative (getHeight() - BottomBand::height) };
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (WindowPalette::background);
}

//==================================================================================================
void PluginAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto pageArea = getPageArea();

    chooserPage.setBounds (0, 0, w, pageArea.getHeight());
    homePage.setBounds (pageArea);
    settingsPage.setBounds (pageArea);
    // One pixel wider than the page's left edge, so the sidebar, added after the pages, draws over
    // their first column.
    sidebar.setBounds (0, 0, Sidebar::width + 1, pageArea.getHeight());
    bottomBand.setBounds (0, h - BottomBand::height, w, BottomBand::height);

    // The message line's place depends on the view as well as the size, so a change of view has to
    // call resized() even though the window keeps its size.
    if (deviceConnected)
        statusMessageLabel.setBounds (117, h - 56, nonNegative (w - 129), 18);
    else
        statusMessageLabel.setBounds (20, h - 56, nonNegative (w - 40), 18);

    pausedOverlay.setBounds (pageArea);
    wizard.setBounds (getLocalBounds());
}

//==================================================================================================
void PluginAudioProcessorEditor::showConnectedView (bool connected)
{
    chooserPage.setVisible (! connected);
    sidebar.setVisible (connected);
    if (! connected)
    {
        hidePages();
        sidebar.clearPage();
    }
    repaint();
}

void PluginAudioProcessorEditor::hidePages()
{
    homePage.setVisible (false);
    settingsPage.setVisible (false);
    // Passing false for settling also stops the settling clock, so the next connection counts its
    // delays from the start.
    updateSettlingHelp (false, false);
}

void PluginAudioProcessorEditor::showPage (bool settings)
{
    // Without a unit no page may appear, and the stored page choice stays untouched for the next
    // connection.
    if (! deviceConnected)
    {
        hidePages();
        repaint();
        return;
    }

    const auto settling = pluginProcessor.isStreamSettling();

    sidebar.showPage (settings);
    homePage.setVisible (! settings);
    settingsPage.setVisible (settings);

    homePage.show (settling);
    updateSettlingHelp (settling, ! settings);
    settingsPage.show (settling, isAutoDetectAvailable());
    settingsPage.setForceAutoplay (pluginProcessor.forceAutoplay.load());
    settingsPage.updateValueTexts();

    // Kept in the processor, so configureForDevice and each refresh return to the page last
    // chosen.
    pluginProcessor.showSettingsPage = settings;

    // Raised in this order so that the paused overlay ends up above the wizard. The false keeps
    // keyboard focus where it is.
    if (wizard.isVisible())
        wizard.toFront (false);
    if (pausedOverlay.isVisible())
        pausedOverlay.toFront (false);
    repaint();
}

void PluginAudioProcessorEditor::updateSettlingHelp (bool settling, bool showLinks)
{
    if (! settling)
    {
        settlingStartMs = 0.0;
        homePage.showSettlingLinks (false, false);
        return;
    }

    // The clock keeps running while the Settings page shows, so the links can appear at once
    // on returning Home.
    const auto now = clock();
    // Zero means the clock is stopped. Started at 1000, it brings the help link at 7500 and the
    // restart link at 10500, if Home is showing.
    if (settlingStartMs <= 0.0)
        settlingStartMs = now;

    homePage.showSettlingLinks (showLinks && now - settlingStartMs >= settlingHelpDelayMs,
                                showLinks && now - settlingStartMs >= restartSettlingDelayMs);
}

// Needs deviceConnected and deviceModel to be set already: the help address, the layout and
// showPage all read them.
void PluginAudioProcessorEditor::configureForDevice()
{
    updateNoDevicesHelp();
    showConnectedView (true);

    homePage.setModel (deviceModel, HelpLinks::makeHelpUrl (HelpLinks::calibrationTakingTooLongPath, helpContext()));
    settingsPage.setModel (deviceModel);

    resized();
    updateAutoDetectToggle();
    showPage (pluginProcessor.showSettingsPage.load());
}

//==================================================================================================
void PluginAudioProcessorEditor::timerCallback()
{
    if (++timerTicks >= ticksPerRefresh)
    {
        updateConnectionState (false);
        updateNoDevicesHelp();
        timerTicks = 0;
    }

    showTransportState();
}

void PluginAudioProcessorEditor::updateConnectionState (bool force)
{
    // Hidden on every refresh and shown again at the end only while blockSizeShrunk is still set,
    // so the overlay goes away once the flag clears or another view takes over.
    pausedOverlay.setVisible (false);
    refreshBottomBand();
    // Read before any branch changes the flag, since the difference is what tells a new or lost
    // connection from an unchanged one.
    const auto wasConnected = deviceConnected;

    if (pluginProcessor.processingPaused.load())
    {
        showPausedView (force);
        return;
    }

    if (pausedShown)
    {
        pausedShown = false;
        // The paused view has replaced the normal one, so whichever view follows must be set up
        // again even if the connection is the same as before.
        force = true;
        chooserPage.setTilesEnabled (true);
        if (statusMessageLabel.getText() == pausedMessage)
            clearStatusMessage();
    }

    // While the processor claims an ended stream again, its unit stays the chosen one: the page
    // shows it settling and the band counts down to the next claim.
    if (! isUnitChosen())
    {
        deviceConnected = false;
        // A calibration cannot finish without its device.
        if (pluginProcessor.calibrationArm.load() != 0)
            pluginProcessor.cancelCalibration();
        if (wizard.isVisible())
            closeWizard();
        refreshDeviceChoices (force);
        if (wasConnected || force)
        {
            showDeviceChooser();
            // Shown only at the moment of loss. Later refreshes leave the line alone, so a refusal
            // shown since then is not overwritten.
            if (wasConnected)
                showStatusMessage (disconnectedMessage);
        }
        return;
    }

    const auto model = pluginProcessor.connectedDeviceModel.load();
    const auto modelChanged = model != deviceModel;
    deviceModel = model;
    deviceConnected = true;

    if (! wasConnected && statusMessageLabel.getText() == disconnectedMessage)
        clearStatusMessage();
    // The fonts, places and help address are set up only when something changed; the steps below
    // run on every refresh.
    if (! wasConnected || modelChanged || force)
        configureForDevice();

    settingsPage.setAutoDetectEnabled (isAutoDetectAvailable() && ! pluginProcessor.isStreamSettling());
    refreshSettingsFromProcessor();
    closeWizardIfStateCleared();
    handleCalibrationStatus (pluginProcessor.takeCalibrationStatus());
    updateCalibrationArming();
    // Repeated on every refresh because settling can begin or end without a change of connection,
    // and the settling links appear by elapsed time.
    showPage (pluginProcessor.showSettingsPage.load());

    if (pluginProcessor.blockSizeShrunk.load())
    {
        // Over the wizard the overlay covers the whole window; otherwise it covers only the page,
        // leaving the sidebar and bottom band uncovered.
        pausedOverlay.setBounds (wizard.isVisible() ? getLocalBounds() : getPageArea());
        pausedOverlay.show (hostType, wizard.isVisible() && getWidth() > width);
    }
}

void PluginAudioProcessorEditor::refreshSettingsFromProcessor()
{
    // The processor owns the values: a restored state or a calibration result shows at the next
    // refresh, except under the user's own drag.
    if (! settingsPage.isDraggingLatency())
        settingsPage.setLatencyMs (pluginProcessor.latencyAdjustment.load() * 1000.0);
    if (isLatencyGuardHost (hostType))
        settingsPage.setGuardMs (pluginProcessor.latencyGuardMs.load());
    settingsPage.updateValueTexts();
    updateAutoDetectToggle();
}

void PluginAudioProcessorEditor::connectToSlot (int slot)
{
    // Removes the last attempt's message first, since a successful claim writes none of its own.
    clearStatusMessage();
    showConnectResult (pluginProcessor.connectDeviceLocked (slot));
}

void PluginAudioProcessorEditor::showConnectResult (PluginAudioProcessor::DeviceConnectResult result)
{
    using Result = PluginAudioProcessor::DeviceConnectResult;

    if (result == Result::connected)
    {
        updateConnectionState (true);
        return;
    }

    // A failed claim has let go of the unit the window showed: the chooser comes first, and the
    // refusal replaces any word of an unplugged device.
    if (deviceConnected)
    {
        // Clearing the flag beforehand makes updateConnectionState see no lost connection, so it
        // opens the chooser without the disconnected message.
        deviceConnected = false;
        updateConnectionState (true);
    }

    switch (result)
    {
        case Result::noLongerAvailable:
            showStatusMessage (noLongerAvailableMessage);
            // The list offered a unit that is gone, so it is rebuilt at once rather than at the
            // next refresh.
            refreshDeviceChoices (true);
            break;
        case Result::inUse:
            showStatusMessage (inUseMessage);
            break;
        case Result::failed:
        default:
            // A refusal while paused needs no words: the paused view already says why.
            if (! pluginProcessor.processingPaused.load())
                showStatusMessage (couldNotConnectMessage);
            break;
    }
}

void PluginAudioProcessorEditor::restartSettling()
{
    // The clock starts over, so both links hide and must wait out their full delays again.
    settlingStartMs = 0.0;
    homePage.showSettlingLinks (false, false);

    // A reclaim is reported as a tile's claim would be.
    if (const auto result = pluginProcessor.reconnectIfSettling())
        showConnectResult (*result);
    else
        updateConnectionState (true);
}

void PluginAudioProcessorEditor::showPausedView (bool force)
{
    pausedShown = true;
    // Cleared although the processor may still hold its unit: after the pause the unit then counts
    // as newly connected and its page is set up again, with no disconnected message.
    deviceConnected = false;
    refreshDeviceChoices (force);
    showDeviceChooser();

    chooserPage.setTilesEnabled (false);
    showStatusMessage (pausedMessage);
}

void PluginAudioProcessorEditor::showDeviceChooser()
{
    // Callers clear deviceConnected first, as the layout and the no-devices help below both depend
    // on it.
    showConnectedView (false);
    resized();
    updateNoDevicesHelp();
}

void PluginAudioProcessorEditor::forgetDevice()
{
    pluginProcessor.forgetDevice();
    // Cleared before the refresh so that letting go on purpose is not reported as a disconnection.
    deviceConnected = false;
    pausedShown = false;
    clearStatusMessage();
    refreshDeviceChoices (true);
    updateConnectionState (true);
}

void PluginAudioProcessorEditor::refreshDeviceChoices (bool force)
{
    auto& manager = *pluginProcessor.deviceManager;
    const auto snapshot = manager.getDeviceModels();
    std::vector<std::pair<int, DeviceModel>> entries;
    std::array<juce::String, DeviceManager::numSlots> labels;
    std::vector<ListedDevice> listed;

    for (int slot = 0; slot < DeviceManager::numSlots; ++slot)
    {
        if (! snapshot.contains (slot))
            continue;
        entries.emplace_back (slot, snapshot.modelOf (slot));
        // Absent slots keep an empty label, so the whole array can be compared with the last one,
        // and a changed label alone is enough to update the tiles.
        labels[(size_t) slot] = manager.getDeviceLabel (slot, 0);
        listed.push_back ({ slot, snapshot.modelOf (slot), labels[(size_t) slot] });
    }

    // Four times a second while the chooser shows: the tiles are left alone unless something changed.
    if (! force && entries == deviceChoiceEntries && labels == deviceChoiceLabels)
        return;

    // Stored before updateNoDevicesHelp runs, because that reads deviceChoiceEntries to see
    // whether the list is empty.
    deviceChoiceEntries = std::move (entries);
    deviceChoiceLabels = labels;
    chooserPage.showDevices (listed, makeTileCaptions (listed));
    updateNoDevicesHelp();
}

void PluginAudioProcessorEditor::updateNoDevicesHelp()
{
    // Waiting means the chooser is up, not paused, and has nothing to offer. The note shows first
    // and the help replaces it after the delay: waiting from 2000, the help appears at 5000. Any
    // unit listed, a pause or a connection resets the clock to zero.
    const auto waiting = ! deviceConnected && ! pausedShown && deviceChoiceEntries.empty();
    auto helpShown = false;

    if (! waiting)
        noDevicesStartMs = 0.0;
    else
    {
        const auto now = clock();
        if (noDevicesStartMs <= 0.0)
        {
            noDevicesStartMs = now;
            // The firmware links want the newest versions by the time the help shows.
            pluginProcessor.requestFirmwarePrefetch();
        }
        helpShown = now - noDevicesStartMs >= noDevicesHelpDelayMs;
    }

    chooserPage.showHelp (helpShown);
    chooserPage.showNoDevicesNote (waiting && ! helpShown);

    if (helpShown)
        updateFirmwareLinkTexts();
}

void PluginAudioProcessorEditor::updateFirmwareLinkTexts()
{
    const auto shownVersion = [this] (DeviceModel model, const juce::String& prefix) -> juce::String
    {
        juce::String version;
        // Three outcomes: no cached answer yet gives "checking...", a cached but empty one gives
        // "unavailable", and a version is shown after its prefix, so "1.2" reads "Kavel: Kvr 1.2".
        if (! pluginProcessor.getCachedFirmwareText ((std::int32_t) model, version))
            return "checking...";
        return version.isEmpty() ? juce::String ("unavailable") : prefix + version;
    };

    chooserPage.setFirmwareTexts ("Ostro: " + shownVersion (DeviceModel::ostroII, {}),
                                  "Kavel: " + shownVersion (DeviceModel::kavel, "Kvr "));
}

void PluginAudioProcessorEditor::refreshBottomBand()
{
    const auto record = pluginProcessor.getBottomBand();
    // With no record the band keeps what it last showed.
    if (record == nullptr)
        return;

    const auto session = pluginProcessor.getSessionInfo();
    const auto chosen = isUnitChosen();
    const auto paused = pluginProcessor.processingPaused.load();
    const auto snapshot = pluginProcessor.deviceManager->getDeviceModels();
    auto context = helpContext();
    // This runs before updateConnectionState has updated deviceConnected and deviceModel, so the
    // processor's present state replaces the window's older view of it.
    context.connected = chosen;
    context.model = chosen ? pluginProcessor.connectedDeviceModel.load() : deviceModel;

    auto anyListed = false, allKavel = true;
    for (const auto model : snapshot.models)
    {
        if (model == DeviceModel::none)
            continue;
        anyListed = true;
        allKavel = allKavel && model == DeviceModel::kavel;
    }
    // An empty list would otherwise pass as all Kavel, since the loop starts from true and finds
    // nothing to contradict it.
    allKavel = allKavel && anyListed;

    auto text = record->text;
    if (session.connected)
        text = withDeviceName (text, record->kind, deviceModelName (context.model),
                               pluginProcessor.deviceManager->getDeviceLabel (session.slot, session.sessionId));

    const auto information = record->kind == PluginAudioProcessor::BottomBandDisplayModel::information;
    const auto helpAvailable = chosen && ! paused;
    // With no unit chosen, or while paused, the help button's kind is none, which has no address
    // behind it.
    const auto helpKind = helpAvailable ? HelpLinks::LinkKind::troubleshooting : HelpLinks::LinkKind::none;
    bottomBand.show (text, information, HelpLinks::makeBottomBandUrl (record->kind, context, allKavel), helpAvailable,
                     HelpLinks::makeBottomBandUrl ((int) helpKind, context, allKavel));
}

bool PluginAudioProcessorEditor::isUnitChosen() const
{
    // A unit being claimed again has no session yet but still counts, which keeps its page open
    // instead of falling back to the chooser.
    return pluginProcessor.getSessionInfo().connected || pluginProcessor.isClaimingUnitAgain();
}

HelpLinks::Context PluginAudioProcessorEditor::helpContext() const
{
    return { hostType, pluginProcessor.hostIsLuna, deviceModel, deviceConnected };
}

// Both delay clocks read this. It must be callable and return milliseconds above zero, because
// zero or less stands for a clock that has not started.
void PluginAudioProcessorEditor::setClock (Clock newClock)
{
    jassert (newClock != nullptr);
    clock = std::move (newClock);
}

void PluginAudioProcessorEditor::showTransportState()
{
    // Called on every tick, so it returns early while the Home page cannot be showing.
    if (! deviceConnected || pausedShown)
        return;

    const auto playing = pluginProcessor.transportPlaying.load();
    homePage.showTransport (pluginProcessor.displayTempo.load(), playing);
}

void PluginAudioProcessorEditor::storeLatencyAdjustment (double ms)
{
    // Milliseconds become seconds, 5 to 0.005, and the value is stored before the processor is
    // told to update its latency.
    pluginProcessor.latencyAdjustment = ms / 1000.0;
    pluginProcessor.updateLatencyLocked();
}

void PluginAudioProcessorEditor::storeLatencyGuard (double ms)
{
    // Rounded to a whole number first, as the guard is held in whole milliseconds: 12.6 goes on as
    // 13 to roundLatencyGuardMs.
    const auto roundedMs = (std::int32_t) std::lround (ms);
    pluginProcessor.latencyGuardMs = PluginAudioProcessor::roundLatencyGuardMs (roundedMs);
    pluginProcessor.updateLatencyLocked();
}

void PluginAudioProcessorEditor::showStatusMessage (const juce::String& text)
{
    statusMessageLabel.setText (text, juce::dontSendNotification);
    // Empty text hides the line, which is how clearStatusMessage works.
    statusMessageLabel.setVisible (text.isNotEmpty());
}

void PluginAudioProcessorEditor::clearStatusMessage()
{
    showStatusMessage ({});
}
