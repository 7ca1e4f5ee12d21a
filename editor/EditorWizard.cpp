// The window's side of the calibration wizard: opening and closing it, keeping its place in the
// processor for a rebuilt window, arming the processor's calibration exactly while the play-back
// step shows, and passing the calibration's status and result to it.

#include "PluginAudioProcessorEditor.h"

#include "Artwork.h"
#include "wizard/HostMapping.h"

namespace
{
bool sameWizardState (const PluginAudioProcessor::WizardState& a, const PluginAudioProcessor::WizardState& b)
{
    return a.active == b.active && a.step == b.step && a.source == b.source
           && a.previousAdjustmentMs == b.previousAdjustmentMs;
}

ListenStatus listenStatusFor (std::int32_t calibrationStatus)
{
    switch (calibrationStatus)
    {
        case PluginAudioProcessor::listening:        return ListenStatus::listening;
        case PluginAudioProcessor::nothingArrived:   return ListenStatus::nothingArrived;
        case PluginAudioProcessor::offsetOutOfRange: return ListenStatus::offsetOutOfRange;
        default:                                     return ListenStatus::ready;
    }
}
} // namespace

void PluginAudioProcessorEditor::bindWizard()
{
    // The step argument is not needed: the wizard's own fields say where it is.
    wizard.onStepChanged = [this] (AutoDetect::Step)
    {
        pushWizardState();
        updateCalibrationArming();
    };
    wizard.onClose = [this] { closeWizard(); };
    settingsPage.onAutoDetect = [this] { openWizardFromButton(); };
}

void PluginAudioProcessorEditor::restoreWizard()
{
    const auto state = pluginProcessor.wizardState;
    const auto armed = pluginProcessor.calibrationArm.load() != PluginAudioProcessor::calibrationOff;
    const auto connected = pluginProcessor.getSessionInfo().connected;

    if (! isAutoDetectAvailable() || ! connected || ! (state.active || armed))
        return;

    // An armed calibration is adopted, not armed again; without a wizard state it was left armed
    // at the play-back step.
    calibrationArmed = armed;
    const auto previousMs = state.active ? state.previousAdjustmentMs : pluginProcessor.latencyAdjustment.load() * 1000.0;
    openWizard (state.active ? (AutoDetect::Step) state.step : AutoDetect::Step::playBack,
                state.source, previousMs);
    pushWizardState();
}

void PluginAudioProcessorEditor::openWizard (AutoDetect::Step start, int source, double previousMs)
{
    if (! isAutoDetectAvailable())
        return;

    const auto hostPath = juce::PluginHostType::getHostPath();
    wizard.setContext (AutoDetect::dawFromHostType (hostType, pluginProcessor.hostIsLuna),
                       AutoDetect::dawDisplayName (hostType, pluginProcessor.hostIsLuna, hostPath),
                       (int) deviceModel, loadArtwork ("qtavoconnected_png"));

    setSize (wizardWidth, wizardHeight);
    wizard.setBounds (getLocalBounds());

    if (start == AutoDetect::Step::chooseSource)
        wizard.open (previousMs);
    else
        wizard.openAt (start, source, previousMs);

    if (pausedOverlay.isVisible())
        pausedOverlay.toFront (false);
}

void PluginAudioProcessorEditor::openWizardFromButton()
{
    if (wizard.isVisible())
        return;

    openWizard (AutoDetect::Step::chooseSource, AutoDetect::Source::audio, pluginProcessor.latencyAdjustment.load() * 1000.0);
    pushWizardState();
    updateCalibrationArming();
}

void PluginAudioProcessorEditor::closeWizard()
{
    hideWizard();

    // The wizard was opened from the Settings page, so closing it lands there.
    if (deviceConnected)
        showPage (true);
    repaint();
}

void PluginAudioProcessorEditor::hideWizard()
{
    wizard.hide();
    setSize (width, height);
    pushWizardState();
    updateCalibrationArming();
    updateAutoDetectToggle();
}

void PluginAudioProcessorEditor::closeWizardIfStateCleared()
{
    // A connect clears the processor's wizard state (and shows Home). A wizard still open here
    // would otherwise keep a calibration armed that no state explains to the next window.
    if (wizard.isVisible() && ! sameWizardState (pluginProcessor.wizardState, pushedWizardState))
        hideWizard();
}

void PluginAudioProcessorEditor::pushWizardState()
{
    const auto active = wizard.isVisible() && wizard.getStep() != AutoDetect::Step::done;
    pluginProcessor.wizardState = { active, (std::int32_t) wizard.getStep(), wizard.getSource(),
                                    wizard.getPreviousAdjustmentMs() };
    pushedWizardState = pluginProcessor.wizardState;
    pluginProcessor.wizardActive.exchange (active);
}

void PluginAudioProcessorEditor::updateCalibrationArming()
{
    const auto shouldArm = isAutoDetectAvailable() && deviceConnected && wizard.isVisible()
                           && wizard.getStep() == AutoDetect::Step::playBack;

    if (! shouldArm)
    {
        pluginProcessor.cancelCalibration();
        calibrationArmed = false;
        return;
    }

    if (calibrationArmed)
        return;

    // Refused while the block size changes; the next refresh tries again.
    pluginProcessor.armCalibration();
    calibrationArmed = pluginProcessor.isCalibrationArmed();
    if (calibrationArmed)
    {
        wizard.setListenStatus (ListenStatus::ready);
        repaint();
    }
}

void PluginAudioProcessorEditor::handleCalibrationStatus (std::int32_t status)
{
    switch (status)
    {
        case PluginAudioProcessor::stopped:
            calibrationArmed = false;
            break;

        case PluginAudioProcessor::listening:
        case PluginAudioProcessor::nothingArrived:
        case PluginAudioProcessor::offsetOutOfRange:
            if (wizard.isVisible())
                wizard.setListenStatus (listenStatusFor (status));
            break;

        case PluginAudioProcessor::resultStored:
        {
            calibrationArmed = false;
            const auto ms = pluginProcessor.latencyAdjustment.load() * 1000.0;
            settingsPage.setLatencyMs (ms);
            settingsPage.updateValueTexts();
            // A result that arrives without the wizard moves the slider only.
            if (wizard.isVisible())
            {
                wizard.setResult (ms);
                pushWizardState();
            }
            break;
        }

        default:
            break;
    }
}

void PluginAudioProcessorEditor::updateAutoDetectToggle()
{
    settingsPage.showWizardOpen (wizard.isVisible());
}
