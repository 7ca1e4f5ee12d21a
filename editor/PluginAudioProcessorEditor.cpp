#include "PluginAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Artwork.h"
#include "BottomBandText.h"
#include "Fonts.h"
#include "ValueText.h"
#include "engine/PluginAudioProcessor.h"

namespace
{
constexpr int sidebarWidth = 105;
constexpr int bottomBandHeight = 30;

constexpr double settlingHelpDelayMs = 6500.0;
constexpr double restartSettlingDelayMs = 9500.0;
constexpr double noDevicesHelpDelayMs = 3000.0;

const juce::Colour editorBackground { 0xff000000 };
const juce::Colour sidebarColour { 0xff191919 };
const juce::Colour bottomBandColour { 0xff232323 };
const juce::Colour titleGrey { 0xff7e7e7b };
const juce::Colour valueText { 0xffe0ded8 };
const juce::Colour cream { 0xffece2d0 };
const juce::Colour dimGrey { 0xff515150 };
const juce::Colour chooserGrey { 0xff8f8b84 };
const juce::Colour earlierBlue { 0xff7cc3e6 };
const juce::Colour laterOrange { 0xfff0b25e };

const juce::String latencyInfoText = "This moves your hardware's timing early or late by max 100ms.";
const juce::String autoDetectHint = " Auto detect can measure and set it for you.";
const juce::String guardInfoText = "Q-TAVO needs to be the plugin with the biggest reported latency in the session. "
                                   "Use Plugin Latency Guard to increase its reported latency if you use plugins with large latencies.";
const juce::String pausedMessage = "Plugin is disabled/bypassed";
const juce::String disconnectedMessage = "The device was disconnected";
const juce::String noLongerAvailableMessage = "The selected device is no longer available";
const juce::String inUseMessage = "This device is already in use by another plugin";
const juce::String couldNotConnectMessage = "Could not connect to the selected device";

constexpr int timerIntervalMs = 10;
constexpr int ticksPerRefresh = 25;

/** A size the layout derives from the window's: never negative, however the host sizes it. */
int nonNegative (int size)   { return std::max (0, size); }

void setZeroBorder (juce::Label& label)   { label.setBorderSize ({ 0, 0, 0, 0 }); }

void makeValueLabelEditable (juce::Label& label)
{
    label.setFont (makeArialFont (15.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, valueText);
    label.setColour (juce::Label::textWhenEditingColourId, valueText);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineWhenEditingColourId, titleGrey);
    setZeroBorder (label);
    label.setEditable (true, false, false);
    label.setTooltip ("Click to type a value");
}

void makeTitleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeArialFont (12.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, titleGrey);
    setZeroBorder (label);
}

void makeSettingsSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                         juce::LookAndFeel& look)
{
    slider.setRange (minimum, maximum, interval);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    slider.setLookAndFeel (&look);
}

/** The information icon and the help button: dimmed at rest, full under the mouse. */
void setIconImages (juce::ImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, true, image, 0.72f, juce::Colours::transparentBlack, image, 1.0f,
                      juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

void addHidden (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addChildComponent (child);
}

using NamedControls = std::initializer_list<std::pair<juce::Component*, const char*>>;

void addHidden (juce::Component& parent, NamedControls controls)
{
    for (const auto& [control, id] : controls)
        addHidden (parent, *control, id);
}

/** The Home page's places for a model: the Metraxa's panel sits 10 pixels left of the Ostro II's,
    and the Kavel's display sits low beside its curve. Any other model takes the Ostro II's. */
struct HomePlaces
{
    juce::Rectangle<int> tempo, settling, settlingHelp;
};

HomePlaces homePlacesFor (DeviceModel model)
{
    if (model == DeviceModel::metraxa)
        return { { 178, 100, 232, 108 }, { 140, 100, 305, 110 }, { 282, 171, 122, 18 } };
    if (model == DeviceModel::kavel)
        return { { 249, 184, 180, 56 }, { 205, 174, 250, 68 }, { 300, 220, 122, 18 } };
    return { { 188, 100, 232, 108 }, { 150, 100, 305, 110 }, { 292, 171, 122, 18 } };
}
} // namespace

//==================================================================================================
PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      pluginProcessor (owner),
      runningLed (loadArtwork ("locked_png"), juce::Colour (0xffff8c00), juce::Colour (0xff808080)),
      tempoDisplay (owner.displayTempo.load()),
      hostType (owner.hostType),
      deviceModel (owner.connectedDeviceModel.load())
{
    for (auto& tile : deviceChoiceButtons)
    {
        tile = std::make_unique<DeviceChoiceButton>();
        addHidden (*this, *tile, "deviceChoiceButton");
    }

    setOpaque (true);

    statusMessageLabel.setJustificationType (juce::Justification::centred);
    statusMessageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff7777));
    statusMessageLabel.setFont (makeRegularFont (12.0f));
    addHidden (*this, statusMessageLabel, "statusMessageLabel");

    buildSidebar();
    buildSettingsControls();
    buildHomeControls();
    buildChooserControls();
    buildBottomBand();

    bindWizard();
    addHidden (*this, wizard, "wizard");
    addHidden (*this, pausedOverlay, "pausedOverlay");

    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);
    tooltipWindow.setOpaque (false);

    setResizable (false, false);
    setSize (width, height);

    bindSettingsCallbacks();
    updateValueTexts();
    refreshDeviceChoices (true);
    restoreWizard();
    updateConnectionState (true);
    showTransportState();
    startTimer (timerIntervalMs);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    // The looks are declared after some of the components that use them.
    latencySlider.setLookAndFeel (nullptr);
    guardSlider.setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
}

