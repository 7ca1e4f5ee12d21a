/*
 * Drives the wizard's flow from choosing a source through recording, routing and playing back to
 * the result, and paints each step. Button clicks and the editor's calls set the state and then
 * pass through goToStep, which restarts the step's clock, refreshes buttons and timer, repaints
 * and notifies last. Painting reads that state: the scene's phase comes from the time on the step,
 * the texts from textContext. FL Studio is a special case throughout: it records MIDI only and so
 * starts at the record step. Call setContext before open or openAt, because both read the host to
 * pick the source.
 */
#include "AutoDetectWizard.h"

#include <algorithm>
#include <cmath>

#include "DesignCanvas.h"
#include "StepAnimation.h"
#include "WizardColours.h"
#include "WizardParagraph.h"
#include "WizardPillButton.h"
#include "WizardRoundIconButton.h"
#include "WizardSourceTile.h"
#include "editor/Fonts.h"
#include "editor/OpticallyCentredText.h"
#include "wizard/scenes/framework/PaintScene.h"
#include "wizard/scenes/primitives/SceneTiming.h"

using AutoDetect::Daw;
using AutoDetect::Step;

namespace
{
// In design units, like the other positions here; its sides at 24 and 476 are also the outer edges
// of Back and Next.
const juce::Rectangle<float> pictureArea { 24.0f, 42.0f, 452.0f, 156.0f };
constexpr int animationIntervalMs = 33;

/** A pill's width for its caption: room for the text and 20 units either side, at least 78. */
float pillWidth (const juce::String& text)
{
    const auto textWidth = (int) std::ceil (makeSemiBoldFont (12.5f).getStringWidthFloat (text));
    return (float) std::max (textWidth + 40, 78);
}
} // namespace

