#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sidebar's picture of the connected unit: one picture at rest, another under the mouse. */
class ConnectionGraphicButton : public juce::Button
{
public:
    ConnectionGraphicButton();

    void setImages (juce::Image normal, juce::Image hover);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Image normalImage, hoverImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionGraphicButton)
};