//==================================================================================================
void PluginAudioProcessorEditor::buildSidebar()
{
    const char* bannerNames[] = { "metraxabanner_png", "ostroiibanner_png", "kavelwordmark_png" };
    const char* deviceNames[] = { "metraxa_png", "ostroii_png", "kavel_png" };

    for (size_t model = 0; model < banners.size(); ++model)
    {
        bannerImages[model] = loadArtwork (bannerNames[model]);
        deviceImages[model] = loadArtwork (deviceNames[model]);
        banners[model].setImage (bannerImages[model]);
        banners[model].setInterceptsMouseClicks (false, false);
        addHidden (*this, banners[model], "banner" + juce::String ((int) model));
    }

    playImage = loadArtwork ("kavelplay_png");
    stopImage = loadArtwork ("kavelstop_png");
    transportIcon.setImage (stopImage);

    settingsButton.setImages (loadArtwork ("settingsoff_png"), loadArtwork ("settingson_png"), {}, {});
    homeButton.setImages (loadArtwork ("homeoff_png"), loadArtwork ("homeon_png"), {}, {});
    connectionButton.setImages (loadArtwork ("qtavoconnected_png"), loadArtwork ("qtavohovered_png"));

    curveArtwork.setImage (loadArtwork ("kavelcurve_png"));
    curveArtwork.setInterceptsMouseClicks (false, false);
    sidebarDivider.setImage (loadArtwork ("sidebardivider_png"), juce::RectanglePlacement::stretchToFit);
    sidebarDivider.setInterceptsMouseClicks (false, false);

    settingsButton.onClick = [this] { showPage (true); };
    homeButton.onClick = [this]
    {
        if (wizard.isVisible())
            closeWizard();
        showPage (false);
    };
    connectionButton.onClick = [this]
    {
        pluginProcessor.forgetDevice();
        deviceConnected = false;
        pausedShown = false;
        clearStatusMessage();
        refreshDeviceChoices (true);
        updateConnectionState (true);
    };

    addHidden (*this, { { &settingsButton, "settingsButton" }, { &homeButton, "homeButton" },
                        { &connectionButton, "connectionButton" }, { &curveArtwork, "curveArtwork" },
                        { &sidebarDivider, "sidebarDivider" } });
}

void PluginAudioProcessorEditor::buildSettingsControls()
{
    const auto info = loadArtwork ("info_png");

    makeTitleLabel (latencyTitleLabel, "Latency Adjustment");
    makeValueLabelEditable (latencyValueLabel);
    setIconImages (latencyInfoButton, info);
    latencyInfoButton.setTooltip (latencyInfoText + (isAutoDetectAvailable() ? autoDetectHint : juce::String()));
    makeSettingsSlider (latencySlider, -100.0, 100.0, 0.1, sliderLookAndFeel);

    settlingNoteLabel.setText ("calibrating...", juce::dontSendNotification);
    settlingNoteLabel.setFont (makeArialFont (10.0f, juce::Font::italic));
    settlingNoteLabel.setColour (juce::Label::textColourId, dimGrey);
    settlingNoteLabel.setJustificationType (juce::Justification::centred);

    makeTitleLabel (guardTitleLabel, "Plugin Latency Guard");
    makeValueLabelEditable (guardValueLabel);
    guardValueLabel.setJustificationType (juce::Justification::centredRight);
    setIconImages (guardInfoButton, info);
    guardInfoButton.setTooltip (guardInfoText);
    makeSettingsSlider (guardSlider, 0.0, 250.0, 50.0, sliderLookAndFeel);

    forceAutoplayToggle.setColour (juce::ToggleButton::textColourId, titleGrey);
    forceAutoplayToggle.setToggleState (pluginProcessor.forceAutoplay.load(), juce::dontSendNotification);

    latencySlider.setValue (pluginProcessor.latencyAdjustment.load() * 1000.0, juce::dontSendNotification);
    guardSlider.setValue (pluginProcessor.latencyGuardMs.load(), juce::dontSendNotification);

    addHidden (*this, { { &latencySlider, "latencySlider" }, { &latencyTitleLabel, "latencyTitleLabel" },
                        { &latencyValueLabel, "latencyValueLabel" }, { &latencyInfoButton, "latencyInfoButton" },
                        { &autoDetectButton, "autoDetectButton" }, { &settlingNoteLabel, "settlingNoteLabel" },
                        { &forceAutoplayToggle, "forceAutoplayToggle" }, { &guardTitleLabel, "guardTitleLabel" },
                        { &guardValueLabel, "guardValueLabel" }, { &guardInfoButton, "guardInfoButton" },
                        { &guardSlider, "guardSlider" } });
}

