#pragma once

#include <memory>

#include "engine/PluginAudioProcessor.h"

class PluginAudioProcessorEditor;
class AutoDetectWizard;

namespace chain
{

/** A user in the plug-in's window: opens Auto-detect from the Settings page and steps the wizard
    with its buttons. The window's 10 ms timer runs only when the caller ticks it, so that it
    follows the chain's virtual clock. */
class WizardUser
{
public:
    explicit WizardUser (PluginAudioProcessor& processor);
    ~WizardUser();

    /** Opens the wizard and walks it to the play-back step with the source's tile: false, where a
        button that the flow needs does not show. */
    bool walkToPlayBack (bool midi);

    /** One tick of the window's 10 ms timer. */
    void tick();

    bool showsDone() const;
    double resultMs() const;
    /** Next on the last step: the window closes the wizard. */
    bool finish();
    bool wizardShown() const;

private:
    AutoDetectWizard& wizard() const;

    std::unique_ptr<PluginAudioProcessorEditor> editor;
};

} // namespace chain
