#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "BottomBand.h"
#include "DeviceCaptions.h"
#include "DeviceChooserPage.h"
#include "HelpLinks.h"
#include "HomePage.h"
#include "ProcessingPausedOverlay.h"
#include "SettingsPage.h"
#include "SettingsSliderLookAndFeel.h"
#include "Sidebar.h"
#include "TooltipLookAndFeel.h"
#include "engine/HostIdentification.h"
#include "engine/PluginAudioProcessor.h"
#include "wizard/AutoDetectWizard.h"

/** The plug-in window, 500 x 315 logical pixels. It shows the device chooser while no device is
    connected, and otherwise a sidebar with the Home page (tempo and transport in the connected
    model's look) or the Settings page (Latency Adjustment, and the Plugin Latency Guard in the
    hosts that need it). A bottom band, a message line and the paused cover belong to every view.

    Each view is a component of its own: the chooser, the Home and Settings pages, the sidebar and
    the bottom band, each laid out from its own origin. The window reads the processor, hands each
    page what it shows and stores what the user changes; it keeps the message line, the paused
    cover, the wizard and the 10 ms poll. Every control is built once and only shown, hidden and
    moved afterwards; each carries a component ID named after it, so tools and tests can find it.
    The processor owns everything that must outlive a window: the page on screen and the settings.
*/
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    /** The window's own size, and its size while the wizard shows. */
    static constexpr int width = 500, height = 315;
    static constexpr int wizardWidth = 680, wizardHeight = 428;

    explicit PluginAudioProcessorEditor (PluginAudioProcessor& owner);
    ~PluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the Settings page (true) or the Home page (false) and remembers it in the processor. */
    void showPage (bool settings);

    /** Switches to the connected view in the look of the connected model. */
    void configureForDevice();

    /** Rebuilds the view from the processor: paused, chooser or connected. The timer passes
        false, so that a view is rebuilt only on a change; user actions pass true. */
    void updateConnectionState (bool force);

    /** One tick of the 10 ms poll: the transport every tick, the connection every 25th. */
    void timerCallback() override;

    /** A tile's click: claims the device in the slot and reports a refusal in the message line. */
    void connectToSlot (int slot);

    /** The help-site context of the window as it stands. */
    HelpLinks::Context helpContext() const;

    /** The millisecond clock the no-devices and settling delays are measured on; tests step it. */
    using Clock = std::function<double()>;
    void setClock (Clock newClock);

    /** Shows the processor's tempo and transport state in the Home page's widgets. */
    void showTransportState();

    /** Runs the settling clock and shows its two links once it has run long enough. */
    void updateSettlingHelp (bool settling, bool showLinks);

    /** Auto-detect measures through the host's transport; REAPER and LUNA cannot be driven so. */
    bool isAutoDetectAvailable() const;

    /** The page area: right of the sidebar and above the bottom band. */
    juce::Rectangle<int> getPageArea() const;

    /** Shows the calibration wizard at a step, in the window's wide size; nothing where Auto
        detect is not offered. */
    void openWizard (AutoDetect::Step start, int source, double previousMs);
    /** Hides the wizard, back in the window's own size, on the Settings page while a device is connected. */
    void closeWizard();

private:
    void bindPages();

    /** A unit is connected, or being claimed again after the driver ended its stream. */
    bool isUnitChosen() const;
    /** The chooser, or the sidebar with a page. */
    void showConnectedView (bool connected);
    void hidePages();
    void showDeviceChooser();
    void showPausedView (bool force);
    void refreshDeviceChoices (bool force);
    void updateNoDevicesHelp();
    void updateFirmwareLinkTexts();
    void refreshBottomBand();
    void refreshSettingsFromProcessor();
    void handleCalibrationStatus (std::int32_t status);
    void updateCalibrationArming();
    void bindWizard();
    void restoreWizard();
    void openWizardFromButton();
    void hideWizard();
    void pushWizardState();
    void closeWizardIfStateCleared();
    void updateAutoDetectToggle();
    void restartSettling();
    void forgetDevice();
    void showConnectResult (PluginAudioProcessor::DeviceConnectResult result);
    void storeLatencyAdjustment (double ms);
    void storeLatencyGuard (double ms);
    void showStatusMessage (const juce::String& text);
    void clearStatusMessage();

    PluginAudioProcessor& pluginProcessor;

    SettingsSliderLookAndFeel sliderLookAndFeel;
    DeviceChooserPage chooserPage;
    juce::Label statusMessageLabel;
    HomePage homePage;
    SettingsPage settingsPage { sliderLookAndFeel };
    Sidebar sidebar;
    BottomBand bottomBand;
    ProcessingPausedOverlay pausedOverlay;
    TooltipLookAndFeel tooltipLookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 0 };

    double settlingStartMs = 0.0;
    double noDevicesStartMs = 0.0;
    std::vector<std::pair<int, DeviceModel>> deviceChoiceEntries;
    std::array<juce::String, 8> deviceChoiceLabels;
    HostType hostType;
    bool deviceConnected = false;
    DeviceModel deviceModel = DeviceModel::metraxa;
    bool pausedShown = false;
    int timerTicks = 0;
    bool calibrationArmed = false;
    AutoDetectWizard wizard;
    PluginAudioProcessor::WizardState pushedWizardState;   // what this window last wrote, to see a connect clear it
    Clock clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
