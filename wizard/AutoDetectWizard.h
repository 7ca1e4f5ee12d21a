#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "AutoDetectDaw.h"
#include "AutoDetectSource.h"
#include "AutoDetectStep.h"
#include "ListenStatus.h"
#include "WizardTexts.h"
#include "wizard/scenes/framework/SceneAssets.h"

/** The step-by-step guide through the measurement of the Latency Adjustment: one step at a time,
    with a title, an explanation, an optional note, a picture of what to do in the host, a
    progress indicator and Back / Next buttons.

    It never talks to the processor: the editor gives it its context, learns each step change
    through onStepChanged, passes the listening status and the result in, and hides it on onClose.
    While shown it covers the whole editor and swallows every click its buttons do not take.
    Everything is laid out on a 500 x 315 design canvas, scaled uniformly and centred.

    Each button carries a component ID, so tests and tools can drive the flow by its buttons.
*/
class AutoDetectWizard : public juce::Component,
                         private juce::Timer
{
public:
    class PillButton;
    class SourceTile;
    class RoundIconButton;

    AutoDetectWizard();
    ~AutoDetectWizard() override;

    /** Called after every step change the user or a result makes; may be empty. */
    std::function<void (AutoDetect::Step)> onStepChanged;
    /** Called by the close button and by Next on the last step; the wizard does not hide itself. */
    std::function<void()> onClose;

    /** The host, its display name, the connected device model and the product picture. */
    void setContext (AutoDetect::Daw newDaw, const juce::String& newDawName, int deviceModel, const juce::Image& artwork);

    /** Shows the first step afresh (FL Studio starts at recording MIDI), without notification. */
    void open (double previousAdjustmentMs);
    /** Shows the given step with the given source (MIDI always in FL Studio), without notification. */
    void openAt (AutoDetect::Step startStep, int startSource, double previousAdjustmentMs);
    /** Hides the wizard and stops its animation. */
    void hide();

    /** Acts only on the play-back step, and only on a change. */
    void setListenStatus (ListenStatus status);
    /** Stores the measured adjustment and moves to the last step, with notification. */
    void setResult (double adjustmentMs);

    AutoDetect::Step getStep() const noexcept              { return step; }
    int getSource() const noexcept                         { return source; }
    ListenStatus getListenStatus() const noexcept          { return listenStatus; }
    double getPreviousAdjustmentMs() const noexcept        { return previousAdjustmentMs; }
    double getResultMs() const noexcept                    { return resultMs; }

    /** The current step's title, body and note. */
    AutoDetect::StepTexts getStepTexts() const;
    /** The play-back step's status text. */
    juce::String getStatusText() const;
    /** True where the recording is moved onto the plug-in's track instead of routed to it. */
    bool isMoveClipFlow() const;

    /** A design rectangle in this component's pixels. */
    juce::Rectangle<int> designToComponent (juce::Rectangle<float> design) const;

    /** The millisecond clock the pictures' animation runs on; tests and the gallery set it. */
    using Clock = std::function<double()>;
    void setClock (Clock newClock);

    /** The 33 ms animation runs only while an animated step shows. */
    bool isAnimating() const noexcept                      { return isTimerRunning(); }

    /** One tick of the 33 ms animation: repaints the picture's area. */
    void timerCallback() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void goToStep (AutoDetect::Step newStep, bool notify);
    void updateButtons();
    void updateTimer();
    void showAndGoTo (AutoDetect::Step startStep, double previousMs);
    void bindButtonActions();
    void goBack();
    void goNext();
    AutoDetect::TextContext textContext() const;
    double elapsedSeconds() const;

    void paintPicture (juce::Graphics& g, double elapsed);
    void paintStatusPill (juce::Graphics& g, double elapsed);
    void paintTexts (juce::Graphics& g);
    void paintProgress (juce::Graphics& g);

    AutoDetect::Daw daw = AutoDetect::Daw::unknown;
    juce::String dawName;
    juce::String deviceName;
    bool deviceIsKavel = false;
    AutoDetect::SceneAssets sceneAssets;
    AutoDetect::Step step = AutoDetect::Step::chooseSource;
    int source = AutoDetect::Source::audio;
    ListenStatus listenStatus = ListenStatus::ready;
    double previousAdjustmentMs = 0.0;
    double resultMs = 0.0;
    double stepStartMs = 0.0;
    Clock clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

    std::unique_ptr<PillButton> backButton, nextButton;
    std::unique_ptr<SourceTile> audioTile, midiTile;
    std::unique_ptr<RoundIconButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoDetectWizard)
};
