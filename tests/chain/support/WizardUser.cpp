/*
 * Drives the plug-in's editor as a user would, by pressing its buttons by name and calling its
 * timer by hand. The constructor brings the window up to date, walkToPlayBack opens the wizard,
 * and the queries and finish then act on that same wizard.
 */
#include "WizardUser.h"

#include "EditorStage.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "wizard/AutoDetectWizard.h"

namespace chain
{
namespace
{
    /** The window reads the whole connection state every 25th tick. */
    constexpr int ticksPerRefresh = 25;
}

WizardUser::WizardUser (PluginAudioProcessor& processor)
    : editor (dynamic_cast<PluginAudioProcessorEditor*> (processor.createEditor()))
{
    jassert (editor != nullptr);
    // A full refresh period, so the window has read the connection state before the first button
    // press.
    for (int i = 0; i < ticksPerRefresh; ++i)
        tick();
}

WizardUser::~WizardUser()
{
    editor.reset();
}

bool WizardUser::walkToPlayBack (bool midi)
{
    // The chain stops at the first press that fails, so the step is read only after every press
    // succeeded.
    return pressButton (*editor, "settingsButton") && pressButton (*editor, "autoDetectButton")
           && pressButton (*editor, midi ? "wizardChoiceMidi" : "wizardChoiceAudio")
           && pressButton (*editor, "wizardNext") && pressButton (*editor, "wizardNext")
           && wizard().getStep() == AutoDetect::Step::playBack;
}

void WizardUser::tick()
{
    editor->timerCallback();
}

bool WizardUser::showsDone() const
{
    return wizard().isVisible() && wizard().getStep() == AutoDetect::Step::done;
}

double WizardUser::resultMs() const
{
    return wizard().getResultMs();
}

bool WizardUser::finish()
{
    return pressButton (*editor, "wizardNext");
}

bool WizardUser::wizardShown() const
{
    return wizard().isVisible();
}

AutoDetectWizard& WizardUser::wizard() const
{
    // The wizard control must exist, because the result of the search is dereferenced unchecked.
    return dynamic_cast<AutoDetectWizard&> (*findControl (*editor, "wizard"));
}

} // namespace chain