//==================================================================================================
AutoDetectWizard::AutoDetectWizard()
    : backButton (std::make_unique<PillButton> ("wizardBack", false)),
      nextButton (std::make_unique<PillButton> ("wizardNext", true)),
      audioTile (std::make_unique<SourceTile> ("wizardChoiceAudio", AutoDetect::Source::audio, "Audio")),
      midiTile (std::make_unique<SourceTile> ("wizardChoiceMidi", AutoDetect::Source::midi, "MIDI")),
      closeButton (std::make_unique<RoundIconButton> ("wizardClose"))
{
    backButton->setButtonText ("Back");
    closeButton->setTooltip ("Close");

    // The component ID repeats the name given above, so renaming a button also changes the ID that
    // tools find it by.
    for (auto* button : std::initializer_list<juce::Button*> { backButton.get(), nextButton.get(), audioTile.get(),
                                                               midiTile.get(), closeButton.get() })
    {
        button->setComponentID (button->getName());
        addAndMakeVisible (*button);
    }

    bindButtonActions();
    // An opaque component must cover every pixel itself; paint does so with its black fill.
    setOpaque (true);
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

AutoDetectWizard::~AutoDetectWizard()
{
    // The timer stops first so that no tick can follow. Each button then detaches itself from this
    // component while it still exists as their parent.
    stopTimer();
    closeButton.reset();
    midiTile.reset();
    audioTile.reset();
    nextButton.reset();
    backButton.reset();
}

void AutoDetectWizard::bindButtonActions()
{
    // The source is set before the step changes, because goToStep reads it for Next's caption and
    // an onStepChanged listener may ask for it.
    audioTile->onClick = [this]
    {
        source = AutoDetect::Source::audio;
        goToStep (Step::record, true);
    };
    midiTile->onClick = [this]
    {
        source = AutoDetect::Source::midi;
        goToStep (Step::record, true);
    };
    backButton->onClick = [this] { goBack(); };
    nextButton->onClick = [this] { goNext(); };
    closeButton->onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
}

void AutoDetectWizard::goBack()
{
    // FL Studio has no source step to return to, so Back does nothing on its record step;
    // updateButtons hides the button there by the same test.
    if (step == Step::record && daw != Daw::flStudio)
        goToStep (Step::chooseSource, true);
    else if (step == Step::route)
        goToStep (Step::record, true);
    else if (step == Step::playBack)
        goToStep (Step::route, true);
}

void AutoDetectWizard::goNext()
{
    // The play-back step has no branch here: it is left forwards through setResult, once a
    // measurement has arrived.
    if (step == Step::record)
        goToStep (Step::route, true);
    else if (step == Step::route)
        goToStep (Step::playBack, true);
    else if (step == Step::done && onClose != nullptr)
        onClose();
}

//==================================================================================================
void AutoDetectWizard::setContext (Daw newDaw, const juce::String& newDawName, int deviceModel, const juce::Image& newArtwork)
{
    // Neither the step nor the source changes here, so a new context can arrive while the wizard
    // is showing.
    daw = newDaw;
    dawName = newDawName;
    sceneAssets.artwork = newArtwork;
    deviceName = AutoDetect::deviceNameOf (deviceModel);
    deviceIsKavel = deviceModel == 2;

    audioTile->setSubtitle (AutoDetect::tileSubtitle (AutoDetect::Source::audio, deviceIsKavel));
    midiTile->setSubtitle (AutoDetect::tileSubtitle (AutoDetect::Source::midi, deviceIsKavel));

    // Which buttons show, and Next's caption, depend on the host.
    updateButtons();
    repaint();
}

void AutoDetectWizard::open (double previousMs)
{
    source = daw == Daw::flStudio ? AutoDetect::Source::midi : AutoDetect::Source::audio;
    showAndGoTo (daw == Daw::flStudio ? Step::record : Step::chooseSource, previousMs);
}

void AutoDetectWizard::openAt (Step startStep, int startSource, double previousMs)
{
    // The stored source gives way to MIDI in FL Studio, whatever the caller passes.
    source = daw == Daw::flStudio ? AutoDetect::Source::midi : startSource;
    showAndGoTo (startStep, previousMs);
}

void AutoDetectWizard::showAndGoTo (Step startStep, double previousMs)
{
    previousAdjustmentMs = previousMs;
    // Needed although goToStep also resets the status: goToStep keeps it on the play-back step, so
    // opening there would show the status of an earlier run.
    listenStatus = ListenStatus::ready;
    // Shown before the step is set, because updateTimer starts the animation only for a visible
    // wizard.
    setVisible (true);
    toFront (false);
    goToStep (startStep, false);
}

void AutoDetectWizard::hide()
{
    // The step, source and result stay as they are, so the getters still answer while the wizard
    // is hidden.
    setVisible (false);
    stopTimer();
}

void AutoDetectWizard::setListenStatus (ListenStatus status)
{
    if (step != Step::playBack || status == listenStatus)
        return;

    listenStatus = status;
    repaint();
}

void AutoDetectWizard::setResult (double adjustmentMs)
{
    // Stored before the step changes, so that a listener called from goToStep already reads the
    // new result. The current step is not checked: a result leads to the last step from anywhere.
    resultMs = adjustmentMs;
    goToStep (Step::done, true);
}

void AutoDetectWizard::setClock (Clock newClock)
{
    // Set the clock before a step starts: stepStartMs keeps the old clock's reading until the next
    // goToStep, and the elapsed time is the difference of the two.
    jassert (newClock != nullptr);
    clock = std::move (newClock);
}

//==================================================================================================
void AutoDetectWizard::goToStep (Step newStep, bool notify)
{
    step = newStep;
    if (step != Step::playBack)
        listenStatus = ListenStatus::ready;
    // Restarts the picture from its beginning, even when the step is entered again from itself.
    stepStartMs = clock();

    updateButtons();
    updateTimer();
    repaint();

    // Notification comes last, so the listener sees the finished state and may call back into the
    // wizard, for instance to hide it.
    if (notify && onStepChanged != nullptr)
        onStepChanged (step);
}

void AutoDetectWizard::updateButtons()
{
    const auto fl = daw == Daw::flStudio;
    audioTile->setVisible (step == Step::chooseSource && ! fl);
    midiTile->setVisible (step == Step::chooseSource);
    backButton->setVisible (step == Step::route || step == Step::playBack || (step == Step::record && ! fl));
    nextButton->setVisible (step == Step::record || step == Step::route || step == Step::done);

    // On a step without a caption the button keeps its old text.
    if (const auto caption = AutoDetect::nextCaption (step, daw, source); caption && *caption != nextButton->getButtonText())
    {
        nextButton->setButtonText (*caption);
        nextButton->repaint();
    }

    // Next's width follows its caption, so a new text needs a new layout.
    resized();
}

void AutoDetectWizard::updateTimer()
{
    // Runs only while visible, on a step with a period, and before the result picture has come to
    // its hold. Every change of step or visibility comes through here.
    if (isVisible() && AutoDetect::animationPeriod (step) > 0.0 && ! AutoDetect::sceneHolds (step, elapsedSeconds()))
        startTimer (animationIntervalMs);
    else
        stopTimer();
}

void AutoDetectWizard::visibilityChanged()
{
    updateTimer();
}

void AutoDetectWizard::timerCallback()
{
    // The status pill lies inside this area (y 72 to 94, right edge at 468), so its pulsing dot is
    // redrawn by the same tick. The 3 extra pixels cover rounding at the edges.
    repaint (designToComponent (pictureArea).expanded (3));
    // That repaint paints the held result; nothing moves after it.
    if (AutoDetect::sceneHolds (step, elapsedSeconds()))
        stopTimer();
}

//==================================================================================================
AutoDetect::TextContext AutoDetectWizard::textContext() const
{
    // Filled by position, so the order must match the members of TextContext.
    return { daw, source, deviceName, deviceIsKavel, dawName, previousAdjustmentMs, resultMs };
}

AutoDetect::StepTexts AutoDetectWizard::getStepTexts() const
{
    return AutoDetect::stepTexts (step, textContext());
}

juce::String AutoDetectWizard::getStatusText() const
{
    return AutoDetect::statusText (listenStatus, textContext());
}

bool AutoDetectWizard::isMoveClipFlow() const
{
    return AutoDetect::isMoveClipFlow (daw, source);
}

juce::Rectangle<int> AutoDetectWizard::designToComponent (juce::Rectangle<float> design) const
{
    return DesignCanvas::fit (getWidth(), getHeight()).toComponent (design);
}

double AutoDetectWizard::elapsedSeconds() const
{
    return (clock() - stepStartMs) / 1000.0;
}

//==================================================================================================
void AutoDetectWizard::resized()
{
    closeButton->setBounds (designToComponent ({ 462.0f, 12.0f, 22.0f, 22.0f }));

    // Next is anchored on its right edge at 476 and grows to the left: a width of 78 puts its left
    // edge at 398.
    const auto nextWidth = pillWidth (nextButton->getButtonText());
    nextButton->setBounds (designToComponent ({ 476.0f - nextWidth, 274.0f, nextWidth, 28.0f }));
    backButton->setBounds (designToComponent ({ 24.0f, 274.0f, pillWidth (backButton->getButtonText()), 28.0f }));

    // The two tiles are centred as a pair: 46 units of margin on either side and 16 between them
    // (242 to 258).
    audioTile->setBounds (designToComponent ({ 46.0f, 96.0f, 196.0f, 150.0f }));
    midiTile->setBounds (designToComponent ({ 258.0f, 96.0f, 196.0f, 150.0f }));
}

void AutoDetectWizard::paint (juce::Graphics& g)
{
    // Filled before the transform, so the strips beside the scaled canvas turn black too.
    g.fillAll (juce::Colours::black);
    g.addTransform (DesignCanvas::fit (getWidth(), getHeight()).toComponent());

    // The tiles are child components and paint themselves, so this step needs only its heading.
    if (step == Step::chooseSource)
    {
        g.setColour (WizardColours::cream);
        g.setFont (makeSemiBoldFont (19.0f));
        g.drawText (getStepTexts().title, juce::Rectangle<float> (24.0f, 40.0f, 452.0f, 26.0f), juce::Justification::centred, false);
        return;
    }

    // Read once, so that the picture and the pill's dot show the same moment.
    const auto elapsed = elapsedSeconds();
    paintPicture (g, elapsed);
    if (step == Step::playBack)
        paintStatusPill (g, elapsed);
    paintTexts (g);
    paintProgress (g);
}

void AutoDetectWizard::paintPicture (juce::Graphics& g, double elapsed)
{
    juce::DropShadow (juce::Colour (0x99000000), 18, { 0, 6 }).drawForRectangle (g, pictureArea.toNearestInt());

    AutoDetect::SceneStatus status;
    status.listening = listenStatus == ListenStatus::listening;
    status.resultMs = resultMs;
    AutoDetect::paintScene (g, pictureArea, daw, step, source, AutoDetect::scenePhase (step, elapsed), sceneAssets, status);
}

void AutoDetectWizard::paintStatusPill (juce::Graphics& g, double elapsed)
{
    const auto text = getStatusText();
    const auto font = makeRegularFont (11.0f);
    // The text's width rounded up, plus 24 units before it for the dot and 10 after it. A text of
    // 100.2 gives 101 + 34 = 135, so the pill runs from 333 to 468.
    const auto m = (float) ((int) std::ceil (font.getStringWidthFloat (text)) + 34);
    const auto x = 468.0f - m;

    g.setColour (juce::Colour (0xe0101010));
    g.fillRoundedRectangle ({ x, 72.0f, m, 22.0f }, 11.0f);
    g.setColour (juce::Colour (0x14ffffff));
    // Inset by half a unit so that the 1-unit outline stays within the fill.
    g.drawRoundedRectangle ({ x + 0.5f, 72.5f, std::max (m - 1.0f, 0.0f), 21.0f }, 11.0f, 1.0f);

    const auto error = listenStatus == ListenStatus::nothingArrived || listenStatus == ListenStatus::offsetOutOfRange;
    const auto listening = listenStatus == ListenStatus::listening;
    auto dot = error ? WizardColours::errorRed : (listening ? juce::Colour (0xff6cc070) : WizardColours::bodyGrey);
    // The sine is mapped to an opacity between 0.45 and 1, pulsing 1.6 times a second; at the
    // start of the step it is 0.725.
    if (listening)
        dot = dot.withAlpha ((float) ((std::sin (elapsed * juce::MathConstants<double>::twoPi * 1.6) * 0.5 + 0.5) * 0.55 + 0.45));
    g.setColour (dot);
    g.fillEllipse (x + 11.0f, 80.0f, 6.0f, 6.0f);

    g.setColour (error ? WizardColours::errorRed : WizardColours::cream);
    drawOpticallyCentredText (g, text, font, { x + 24.0f, 72.0f, std::max (std::max (m - 24.0f, 0.0f) - 10.0f, 0.0f), 22.0f }, false);
}

void AutoDetectWizard::paintTexts (juce::Graphics& g)
{
    const auto texts = getStepTexts();

    g.setColour (WizardColours::cream);
    g.setFont (makeSemiBoldFont (16.5f));
    g.drawText (texts.title, juce::Rectangle<float> (44.0f, 208.0f, 412.0f, 22.0f), juce::Justification::centred, false);

    const auto font = makeRegularFont (11.5f);
    // Stays 0 without a body, so the note then moves up to 235; a body 30 units high puts it at
    // 265.
    auto bodyHeight = 0.0f;
    if (texts.body.isNotEmpty())
    {
        g.setColour (WizardColours::bodyGrey);
        bodyHeight = WizardParagraph::draw (g, texts.body, font, 44.0f, 232.0f, 412.0f).getHeight();
    }

    if (texts.note.isNotEmpty())
    {
        g.setColour (WizardColours::amber);
        WizardParagraph::draw (g, texts.note, font, 44.0f, 232.0f + bodyHeight + 3.0f, 412.0f);
    }
}

void AutoDetectWizard::paintProgress (juce::Graphics& g)
{
    // With one wide bar the row spans 228 to 272, centred on the canvas. On the route step the
    // bars start at 228, 241 and 266.
    auto x = 228.0f;
    for (const auto barStep : { Step::record, Step::route, Step::playBack })
    {
        const auto current = barStep == step;
        // Relies on the steps' numbers rising in the order of the flow; on the last step all three
        // bars count as earlier.
        const auto earlier = step == Step::done || (int) barStep < (int) step;
        const auto width = current ? 18.0f : 6.0f;

        g.setColour (current ? WizardColours::cream : (earlier ? WizardColours::cream.withAlpha ((juce::uint8) 0x73) : juce::Colour (0xff4a4a4a)));
        g.fillRoundedRectangle ({ x, 285.0f, width, 6.0f }, 3.0f);
        x += width + 7.0f;
    }
}
