#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ArtworkImageButton.h"
#include "LinkOpener.h"

/** The 30-pixel band along the window's foot, in every view: the status line as plain text or as a
    link, and the help button at its right end. */
class BottomBand : public juce::Component
{
public:
    static constexpr int height = 30;

    BottomBand();

    /** The status line: plain information as text, anything newer as a link to its address. The
        help button shows while help is offered and opens helpAddress (nothing when empty). */
    void show (const juce::String& text, bool information, const juce::String& linkAddress, bool helpOffered,
               const juce::String& helpAddress);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;
    OpenedLink link;
    PluginArtwork::ImageButton helpButton;
    juce::String helpUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBand)
};
