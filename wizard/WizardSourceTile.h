#pragma once

#include "AutoDetectWizard.h"

/** One of the two choices of the first step, audio or MIDI: an icon, a title and a two-line
    subtitle on a dark card, drawn on its own 196 x 150 design space. */
class AutoDetectWizard::SourceTile : public juce::Button
{
public:
    SourceTile (const juce::String& name, int tileKind, const juce::String& tileTitle);

    void setSubtitle (const juce::String& newSubtitle);
    const juce::String& getSubtitle() const noexcept   { return subtitle; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    int kind;
    juce::String title, subtitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceTile)
};
