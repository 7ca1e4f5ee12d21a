#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dot in one of two colours over a small caption picture. The owner switches the colour with
    setLit and it repaints only on a change, so a fast timer can call it freely. */
class StatusLED : public juce::Component
{
public:
    StatusLED (juce::Image caption, juce::Colour litColour, juce::Colour unlitColour);

    void setLit (bool lit);

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    juce::Colour currentColour, onColour, offColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLED)
};
