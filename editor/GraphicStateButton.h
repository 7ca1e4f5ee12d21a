#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A sidebar page button drawn from pictures: off, on (also while hovered or pressed when there is
    no over picture), over, and disabled (else the picture at lower opacity). Any may be null. */
class GraphicStateButton : public juce::Button
{
public:
    explicit GraphicStateButton (const juce::String& name);

    void setImages (juce::Image off, juce::Image on, juce::Image over, juce::Image disabled);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Image& chooseImage (bool active) const;

    juce::Image offImage, onImage, overImage, disabledImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicStateButton)
};
