#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One tile of the device chooser: the device's picture over its caption, no frame. The chooser
    fills in the slot, model, picture and caption and binds the click. */
class DeviceChoiceButton : public juce::Button
{
public:
    DeviceChoiceButton();

    void setDevice (int slot, int model, juce::Image picture, const juce::String& caption);

    const juce::String& getCaption() const noexcept   { return caption; }
    int getSlot() const noexcept                      { return slot; }

    /** Where the picture and the caption go in a tile of the given size, in its own pixels. */
    static juce::Rectangle<float> pictureArea (int width, int height);
    static juce::Rectangle<int> captionArea (int width, int height);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    int slot = -1;
    int model = 0;
    juce::Image picture;
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceChoiceButton)
};
