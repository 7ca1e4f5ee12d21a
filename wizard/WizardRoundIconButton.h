#pragma once

#include "AutoDetectWizard.h"

/** The wizard's close button: a dark disc with an X, drawn for any size from its 22-unit design
    height. */
class AutoDetectWizard::RoundIconButton : public juce::Button
{
public:
    explicit RoundIconButton (const juce::String& name);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundIconButton)
};
