#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's tooltips: a dark rounded bubble under the pointer (above it near the bottom),
    with several lines balanced to about equal width rather than one long and one short. */
class TooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The tip laid out as it is drawn: wrapped at 230 pixels at most, then narrowed as far as it
        goes without gaining a line. */
    static juce::TextLayout layoutTip (const juce::String& text);
};
