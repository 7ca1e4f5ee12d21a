#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tempo display, in the look of the connected model: a seven-segment readout on a rounded
    panel (Metraxa red, Ostro II yellow) or, for the Kavel, "120 bpm" in the text face. */
class SevenSegDisplay : public juce::Label
{
public:
    enum Style : int { metraxa = 0, ostroII = 1, kavel = 2 };

    explicit SevenSegDisplay (int initialValue);
    ~SevenSegDisplay() override;

    /** The look for a device model; any style from 2 on is the Kavel's. Shows the value again. */
    void setStyle (int newStyle);

    /** Shows the value: "120" on the panels, "120 bpm" in the Kavel look. */
    void setValue (int newValue);

    /** Fills the label's rounded panel and draws its text; no outline, no editing state. */
    class RoundedCornerLabelLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawLabel (juce::Graphics& g, juce::Label& label) override;
    };

private:
    int style = ostroII;
    int value = 0;
    RoundedCornerLabelLAF roundedLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SevenSegDisplay)
};
