#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ArtworkImageButton.h"
#include "AutoDetectButton.h"
#include "QTavoProtocol.h"

/** The Settings page, right of the sidebar: the Latency Adjustment with Auto detect under it, the
    Plugin Latency Guard in the hosts that need it, and Force autoplay for the Metraxa and the
    Ostro II. The page shows and edits the values; its owner stores them where they belong. */
class SettingsPage : public juce::Component
{
public:
    /** The sliders take the window's slider look, which must outlive the page. */
    explicit SettingsPage (juce::LookAndFeel& sliderLook);
    ~SettingsPage() override;

    /** What the host offers: the Plugin Latency Guard, and Auto detect (named in the latency's tip). */
    void setHost (bool latencyGuardHost, bool autoDetectAvailable);
    /** The rows sit lower for a model without the Force autoplay row. */
    void setModel (DeviceModel model);

    /** Shows the page's controls for the host and model, Auto detect where it is offered, and
        "calibrating..." while the stream settles. */
    void show (bool settling, bool autoDetectAvailable);

    double getLatencyMs() const;
    void setLatencyMs (double ms);
    double getGuardMs() const;
    void setGuardMs (double ms);
    void setForceAutoplay (bool on);
    /** A drag of the latency slider is under way: its value is stored at the drag's end. */
    bool isDraggingLatency() const noexcept   { return latencySliderDragging; }

    /** Writes both value texts from the sliders, unless the user is typing into one. */
    void updateValueTexts();

    /** Auto detect can be started (not while the stream settles); it shows lit while the wizard is open. */
    void setAutoDetectEnabled (bool enabled);
    void showWizardOpen (bool open);

    /** A latency or guard value to store: a move, a drag's end or a typed value, in ms. */
    std::function<void (double ms)> onLatencyChosen, onGuardChosen;
    std::function<void (bool on)> onForceAutoplayChanged;
    std::function<void()> onAutoDetect;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void placeTitleWithInfo (juce::Label& title, juce::Component& info, int x, int y);
    void bindCallbacks();

    bool latencyGuardHost = false;
    bool autoplayRow = true;
    bool latencySliderDragging = false;

    juce::Slider latencySlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label latencyTitleLabel, latencyValueLabel;
    PluginArtwork::ImageButton latencyInfoButton;
    AutoDetectButton autoDetectButton;
    juce::Label settlingNoteLabel;
    juce::ToggleButton forceAutoplayToggle { "Force autoplay" };
    juce::Label guardTitleLabel, guardValueLabel;
    PluginArtwork::ImageButton guardInfoButton;
    juce::Slider guardSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
