#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ArtworkImageComponent.h"
#include "LinkOpener.h"
#include "QTavoProtocol.h"
#include "SevenSegDisplay.h"
#include "StatusLED.h"
#include "SyncLabel.h"

/** The Home page, right of the sidebar: the connected model's banner, the tempo in its look (or
    "Calibrating..." while the stream settles, with two links when that takes long), and its
    transport sign: the Metraxa's LED, the Ostro II's "SYNC", the Kavel's picture over its curve. */
class HomePage : public juce::Component
{
public:
    explicit HomePage (int initialTempo);

    /** The look and the places of a model; settlingHelpAddress is the "taking too long?" link's. */
    void setModel (DeviceModel model, const juce::String& settlingHelpAddress);

    /** Shows the model's controls, and the tempo or "Calibrating..." as the stream settles. */
    void show (bool settling);

    /** The two links under "Calibrating...", each once it has taken long enough. */
    void showSettlingLinks (bool help, bool restart);

    /** The tempo and the transport; the LED and "SYNC" repaint only on a change. */
    void showTransport (int tempo, bool playing);

    std::function<void()> onRestartSettling;

    void resized() override;

private:
    DeviceModel model = DeviceModel::metraxa;
    std::array<PluginArtwork::ImageComponent, 3> banners;
    PluginArtwork::ImageComponent curveArtwork;
    StatusLED runningLed;
    SyncLabel syncLabel;
    juce::Image playImage, stopImage;
    PluginArtwork::ImageComponent transportIcon;
    SevenSegDisplay tempoDisplay;
    juce::Label settlingLabel;
    OpenedLink settlingHelpLink;
    juce::HyperlinkButton restartSettlingLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePage)
};