void PluginAudioProcessorEditor::buildHomeControls()
{
    addHidden (*this, { { &runningLed, "runningLed" }, { &syncLabel, "syncLabel" },
                        { &transportIcon, "transportIcon" }, { &tempoDisplay, "tempoDisplay" } });

    settlingLabel.setText ("Calibrating...", juce::dontSendNotification);
    settlingLabel.setColour (juce::Label::textColourId, cream);
    settlingLabel.setJustificationType (juce::Justification::centred);
    addHidden (*this, settlingLabel, "settlingLabel");

    settlingHelpLink.setButtonText ("taking too long?");
    settlingHelpLink.setFont (makeArialFont (13.0f), false, juce::Justification::centredRight);
    settlingHelpLink.setColour (juce::HyperlinkButton::textColourId, valueText);
    restartSettlingLink.setButtonText ("restart calibration");
    restartSettlingLink.onClick = [this] { restartSettling(); };
    addHidden (*this, { { &settlingHelpLink, "settlingHelpLink" }, { &restartSettlingLink, "restartSettlingLink" } });
}

void PluginAudioProcessorEditor::buildChooserControls()
{
    selectDeviceLabel.setText ("Select a device", juce::dontSendNotification);
    selectDeviceLabel.setFont (makeSemiBoldFont (19.0f));
    selectDeviceLabel.setColour (juce::Label::textColourId, cream);
    selectDeviceLabel.setJustificationType (juce::Justification::centred);
    setZeroBorder (selectDeviceLabel);
    addHidden (*this, selectDeviceLabel, "selectDeviceLabel");

    noDevicesLabel.setText ("No devices found", juce::dontSendNotification);
    noDevicesLabel.setFont (makeRegularFont (17.0f));
    noDevicesLabel.setColour (juce::Label::textColourId, chooserGrey);
    noDevicesLabel.setJustificationType (juce::Justification::centred);
    addHidden (*this, noDevicesLabel, "noDevicesLabel");

    const char* titles[] = { "1. Connect your device over USB", "2. Check that your computer can see it",
                             "3. Update your device firmware" };
    const char* bodies[] = { "Connect Ostro or Kavel with a USB data cable.\nFor Kavel, use the USB-MIDI port.",
                             "Check your DAW's MIDI settings for Ostro or Kavel ports.\n"
                             "Also check Windows Device Manager for a USB device warning.",
                             "Install the latest firmware version for your device:" };

    for (size_t step = 0; step < stepTitles.size(); ++step)
    {
        stepTitles[step].setText (titles[step], juce::dontSendNotification);
        stepTitles[step].setFont (makeSemiBoldFont (17.0f));
        stepTitles[step].setColour (juce::Label::textColourId, cream);
        setZeroBorder (stepTitles[step]);
        addHidden (*this, stepTitles[step], "stepTitle" + juce::String ((int) step));

        stepBodies[step].setText (bodies[step], juce::dontSendNotification);
        stepBodies[step].setFont (makeArialFont (13.0f));
        stepBodies[step].setColour (juce::Label::textColourId, chooserGrey);
        stepBodies[step].setJustificationType (juce::Justification::topLeft);
        setZeroBorder (stepBodies[step]);
        addHidden (*this, stepBodies[step], "stepBody" + juce::String ((int) step));
    }

    for (size_t link = 0; link < firmwareLinks.size(); ++link)
    {
        firmwareLinks[link].setFont (makeArialFont (13.0f), false, juce::Justification::centredLeft);
        firmwareLinks[link].setColour (juce::HyperlinkButton::textColourId, valueText);
        const auto kind = link == 0 ? HelpLinks::LinkKind::newFirmware : HelpLinks::LinkKind::newKavelFirmware;
        firmwareLinks[link].setLinkUrl (juce::URL (HelpLinks::makeBottomBandUrl ((int) kind, {}, false)));
        addHidden (*this, firmwareLinks[link], "firmwareLink" + juce::String ((int) link));
    }
}

