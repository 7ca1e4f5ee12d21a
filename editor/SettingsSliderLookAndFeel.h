#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the Settings page's horizontal sliders: a thin track with a tick every 50, a value
    bar from 0 (bipolar sliders, minimum below 0) or from the left end, a square thumb, and the
    scale's labels under the track ("EARLIER" and "LATER" with arrows, or "0 ms" and the maximum). */
class SettingsSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int thumbRadius = 8;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    /** The value bar's colour for a slider at its current value. */
    static juce::Colour fillColour (const juce::Slider& slider);

    void drawBipolarLabels (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> area);
    void drawUnipolarLabels (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> area);
};
