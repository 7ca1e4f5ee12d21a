#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DeviceCaptions.h"
#include "DeviceChoiceButton.h"
#include "LinkOpener.h"

/** The view while no device is connected, over the whole window above the bottom band: a heading
    and one tile per found device, up to four a row; with no device for a while, the help in three
    steps with links to the newest firmware. */
class DeviceChooserPage : public juce::Component
{
public:
    static constexpr int maxTiles = 8;

    DeviceChooserPage();

    /** One tile per device, in the order given, with its caption. */
    void showDevices (const std::vector<ListedDevice>& devices, const std::vector<juce::String>& captions);
    /** Tiles take clicks, or are shown disabled while processing is paused. */
    void setTilesEnabled (bool enabled);

    /** "No devices found" under the heading while the list is empty and the help not yet shown. */
    void showNoDevicesNote (bool shown);
    /** The help in place of the tiles, with "No devices found" as its heading. */
    void showHelp (bool shown);
    /** The firmware links' texts: the newest version of each, or what is known so far. */
    void setFirmwareTexts (const juce::String& ostro, const juce::String& kavel);

    /** A tile's click, with the device's slot. */
    std::function<void (int slot)> onChoose;

    void resized() override;

private:
    juce::Label selectDeviceLabel, noDevicesLabel;
    std::array<juce::Label, 3> stepTitles, stepBodies;
    std::array<OpenedLink, 2> firmwareLinks;
    std::array<juce::Image, 3> deviceImages;
    std::array<std::unique_ptr<DeviceChoiceButton>, maxTiles> tiles;
    int deviceCount = 0;
    bool helpShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceChooserPage)
};
