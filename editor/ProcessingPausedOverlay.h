#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/HostIdentification.h"

/** A black cover with "Q-TAVO paused" and a hint, shown while the host has shrunk the processing
    block. It swallows the clicks on the controls below it. */
class ProcessingPausedOverlay : public juce::Component
{
public:
    ProcessingPausedOverlay();

    /** Sets the hint for the host, in the large face when large, and shows the overlay on top. */
    void show (HostType hostType, bool large);

    const juce::String& getMessage() const noexcept   { return message; }

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;

private:
    juce::String message;
    bool large = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingPausedOverlay)
};