void PluginAudioProcessorEditor::buildBottomBand()
{
    bottomBandLabel.setFont (makeArialFont (11.5f, juce::Font::bold));
    bottomBandLabel.setColour (juce::Label::textColourId, titleGrey);
    bottomBandLabel.setJustificationType (juce::Justification::centredLeft);

    bottomBandLink.setFont (makeArialFont (11.5f, juce::Font::bold), false, juce::Justification::centredLeft);
    bottomBandLink.setColour (juce::HyperlinkButton::textColourId, titleGrey);

    setIconImages (helpButton, loadArtwork ("help_png"));
    helpButton.onClick = [this]
    {
        if (bottomBandUrl.isNotEmpty())
            LinkOpener::open (juce::URL (bottomBandUrl));
    };

    addHidden (*this, { { &helpButton, "helpButton" }, { &bottomBandLabel, "bottomBandLabel" }, { &bottomBandLink, "bottomBandLink" } });
    for (auto* control : std::initializer_list<juce::Component*> { &helpButton, &bottomBandLabel, &bottomBandLink })
        control->setVisible (true);
}

//==================================================================================================
bool PluginAudioProcessorEditor::isAutoDetectAvailable() const
{
    // The processor recognises LUNA by its application's file name, once, at construction.
    return hostType != HostType::Reaper && ! pluginProcessor.hostIsLuna;
}

juce::Rectangle<int> PluginAudioProcessorEditor::getPageArea() const
{
    return { sidebarWidth, 0, nonNegative (getWidth() - sidebarWidth), nonNegative (getHeight() - bottomBandHeight) };
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (editorBackground);

    if (deviceConnected)
    {
        g.setColour (sidebarColour);
        g.fillRect (0, 0, sidebarWidth, nonNegative (h - bottomBandHeight));
    }

    g.setColour (bottomBandColour);
    g.fillRect (0, h - bottomBandHeight, w, bottomBandHeight);

    if (guardSlider.isVisible())
        g.fillRect (latencyTitleLabel.getX(), guardTitleLabel.getY() - 15, nonNegative (latencySlider.getWidth() - 16), 1);
}

//==================================================================================================
void PluginAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    bottomBandLabel.setBounds (7, h - bottomBandHeight, nonNegative (w - 54), bottomBandHeight);
    bottomBandLink.setBounds (bottomBandLabel.getBounds());
    helpButton.setBounds (w - 25, h - 24, 17, 17);

    settingsButton.setBounds (35, 42, 35, 35);
    homeButton.setBounds (35, 121, 35, 35);
    connectionButton.setBounds (28, 203, 50, 48);
    sidebarDivider.setBounds (104, 0, 2, nonNegative (h - bottomBandHeight));

    if (deviceConnected)
        statusMessageLabel.setBounds (117, h - 56, nonNegative (w - 129), 18);
    else
        statusMessageLabel.setBounds (20, h - 56, nonNegative (w - 40), 18);

    pausedOverlay.setBounds (getPageArea());
    wizard.setBounds (getLocalBounds());

    layoutHomePage();
    layoutSettingsPage();
    layoutChooser();
}

void PluginAudioProcessorEditor::layoutHomePage()
{
    banners[0].setBounds (143, 32, 320, 23);
    banners[1].setBounds (143, 32, 320, 23);
    banners[2].setBounds (209, 28, 177, 85);
    curveArtwork.setBounds (105, 142, 363, 144);
    transportIcon.setBounds (165, 196, 35, 35);
    syncLabel.setBounds (136, 238, 72, 32);
    runningLed.setBounds (399, 225, 86, 52);

    const auto places = homePlacesFor (deviceModel);
    tempoDisplay.setBounds (places.tempo);
    settlingLabel.setBounds (places.settling);
    settlingHelpLink.setBounds (places.settlingHelp);
    restartSettlingLink.setBounds (places.settlingHelp.translated (0, places.settlingHelp.getHeight()));
}

void PluginAudioProcessorEditor::placeTitleWithInfo (juce::Label& title, juce::Component& info, int x, int y)
{
    const auto titleWidth = (int) std::ceil (title.getFont().getStringWidthFloat (title.getText()));
    title.setBounds (x, y, titleWidth + 2, 18);
    info.setBounds (x + titleWidth + 8, y + 4, 10, 10);
}

