#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The word "SYNC", lit while the transport runs. setLit changes the text colour only on a
    change, so the owner's fast timer causes no needless repaints. */
class SyncLabel : public juce::Label
{
public:
    explicit SyncLabel (juce::Colour unlitColour);

    void setLit (bool lit);

    static constexpr juce::uint32 litColour = 0xfffffbcc;

private:
    juce::Colour currentColour, onColour { litColour }, offColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncLabel)
};
