#pragma once

#include "AutoDetectWizard.h"

/** Back and Next: a pill filled in cream (primary) or outlined (secondary), drawn for any size
    from its 28-unit design height. */
class AutoDetectWizard::PillButton : public juce::Button
{
public:
    PillButton (const juce::String& name, bool isPrimary);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool primary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButton)
};