void PluginAudioProcessorEditor::layoutSettingsPage()
{
    const auto w = getWidth();
    const auto centreX = sidebarWidth + nonNegative (w - sidebarWidth) / 2;
    const auto sliderWidth = nonNegative (w - 149);

    // Without the Force autoplay row below them, the rows sit lower on the page.
    const auto hasAutoplayRow = deviceModel == DeviceModel::metraxa || deviceModel == DeviceModel::ostroII;

    if (isLatencyGuardHost (hostType))
    {
        const auto dy = hasAutoplayRow ? 0 : 12;
        placeTitleWithInfo (latencyTitleLabel, latencyInfoButton, 135, 18 + dy);
        latencyValueLabel.setJustificationType (juce::Justification::centredRight);
        latencyValueLabel.setBounds (w - 140, 16 + dy, 110, 22);
        latencySlider.setBounds (127, 48 + dy, sliderWidth, 34);
        autoDetectButton.setBounds (centreX - 66, 90 + dy, 132, 28);
        settlingNoteLabel.setBounds (autoDetectButton.getX(), autoDetectButton.getBottom() + 2, autoDetectButton.getWidth(), 14);
        placeTitleWithInfo (guardTitleLabel, guardInfoButton, 135, 152 + dy);
        guardValueLabel.setBounds (w - 140, 150 + dy, 110, 22);
        guardSlider.setBounds (127, 182 + dy, sliderWidth, 34);
    }
    else
    {
        const auto dy = hasAutoplayRow ? 0 : 18;
        const auto titleWidth = (int) std::ceil (latencyTitleLabel.getFont().getStringWidthFloat (latencyTitleLabel.getText()));
        placeTitleWithInfo (latencyTitleLabel, latencyInfoButton, centreX - (titleWidth + 18) / 2, 44 + dy);
        latencyValueLabel.setJustificationType (juce::Justification::centred);
        latencyValueLabel.setBounds (centreX - 80, 68 + dy, 160, 24);
        latencySlider.setBounds (127, 108 + dy, sliderWidth, 34);
        autoDetectButton.setBounds (centreX - 70, 166 + dy, 140, 30);
        settlingNoteLabel.setBounds (centreX - 60, autoDetectButton.getBottom() + 3, 120, 14);
    }

    forceAutoplayToggle.setSize (forceAutoplayToggle.getWidth(), 18);
    forceAutoplayToggle.changeWidthToFitText();
    forceAutoplayToggle.setCentrePosition (centreX, 270);
}

void PluginAudioProcessorEditor::layoutChooser()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto count = (int) deviceChoiceEntries.size();
    const auto top = noDevicesHelpShown ? 18 : (count > 4 ? 22 : 40);

    selectDeviceLabel.setBounds (20, top, nonNegative (w - 40), 26);
    noDevicesLabel.setBounds (20, top + 106, nonNegative (w - 40), 30);

    for (int step = 0; step < (int) stepTitles.size(); ++step)
    {
        stepTitles[(size_t) step].setBounds (32, 60 + 60 * step, nonNegative (w - 64), 19);
        stepBodies[(size_t) step].setBounds (48, 81 + 60 * step, nonNegative (w - 80), step == 2 ? 18 : 32);
    }

    firmwareLinks[0].setBounds (48, 222, 198, 24);
    firmwareLinks[1].setBounds (254, 222, nonNegative (w - 286), 24);

    // Up to four tiles a row, each row centred, 14 pixels apart.
    const auto columns = std::max (1, std::min (4, count));
    const auto available = w - 26;
    const auto tileWidth = nonNegative (std::min (196, (available - 14 * columns) / columns));
    const auto tilesTop = top + 56;
    const auto freeHeight = h - 69 - tilesTop;
    const auto tileHeight = nonNegative (count > 4 ? (freeHeight - 14) / 2 : std::min (150, freeHeight));

    for (int index = 0; index < count; ++index)
    {
        const auto row = index / 4;
        const auto inRow = std::min (4, count - 4 * row);
        const auto rowWidth = (tileWidth + 14) * inRow;
        deviceChoiceButtons[(size_t) index]->setBounds (20 + (available - rowWidth) / 2 + (tileWidth + 14) * (index % 4),
                                                        tilesTop + (tileHeight + 14) * row, tileWidth, tileHeight);
    }
}

//==================================================================================================
void PluginAudioProcessorEditor::showPage (bool settings)
{
    if (! deviceConnected)
    {
        hidePageControls();
        repaint();
        return;
    }

    const auto settling = pluginProcessor.isStreamSettling();
    const auto guard = settings && isLatencyGuardHost (hostType);
    const auto home = ! settings;

    settingsButton.setToggleState (settings, juce::dontSendNotification);
    homeButton.setToggleState (home, juce::dontSendNotification);

    for (size_t model = 0; model < banners.size(); ++model)
        banners[model].setVisible (home && (size_t) deviceModel == model);

    tempoDisplay.setVisible (home && ! settling);
    settlingLabel.setVisible (home && settling);
    updateSettlingHelp (settling, home);
    runningLed.setVisible (home && deviceModel == DeviceModel::metraxa);
    syncLabel.setVisible (home && deviceModel == DeviceModel::ostroII);
    transportIcon.setVisible (home && deviceModel == DeviceModel::kavel);
    curveArtwork.setVisible (home && deviceModel == DeviceModel::kavel);

    for (auto* control : std::initializer_list<juce::Component*> { &latencySlider, &latencyTitleLabel, &latencyValueLabel, &latencyInfoButton })
        control->setVisible (settings);

    autoDetectButton.setVisible (settings && isAutoDetectAvailable());
    settlingNoteLabel.setVisible (settings && settling);

    for (auto* control : std::initializer_list<juce::Component*> { &guardTitleLabel, &guardValueLabel, &guardInfoButton, &guardSlider })
        control->setVisible (guard);

    forceAutoplayToggle.setVisible (settings && (deviceModel == DeviceModel::metraxa || deviceModel == DeviceModel::ostroII));
    forceAutoplayToggle.setToggleState (pluginProcessor.forceAutoplay.load(), juce::dontSendNotification);
    updateValueTexts();

    pluginProcessor.showSettingsPage = settings;

    if (wizard.isVisible())
        wizard.toFront (false);
    if (pausedOverlay.isVisible())
        pausedOverlay.toFront (false);
    repaint();
}

