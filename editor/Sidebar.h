#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ArtworkImageComponent.h"
#include "ConnectionGraphicButton.h"
#include "GraphicStateButton.h"

/** The connected view's left column: the Settings and Home page buttons, and the picture of the
    unit that forgets the device. Its divider straddles the column's right edge by one pixel, so
    the component is one pixel wider than the column it fills. */
class Sidebar : public juce::Component
{
public:
    /** The column's width; the component's is one more. */
    static constexpr int width = 105;

    Sidebar();

    /** Lights the button of the page shown. */
    void showPage (bool settings);
    /** Neither page button lit, while no page shows. */
    void clearPage();

    std::function<void()> onSettings, onHome, onForgetDevice;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    GraphicStateButton settingsButton { "Settings" }, homeButton { "Home" };
    ConnectionGraphicButton connectionButton;
    PluginArtwork::ImageComponent divider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sidebar)
};
