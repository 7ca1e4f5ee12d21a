#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Auto-detect" pill that opens the calibration wizard. It is drawn filled while hovered,
    pressed or toggled on (the owner keeps it on while the wizard shows), outlined otherwise, and
    greyed when disabled. */
class AutoDetectButton : public juce::Button
{
public:
    AutoDetectButton();

    /** The pill's rectangle in a button of the given size. */
    static juce::Rectangle<float> pillArea (int width, int height);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoDetectButton)
};