void PluginAudioProcessorEditor::hidePageControls()
{
    for (auto* control : std::initializer_list<juce::Component*> {
             &latencySlider, &latencyTitleLabel, &latencyValueLabel, &latencyInfoButton, &autoDetectButton,
             &settlingNoteLabel, &guardTitleLabel, &guardValueLabel, &guardInfoButton, &guardSlider,
             &forceAutoplayToggle, &tempoDisplay, &settlingLabel, &runningLed, &syncLabel, &transportIcon,
             &curveArtwork, &banners[0], &banners[1], &banners[2] })
        control->setVisible (false);

    updateSettlingHelp (false, false);
}

void PluginAudioProcessorEditor::updateSettlingHelp (bool settling, bool showLinks)
{
    if (! settling)
    {
        settlingStartMs = 0.0;
        settlingHelpLink.setVisible (false);
        restartSettlingLink.setVisible (false);
        return;
    }

    // The clock keeps running while the Settings page shows, so the links can appear at once
    // on returning Home.
    const auto now = clock();
    if (settlingStartMs <= 0.0)
        settlingStartMs = now;

    settlingHelpLink.setVisible (showLinks && now - settlingStartMs >= settlingHelpDelayMs);
    restartSettlingLink.setVisible (showLinks && now - settlingStartMs >= restartSettlingDelayMs);
}

void PluginAudioProcessorEditor::configureForDevice()
{
    selectDeviceLabel.setVisible (false);
    updateNoDevicesHelp();
    for (auto& tile : deviceChoiceButtons)
        tile->setVisible (false);

    setSidebarVisible (true);
    tempoDisplay.setStyle ((int) deviceModel);

    const auto kavel = deviceModel == DeviceModel::kavel;
    const auto textColour = kavel ? cream : valueText;
    settlingLabel.setFont (kavel ? makeSemiBoldFont (25.0f) : makeArialFont (25.0f));
    settlingLabel.setColour (juce::Label::textColourId, textColour);

    for (auto* link : std::initializer_list<juce::HyperlinkButton*> { &settlingHelpLink, &restartSettlingLink })
    {
        link->setFont (kavel ? makeSemiBoldFont (13.0f) : makeArialFont (13.0f), false, juce::Justification::centredRight);
        link->setColour (juce::HyperlinkButton::textColourId, textColour);
    }

    settlingHelpLink.setLinkUrl (juce::URL (HelpLinks::makeHelpUrl (HelpLinks::calibrationTakingTooLongPath, helpContext())));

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
    pausedOverlay.setVisible (false);
    refreshBottomBand();
    const auto wasConnected = deviceConnected;

    if (pluginProcessor.processingPaused.load())
    {
        showPausedView (force);
        return;
    }

    if (pausedShown)
    {
        pausedShown = false;
        force = true;
        for (auto& tile : deviceChoiceButtons)
            tile->setEnabled (true);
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
    if (! wasConnected || modelChanged || force)
        configureForDevice();

    autoDetectButton.setEnabled (isAutoDetectAvailable() && ! pluginProcessor.isStreamSettling());
    refreshSettingsFromProcessor();
    closeWizardIfStateCleared();
    handleCalibrationStatus (pluginProcessor.takeCalibrationStatus());
    updateCalibrationArming();
    showPage (pluginProcessor.showSettingsPage.load());

    if (pluginProcessor.blockSizeShrunk.load())
    {
        pausedOverlay.setBounds (wizard.isVisible() ? getLocalBounds() : getPageArea());
        pausedOverlay.show (hostType, wizard.isVisible() && getWidth() > width);
    }
}

void PluginAudioProcessorEditor::refreshSettingsFromProcessor()
{
    // The processor owns the values: a restored state or a calibration result shows at the next
    // refresh, except under the user's own drag.
    if (! latencySliderDragging)
        latencySlider.setValue (pluginProcessor.latencyAdjustment.load() * 1000.0, juce::dontSendNotification);
    if (isLatencyGuardHost (hostType))
        guardSlider.setValue (pluginProcessor.latencyGuardMs.load(), juce::dontSendNotification);
    updateValueTexts();
    updateAutoDetectToggle();
}

void PluginAudioProcessorEditor::connectToSlot (int slot)
{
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
        deviceConnected = false;
        updateConnectionState (true);
    }

    switch (result)
    {
        case Result::noLongerAvailable:
            showStatusMessage (noLongerAvailableMessage);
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
    settlingStartMs = 0.0;
    settlingHelpLink.setVisible (false);
    restartSettlingLink.setVisible (false);

    // A reclaim is reported as a tile's claim would be.
    if (const auto result = pluginProcessor.reconnectIfSettling())
        showConnectResult (*result);
    else
        updateConnectionState (true);
}

void PluginAudioProcessorEditor::showPausedView (bool force)
{
    pausedShown = true;
    deviceConnected = false;
    refreshDeviceChoices (force);
    showDeviceChooser();

    for (auto& tile : deviceChoiceButtons)
        tile->setEnabled (false);
    showStatusMessage (pausedMessage);
}

void PluginAudioProcessorEditor::showDeviceChooser()
{
    setSidebarVisible (false);
    selectDeviceLabel.setVisible (true);
    resized();

    for (size_t index = 0; index < deviceChoiceButtons.size(); ++index)
        deviceChoiceButtons[index]->setVisible (index < deviceChoiceEntries.size());

    updateNoDevicesHelp();
}

void PluginAudioProcessorEditor::setSidebarVisible (bool show)
{
    for (auto* control : std::initializer_list<juce::Component*> { &settingsButton, &homeButton, &connectionButton, &sidebarDivider })
        control->setVisible (show);

    if (show)
        return;

    hidePageControls();
    settingsButton.setToggleState (false, juce::dontSendNotification);
    homeButton.setToggleState (false, juce::dontSendNotification);
    repaint();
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
        labels[(size_t) slot] = manager.getDeviceLabel (slot, 0);
        listed.push_back ({ slot, snapshot.modelOf (slot), labels[(size_t) slot] });
    }

    // Four times a second while the chooser shows: the tiles are left alone unless something changed.
    if (! force && entries == deviceChoiceEntries && labels == deviceChoiceLabels)
        return;

    deviceChoiceEntries = std::move (entries);
    deviceChoiceLabels = labels;
    const auto captions = makeTileCaptions (listed);

    for (size_t index = 0; index < deviceChoiceButtons.size(); ++index)
    {
        auto& tile = *deviceChoiceButtons[index];
        if (index >= listed.size())
        {
            tile.onClick = nullptr;
            tile.setVisible (false);
            continue;
        }

        const auto& device = listed[index];
        const auto known = (size_t) device.model < deviceImages.size();
        tile.setDevice (device.slot, (int) device.model, known ? deviceImages[(size_t) device.model] : juce::Image(),
                        captions[index]);
        tile.onClick = [this, slot = device.slot] { connectToSlot (slot); };
        tile.setVisible (! deviceConnected);
    }

    resized();
    updateNoDevicesHelp();
}

void PluginAudioProcessorEditor::updateNoDevicesHelp()
{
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

    if (helpShown != noDevicesHelpShown)
    {
        noDevicesHelpShown = helpShown;
        selectDeviceLabel.setText (helpShown ? "No devices found" : "Select a device", juce::dontSendNotification);
        for (size_t step = 0; step < stepTitles.size(); ++step)
        {
            stepTitles[step].setVisible (helpShown);
            stepBodies[step].setVisible (helpShown);
        }
        for (auto& link : firmwareLinks)
            link.setVisible (helpShown);
        resized();
    }

    noDevicesLabel.setVisible (waiting && ! helpShown);

    if (helpShown)
        updateFirmwareLinkTexts();
}

void PluginAudioProcessorEditor::updateFirmwareLinkTexts()
{
    const auto shownVersion = [this] (DeviceModel model, const juce::String& prefix) -> juce::String
    {
        juce::String version;
        if (! pluginProcessor.getCachedFirmwareText ((std::int32_t) model, version))
            return "checking...";
        return version.isEmpty() ? juce::String ("unavailable") : prefix + version;
    };

    const juce::String texts[] = { "Ostro: " + shownVersion (DeviceModel::ostroII, {}),
                                   "Kavel: " + shownVersion (DeviceModel::kavel, "Kvr ") };

    for (size_t link = 0; link < firmwareLinks.size(); ++link)
    {
        if (firmwareLinks[link].getButtonText() == texts[link])
            continue;
        firmwareLinks[link].setButtonText (texts[link]);
        firmwareLinks[link].repaint();
    }
}

void PluginAudioProcessorEditor::refreshBottomBand()
{
    const auto record = pluginProcessor.getBottomBand();
    if (record == nullptr)
        return;

    const auto session = pluginProcessor.getSessionInfo();
    const auto chosen = isUnitChosen();
    const auto paused = pluginProcessor.processingPaused.load();
    const auto snapshot = pluginProcessor.deviceManager->getDeviceModels();
    auto context = helpContext();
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
    allKavel = allKavel && anyListed;

    auto text = record->text;
    if (session.connected)
        text = withDeviceName (text, record->kind, deviceModelName (context.model),
                               pluginProcessor.deviceManager->getDeviceLabel (session.slot, session.sessionId));

    const auto information = record->kind == PluginAudioProcessor::BottomBandDisplayModel::information;
    bottomBandLabel.setVisible (information);
    bottomBandLink.setVisible (! information);
    bottomBandLabel.setText (text, juce::dontSendNotification);
    if (bottomBandLink.getButtonText() != text)
    {
        bottomBandLink.setButtonText (text);
        bottomBandLink.repaint();
    }

    const auto helpAvailable = chosen && ! paused;
    helpButton.setVisible (helpAvailable);
    bottomBandLink.setLinkUrl (juce::URL (HelpLinks::makeBottomBandUrl (record->kind, context, allKavel)));
    bottomBandLink.setColour (juce::HyperlinkButton::textColourId, valueText);

    const auto helpKind = helpAvailable ? HelpLinks::LinkKind::troubleshooting : HelpLinks::LinkKind::none;
    bottomBandUrl = HelpLinks::makeBottomBandUrl ((int) helpKind, context, allKavel);
    helpButton.setTooltip ("Any troubles?");
}

bool PluginAudioProcessorEditor::isUnitChosen() const
{
    return pluginProcessor.getSessionInfo().connected || pluginProcessor.isClaimingUnitAgain();
}

HelpLinks::Context PluginAudioProcessorEditor::helpContext() const
{
    return { hostType, pluginProcessor.hostIsLuna, deviceModel, deviceConnected };
}

void PluginAudioProcessorEditor::setClock (Clock newClock)
{
    jassert (newClock != nullptr);
    clock = std::move (newClock);
}

void PluginAudioProcessorEditor::showTransportState()
{
    if (! deviceConnected || pausedShown)
        return;

    const auto playing = pluginProcessor.transportPlaying.load();
    tempoDisplay.setValue (pluginProcessor.displayTempo.load());
    runningLed.setLit (playing);
    syncLabel.setLit (playing);

    const auto& picture = playing ? playImage : stopImage;
    if (transportIcon.getImage() != picture)
        transportIcon.setImage (picture);
}

void PluginAudioProcessorEditor::bindSettingsCallbacks()
{
    // A drag is written once, at its end: every step of it would recompute the host's latency.
    latencySlider.onDragStart = [this] { latencySliderDragging = true; };
    latencySlider.onDragEnd = [this]
    {
        storeLatencyAdjustment();
        latencySliderDragging = false;
    };
    latencySlider.onValueChange = [this]
    {
        if (! latencySliderDragging)
            storeLatencyAdjustment();
        updateValueTexts();
    };
    latencyValueLabel.onTextChange = [this]
    {
        // The slider clamps and snaps the typed value before it is stored.
        latencySlider.setValue (parseMsText (latencyValueLabel.getText()), juce::dontSendNotification);
        storeLatencyAdjustment();
        updateValueTexts();
    };

    guardSlider.onValueChange = [this]
    {
        storeLatencyGuard();
        updateValueTexts();
    };
    guardValueLabel.onTextChange = [this]
    {
        guardSlider.setValue (parseMsText (guardValueLabel.getText()), juce::dontSendNotification);
        storeLatencyGuard();
        guardSlider.setValue (pluginProcessor.latencyGuardMs.load(), juce::dontSendNotification);
        updateValueTexts();
    };

    for (auto* label : { &latencyValueLabel, &guardValueLabel })
        label->onEditorShow = [label]
        {
            if (auto* textEditor = label->getCurrentTextEditor())
                textEditor->selectAll();
        };

    forceAutoplayToggle.onClick = [this] { pluginProcessor.forceAutoplay.exchange (forceAutoplayToggle.getToggleState()); };
}

void PluginAudioProcessorEditor::storeLatencyAdjustment()
{
    pluginProcessor.latencyAdjustment = latencySlider.getValue() / 1000.0;
    pluginProcessor.updateLatencyLocked();
}

void PluginAudioProcessorEditor::storeLatencyGuard()
{
    const auto ms = (std::int32_t) std::lround (guardSlider.getValue());
    pluginProcessor.latencyGuardMs = PluginAudioProcessor::roundLatencyGuardMs (ms);
    pluginProcessor.updateLatencyLocked();
}

void PluginAudioProcessorEditor::updateValueTexts()
{
    const auto tenths = std::round (latencySlider.getValue() * 10.0);
    const auto ms = tenths / 10.0;
    latencyValueLabel.setColour (juce::Label::textColourId, ms < 0.0 ? earlierBlue : (ms > 0.0 ? laterOrange : valueText));

    if (latencyValueLabel.getCurrentTextEditor() == nullptr)
        latencyValueLabel.setText (formatSignedMs (ms), juce::dontSendNotification);
    if (guardValueLabel.getCurrentTextEditor() == nullptr)
        guardValueLabel.setText (formatMs (guardSlider.getValue()), juce::dontSendNotification);
}

void PluginAudioProcessorEditor::showStatusMessage (const juce::String& text)
{
    statusMessageLabel.setText (text, juce::dontSendNotification);
    statusMessageLabel.setVisible (text.isNotEmpty());
}

void PluginAudioProcessorEditor::clearStatusMessage()
{
    showStatusMessage ({});
}
