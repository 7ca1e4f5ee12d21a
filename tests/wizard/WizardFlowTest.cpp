/*
 * Drives an AutoDetectWizard as its owner and its user would, and checks the step, source,
 * callbacks, texts, layout and timer that result. A WizardRig gives the wizard its size and host
 * context first, then open or openAt puts it on a step, and button presses, setResult or
 * setListenStatus move it on from there. Tests that run a table of cases through the wizard build
 * a fresh rig for each row, so no step or notification carries over. The animation phase and the
 * last step's notes are checked on the free functions that compute them, without a wizard.
 */
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "wizard/AutoDetectWizard.h"
#include "wizard/StepAnimation.h"
#include "wizard/WizardSourceTile.h"

namespace
{
using AutoDetect::Daw;
namespace Source = AutoDetect::Source;
using AutoDetect::Step;

// Each id must name a control of the wizard even while that control is hidden, because
// shownButtons dereferences every lookup.
const char* const buttonIds[] = { "wizardBack", "wizardNext", "wizardChoiceAudio", "wizardChoiceMidi", "wizardClose" };

/** A wizard in the editor's wide window, recording what it tells its owner. */
struct WizardRig
{
    // Set up by the constructor but left unopened, so each test chooses between open and openAt.
    AutoDetectWizard wizard;
    // Steps in the order onStepChanged reported them. Tests compare the whole list, so a repeated
    // report fails as well as a wrong one.
    std::vector<Step> notified;
    int closes = 0;

    // The device model is an index that selects the wording of the texts: 2 names Kavel, for
    // example. The host name "Host" comes back in the result text as "in time with Host."
    explicit WizardRig (Daw daw, int deviceModel = 0)
    {
        wizard.setBounds (0, 0, 680, 428);
        wizard.setContext (daw, "Host", deviceModel, {});
        // Both callbacks capture this and write to the rig's own members, so a rig has to stay
        // where it was built for as long as its wizard can call back.
        wizard.onStepChanged = [this] (Step step) { notified.push_back (step); };
        wizard.onClose = [this] { ++closes; };
    }

    // Collects the ids whose own visible flag is set. isVisible does not ask whether the parents
    // are on screen, so this works without a desktop window.
    std::set<juce::String> shownButtons()
    {
        std::set<juce::String> shown;
        for (const auto* id : buttonIds)
            if (findControl (wizard, id)->isVisible())
                shown.insert (id);
        return shown;
    }

    // The cast is to a reference, so a control that is not a juce::Button throws std::bad_cast
    // instead of giving an empty caption.
    juce::String nextCaption()   { return dynamic_cast<juce::Button&> (*findControl (wizard, "wizardNext")).getButtonText(); }
};

//==================================================================================================
TEST (WizardFlow, AutoDetectOpensOnTheSourceChoiceExceptInFlStudioWhichRecordsMidi)
{
    for (const auto daw : { Daw::unknown, Daw::cubase, Daw::flStudio, Daw::proTools })
    {
        WizardRig rig (daw);
        // The 12.5 is the adjustment in force before the detection. The wizard must hand it back
        // unchanged, and setResult is later judged against it.
        rig.wizard.open (12.5);
        const auto fl = daw == Daw::flStudio;

        EXPECT_TRUE (rig.wizard.isVisible());
        // FL Studio starts one step further on, with MIDI already selected, because its user has
        // no source to choose.
        EXPECT_EQ (rig.wizard.getStep(), fl ? Step::record : Step::chooseSource);
        EXPECT_EQ (rig.wizard.getSource(), fl ? Source::midi : Source::audio);
        EXPECT_EQ (rig.wizard.getPreviousAdjustmentMs(), 12.5);
        EXPECT_TRUE (rig.notified.empty()) << "opening is not a step change";
    }
}

// openAt is given audio for both hosts. Reason keeps it, while FL Studio replaces it with MIDI and
// still opens on the requested step.
TEST (WizardFlow, OpeningAtAStepKeepsTheSourceExceptInFlStudio)
{
    for (const auto daw : { Daw::reason, Daw::flStudio })
    {
        WizardRig rig (daw);
        rig.wizard.openAt (Step::playBack, Source::audio, -3.0);
        EXPECT_EQ (rig.wizard.getStep(), Step::playBack);
        EXPECT_EQ (rig.wizard.getSource(), daw == Daw::flStudio ? Source::midi : Source::audio);
        EXPECT_TRUE (rig.notified.empty());
    }
}

// The expected set is the complete one: a button too many fails the comparison just as a missing
// one does.
struct ShownButtons
{
    Daw daw;
    Step step;
    std::set<juce::String> shown;
};

// In FL Studio the record step has no Back, since the step before it would be the source choice,
// while its route step does have one. Opened on the choice directly, FL Studio offers the MIDI
// tile alone.
TEST (WizardFlow, EachStepShowsItsButtons)
{
    const std::set<juce::String> tiles { "wizardChoiceAudio", "wizardChoiceMidi", "wizardClose" };
    const std::set<juce::String> backAndNext { "wizardBack", "wizardNext", "wizardClose" };
    const ShownButtons cases[] = {
        { Daw::unknown, Step::chooseSource, tiles },
        { Daw::flStudio, Step::chooseSource, { "wizardChoiceMidi", "wizardClose" } },
        { Daw::unknown, Step::record, backAndNext },
        { Daw::flStudio, Step::record, { "wizardNext", "wizardClose" } },
        { Daw::unknown, Step::route, backAndNext },
        { Daw::flStudio, Step::route, backAndNext },
        { Daw::unknown, Step::playBack, { "wizardBack", "wizardClose" } },
        { Daw::unknown, Step::done, { "wizardNext", "wizardClose" } },
    };

    for (const auto& c : cases)
    {
        WizardRig rig (c.daw);
        // MIDI is the source FL Studio would be switched to in any case, so the rows of both hosts
        // run with the same source.
        rig.wizard.openAt (c.step, Source::midi, 0.0);
        EXPECT_EQ (rig.shownButtons(), c.shown) << "daw " << (int) c.daw << ", step " << (int) c.step;
    }
}

// One button press from a given step and everything it may cause. A press in the table either
// moves and notifies, or stays and asks to close.
struct Press
{
    // Identifies the row in failure messages.
    const char* name;
    Daw daw;
    Step from;
    const char* button;
    Step to;          // where the wizard is after the press
    bool notifies;    // the press is reported as a step change
    bool closes;      // the press asks the owner to close
};

// Next on the last step acts as Done: the wizard stays on that step, reports no step change and
// calls onClose. The close button does the same from the steps where it is tried.
const Press presses[] = {
    { "audio tile", Daw::unknown, Step::chooseSource, "wizardChoiceAudio", Step::record, true, false },
    { "MIDI tile", Daw::unknown, Step::chooseSource, "wizardChoiceMidi", Step::record, true, false },
    { "next on record", Daw::unknown, Step::record, "wizardNext", Step::route, true, false },
    { "next on route", Daw::unknown, Step::route, "wizardNext", Step::playBack, true, false },
    { "back on record", Daw::unknown, Step::record, "wizardBack", Step::chooseSource, true, false },
    { "back on route", Daw::unknown, Step::route, "wizardBack", Step::record, true, false },
    { "back on play-back", Daw::unknown, Step::playBack, "wizardBack", Step::route, true, false },
    { "done", Daw::unknown, Step::done, "wizardNext", Step::done, false, true },
    { "close on play-back", Daw::unknown, Step::playBack, "wizardClose", Step::playBack, false, true },
    { "close on the choice", Daw::unknown, Step::chooseSource, "wizardClose", Step::chooseSource, false, true },
    { "FL back on route", Daw::flStudio, Step::route, "wizardBack", Step::record, true, false },
};

// Opening does not notify, so whatever is in the rig's list after the press was put there by the
// press.
TEST (WizardFlow, ButtonsMoveBetweenStepsAndReportEachMove)
{
    for (const auto& p : presses)
    {
        WizardRig rig (p.daw);
        rig.wizard.openAt (p.from, Source::audio, 0.0);

        // The later expectations mean nothing if the press did not happen, so a failure here ends
        // the whole test and leaves the remaining rows unrun.
        ASSERT_TRUE (pressButton (rig.wizard, p.button)) << p.name;
        EXPECT_EQ (rig.wizard.getStep(), p.to) << p.name;
        // Compares with a list of exactly one step, or an empty one. For "next on record" that is
        // { route }: a second report of route would fail too.
        EXPECT_EQ (rig.notified, p.notifies ? std::vector<Step> { p.to } : std::vector<Step> {}) << p.name;
        EXPECT_EQ (rig.closes, p.closes ? 1 : 0) << p.name;
        EXPECT_TRUE (rig.wizard.isVisible()) << p.name << ": the owner decides when to hide";
    }
}

// Each pass starts with the opposite source, so the expected value can only come from pressing the
// tile.
TEST (WizardFlow, TheChosenTileSetsTheSource)
{
    for (const auto& [tile, source] : { std::pair { "wizardChoiceAudio", Source::audio }, std::pair { "wizardChoiceMidi", Source::midi } })
    {
        WizardRig rig (Daw::cubase);
        rig.wizard.openAt (Step::route, source == Source::audio ? Source::midi : Source::audio, 0.0);
        // Two presses are needed to reach the tiles: the first goes from route to record, the
        // second from record to the source choice.
        pressButton (rig.wizard, "wizardBack");
        pressButton (rig.wizard, "wizardBack");
        ASSERT_TRUE (pressButton (rig.wizard, tile));
        EXPECT_EQ (rig.wizard.getSource(), source);
    }
}

// open puts FL Studio on the record step, where Back is hidden. pressButton must then return false
// and the step must stay as it was.
TEST (WizardFlow, FlStudioCannotReachTheSourceChoice)
{
    WizardRig rig (Daw::flStudio);
    rig.wizard.open (0.0);
    EXPECT_FALSE (pressButton (rig.wizard, "wizardBack"));
    EXPECT_EQ (rig.wizard.getStep(), Step::record);
}

// The result may arrive before the user has reached play-back. From route the wizard goes straight
// to done and reports that single move, without passing through playBack.
TEST (WizardFlow, TheResultMovesAnyStepToDoneWithNotification)
{
    WizardRig rig (Daw::unknown);
    rig.wizard.openAt (Step::route, Source::audio, 1.0);
    rig.wizard.setResult (7.5);
    EXPECT_EQ (rig.wizard.getStep(), Step::done);
    EXPECT_EQ (rig.wizard.getResultMs(), 7.5);
    EXPECT_EQ (rig.notified, std::vector<Step> { Step::done });
}

// The status belongs to the play-back step. Setting it on route has no effect, setting it on
// playBack sticks, and leaving playBack resets it, so a later visit does not begin with an old
// error.
TEST (WizardFlow, ListenStatusChangesOnlyOnPlayBackAndFallsBackToReadyElsewhere)
{
    WizardRig rig (Daw::unknown);
    rig.wizard.openAt (Step::route, Source::audio, 0.0);
    rig.wizard.setListenStatus (ListenStatus::listening);
    EXPECT_EQ (rig.wizard.getListenStatus(), ListenStatus::ready) << "ignored off the play-back step";

    // Moves from route to playBack, the step on which setListenStatus takes effect.
    pressButton (rig.wizard, "wizardNext");
    rig.wizard.setListenStatus (ListenStatus::nothingArrived);
    EXPECT_EQ (rig.wizard.getListenStatus(), ListenStatus::nothingArrived);

    pressButton (rig.wizard, "wizardBack");
    EXPECT_EQ (rig.wizard.getListenStatus(), ListenStatus::ready);
}

// Follows the timer through the wizard's life: off before it is opened, off on the source choice,
// on for the four steps with a picture, and off again once hidden.
TEST (WizardFlow, OnlyAnimatedStepsOfAShownWizardRunTheTimer)
{
    WizardRig rig (Daw::unknown);
    EXPECT_FALSE (rig.wizard.isAnimating());
    rig.wizard.open (0.0);
    EXPECT_FALSE (rig.wizard.isAnimating()) << "the source choice has no picture";

    for (const auto step : { Step::record, Step::route, Step::playBack, Step::done })
    {
        // The wizard is already visible from open, so this also checks that moving from a still
        // step to an animated one starts the timer.
        rig.wizard.openAt (step, Source::audio, 0.0);
        EXPECT_TRUE (rig.wizard.isAnimating()) << (int) step;
    }

    // The wizard is hidden while on done with its picture still running, so it is the hiding that
    // has to stop the timer.
    rig.wizard.hide();
    EXPECT_FALSE (rig.wizard.isVisible());
    EXPECT_FALSE (rig.wizard.isAnimating());
}

// Time comes from nowMs and ticks come from direct timerCallback calls, so the test neither waits
// nor needs a running message loop.
TEST (WizardFlow, TheResultStopsRepaintingOnceItsPictureHolds)
{
    auto nowMs = 0.0;
    WizardRig rig (Daw::unknown);
    // The clock has to be replaced before openAt, so that the step's start is taken at 0 ms and
    // the times below count from it.
    rig.wizard.setClock ([&nowMs] { return nowMs; });
    rig.wizard.openAt (Step::done, Source::audio, 0.0);

    // The picture holds at 0.999 of its 2.2 s, from 2197.8 ms; the tick that finds it there asks
    // for the last repaint.
    for (const auto& [ms, animating] : { std::pair (1000.0, true), { 2197.0, true }, { 2198.0, false } })
    {
        // At 2197 ms the phase is 2197 / 2200 = 0.9986, still short of 0.999. At 2198 ms it would
        // be 0.9991, so the picture has reached its hold.
        nowMs = ms;
        rig.wizard.timerCallback();
        EXPECT_EQ (rig.wizard.isAnimating(), animating) << ms << " ms into the step";
    }
    // Hiding and showing keeps the same step and start time, unlike openAt, which begins a step
    // anew.
    rig.wizard.setVisible (false);
    rig.wizard.setVisible (true);
    EXPECT_FALSE (rig.wizard.isAnimating()) << "shown again, the held picture stays still";

    // The other pictures loop for as long as they show.
    rig.wizard.openAt (Step::playBack, Source::audio, 0.0);
    // nowMs stands at 2198 from the loop above, so this puts the clock 60 s after the play-back
    // step was opened.
    nowMs += 60000.0;
    rig.wizard.timerCallback();
    EXPECT_TRUE (rig.wizard.isAnimating());
}

// Phases run from 0 up to 1 and wrap, except for done. The record rows at 2 s and 10 s lie 8 s
// apart and share phase 0.25, the same point of the loop. For done, 1.1 s of 2.2 s gives 0.5, and
// from 2.2 s on the value is held at 0.999. The source choice has no picture, so its phase stays
// 0.
TEST (WizardAnimation, EachPictureLoopsOverItsPeriodAndTheResultPlaysOnceAndHolds)
{
    const struct { Step step; double elapsedSeconds, phase; } cases[] = {
        { Step::chooseSource, 5.0, 0.0 },
        { Step::record, 0.0, 0.0 },
        { Step::record, 2.0, 0.25 },
        { Step::record, 10.0, 0.25 },
        { Step::route, 9.75, 0.5 },
        { Step::playBack, 7.5, 0.25 },
        { Step::done, 1.1, 0.5 },
        { Step::done, 2.2, 0.999 },
        { Step::done, 60.0, 0.999 },
    };

    // The tolerance absorbs the rounding of the division and the wrap; the expected phases
    // themselves are exact fractions of the periods.
    for (const auto& c : cases)
        EXPECT_NEAR (AutoDetect::scenePhase (c.step, c.elapsedSeconds), c.phase, 1e-9) << (int) c.step << " at " << c.elapsedSeconds;
}

//==================================================================================================
struct Caption
{
    Daw daw;
    int source;
    Step step;
    // The caption expected on the Next button, which also serves as the Done button on the last
    // step.
    const char* next;
};

// On route the caption depends on whether the host has the user move the clip itself or route a
// signal. The same split decides the titles in the texts table and the remedy in the status pill,
// so a host that changes sides has to change in all three.
TEST (WizardFlow, NextSaysWhatTheUserHasDone)
{
    const Caption cases[] = {
        { Daw::unknown, Source::audio, Step::record, "I've recorded" },
        { Daw::unknown, Source::audio, Step::route, "It's routed" },
        { Daw::proTools, Source::audio, Step::route, "I've moved it" },
        { Daw::proTools, Source::midi, Step::route, "It's routed" },
        { Daw::studioOne, Source::midi, Step::route, "I've moved it" },
        { Daw::studioOne, Source::audio, Step::route, "It's routed" },
        // Wherever the route picture drags the MIDI clip onto the plug-in's track.
        { Daw::bitwig, Source::midi, Step::route, "I've moved it" },
        { Daw::reason, Source::midi, Step::route, "I've moved it" },
        { Daw::unknown, Source::midi, Step::route, "I've moved it" },
        { Daw::luna, Source::midi, Step::route, "I've moved it" },
        { Daw::bitwig, Source::audio, Step::route, "It's routed" },
        { Daw::ableton, Source::midi, Step::route, "It's routed" },
        { Daw::flStudio, Source::midi, Step::route, "It's routed" },
        { Daw::unknown, Source::audio, Step::done, "Done" },
    };

    for (const auto& c : cases)
    {
        WizardRig rig (c.daw);
        rig.wizard.openAt (c.step, c.source, 0.0);
        EXPECT_EQ (rig.nextCaption(), c.next) << (int) c.daw << "/" << (int) c.source << "/" << (int) c.step;
    }
}

// The right edge is the fixed one: a longer caption makes Next grow to the left.
TEST (WizardFlow, NextEndsTwentyFourUnitsFromTheRightAndWidensForItsCaption)
{
    WizardRig rig (Daw::unknown);
    // Replaces the rig's 680 x 428 with the size the layout is designed in, so the rectangles
    // below can be read as design units.
    rig.wizard.setBounds (0, 0, 500, 315);   // one unit a pixel

    rig.wizard.openAt (Step::done, Source::audio, 0.0);
    const auto done = findControl (rig.wizard, "wizardNext")->getBounds();
    // 398 + 78 = 476, which is 24 short of the 500 wide canvas. 78 is also the width of Back,
    // which begins 24 from the left.
    EXPECT_EQ (done, juce::Rectangle<int> (398, 274, 78, 28)) << "a short caption keeps the minimum width";

    rig.wizard.openAt (Step::record, Source::audio, 0.0);
    const auto recorded = findControl (rig.wizard, "wizardNext")->getBounds();
    // The exact width depends on how the font measures the caption, so only the minimum and the
    // right edge are checked.
    EXPECT_GT (recorded.getWidth(), 78);
    EXPECT_EQ (recorded.getRight(), 476);
    EXPECT_EQ (findControl (rig.wizard, "wizardBack")->getBounds(), juce::Rectangle<int> (24, 274, 78, 28));
}

// One scale serves both directions, the smaller of the two ratios, and the leftover width is split
// between the sides: 500 x 1.35873 = 679.37, leaving 0.63 pixels, or 0.32 at each side.
TEST (WizardFlow, TheCanvasScalesUniformlyIntoTheWideWindow)
{
    WizardRig rig (Daw::unknown);
    // 680 / 500 = 1.36 but 428 / 315 = 1.35873: the height decides, the width keeps 0.32 pixels.
    EXPECT_EQ (rig.wizard.designToComponent ({ 0.0f, 0.0f, 500.0f, 315.0f }), juce::Rectangle<int> (0, 0, 679, 428));
    // Divided by the same 1.35873, 30 pixels are about 22 design units, so the close button scales
    // along with the canvas.
    EXPECT_EQ (findControl (rig.wizard, "wizardClose")->getBounds(), juce::Rectangle<int> (628, 16, 30, 30));
}

//==================================================================================================
struct Texts
{
    const char* name;
    Daw daw;
    int source;
    // Passed on as the rig's deviceModel. In these rows 2 brings Kavel's name into the text, while
    // 0 and 1 speak of "your hardware".
    int model;
    Step step;
    const char* title;
    const char* body;
    // A secondary line below the instructions, empty when the step needs none. In this table it
    // carries the monitoring advice for recording audio.
    const char* note;
};

// Covers the wording per host, source and step. LUNA's rows carry the same route texts as the
// unknown host's, so a change to the general wording affects both.
const Texts texts[] = {
    { "choice", Daw::unknown, Source::audio, 0, Step::chooseSource, "What will you record?", "", "" },
    { "record MIDI", Daw::cubase, Source::midi, 0, Step::record, "Record one bar",
      "Record your hardware's MIDI onto a MIDI track, across a bar line.", "" },
    { "record MIDI, Kavel, FL Studio", Daw::flStudio, Source::midi, 2, Step::record, "Record one bar",
      "Record Kavel's MIDI in FL Studio, across a bar line.", "" },
    { "record audio, Live", Daw::ableton, Source::audio, 1, Step::record, "Record one bar",
      "Record your hardware onto an audio track, across a bar line.", "Set the track's monitoring to Off." },
    { "record audio, Kavel, Reason", Daw::reason, Source::audio, 2, Step::record, "Record one bar",
      "Record the instrument Kavel is playing onto an audio track, across a bar line.", "Turn monitoring off on the track." },
    { "route MIDI, unknown", Daw::unknown, Source::midi, 0, Step::route, "Move the MIDI clip",
      "Drag the recording onto the Q-TAVO track, without moving it in time.", "" },
    { "route audio, unknown", Daw::unknown, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "Route the recording into Q-TAVO's input or side-chain.", "" },
    { "route MIDI, Live", Daw::ableton, Source::midi, 0, Step::route, "Send it to Q-TAVO",
      "On the MIDI track, set MIDI To to the Q-TAVO track.", "" },
    { "route audio, Live", Daw::ableton, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "In the Q-TAVO device, open the sidechain and choose your audio track.", "" },
    { "route MIDI, Bitwig", Daw::bitwig, Source::midi, 0, Step::route, "Move the MIDI clip",
      "Drag the recording onto the Q-TAVO track, without moving it in time.", "" },
    { "route audio, Bitwig", Daw::bitwig, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "In the Q-TAVO device, open the sidechain menu and choose your audio track.", "" },
    { "route MIDI, Cubase", Daw::cubase, Source::midi, 0, Step::route, "Send it to Q-TAVO",
      "Set the MIDI track's output to Q-TAVO.", "" },
    { "route audio, Cubase", Daw::cubase, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "In the Q-TAVO window, turn on side-chain and choose your audio track.", "" },
    { "route MIDI, FL Studio", Daw::flStudio, Source::midi, 0, Step::route, "Send it to Q-TAVO",
      "Put the recorded notes in the Q-TAVO channel's piano roll.", "" },
    { "route audio, Pro Tools", Daw::proTools, Source::audio, 0, Step::route, "Move the audio clip",
      "Move the recording onto the audio track hosting Q-TAVO, in Grid mode, without moving it in time.", "" },
    { "route MIDI, Pro Tools", Daw::proTools, Source::midi, 0, Step::route, "Send it to Q-TAVO",
      "Set the MIDI track's output to Q-TAVO.", "" },
    { "route MIDI, REAPER", Daw::reaper, Source::midi, 0, Step::route, "Send it to Q-TAVO",
      "Add a send from the MIDI track to the Q-TAVO track.", "" },
    { "route audio, REAPER", Daw::reaper, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "Add a send from the recorded track to the Q-TAVO track.", "" },
    { "route MIDI, Reason", Daw::reason, Source::midi, 0, Step::route, "Move the MIDI clip",
      "Drag the recording onto the Q-TAVO track, without moving it in time.", "" },
    { "route audio, Reason", Daw::reason, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "Flip the rack and patch the audio track into Q-TAVO.", "" },
    { "route MIDI, Studio One", Daw::studioOne, Source::midi, 0, Step::route, "Move the MIDI clip",
      "Drag the recording onto the Q-TAVO track, without moving it in time.", "" },
    { "route audio, Studio One", Daw::studioOne, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "In the Q-TAVO window, enable Sidechain and choose your audio track.", "" },
    { "route MIDI, LUNA", Daw::luna, Source::midi, 0, Step::route, "Move the MIDI clip",
      "Drag the recording onto the Q-TAVO track, without moving it in time.", "" },
    { "route audio, LUNA", Daw::luna, Source::audio, 0, Step::route, "Send it to Q-TAVO",
      "Route the recording into Q-TAVO's input or side-chain.", "" },
    { "play back", Daw::unknown, Source::midi, 0, Step::playBack, "Play it back",
      "Play from the start of the recording and stop after the first notes.", "" },
};

// Host and device reach the texts through setContext, and step and source through openAt, so this
// checks the whole path and not just the text lookup.
TEST (WizardTexts, EachStepSaysWhatToDoInTheHostWithTheSource)
{
    for (const auto& t : texts)
    {
        WizardRig rig (t.daw, t.model);
        rig.wizard.openAt (t.step, t.source, 0.0);
        const auto shown = rig.wizard.getStepTexts();
        EXPECT_EQ (shown.title, t.title) << t.name;
        EXPECT_EQ (shown.body, t.body) << t.name;
        EXPECT_EQ (shown.note, t.note) << t.name;
    }
}

// The notes expected for one host, for each source. An empty note means there is no routing to
// take back, as when the clip was moved onto the plug-in's track: MIDI in Bitwig, audio in Pro
// Tools.
struct DoneNote
{
    Daw daw;
    const char* midi;
    const char* audio;
};

// Asks stepTexts directly, because the wizard would turn FL Studio's audio into MIDI and that
// row's audio note could not be reached.
TEST (WizardTexts, TheLastStepSaysHowToUndoTheRouting)
{
    const DoneNote cases[] = {
        { Daw::reaper, "Delete the send to the Q-TAVO track.", "Delete the send to the Q-TAVO track." },
        { Daw::ableton, "Disconnect the MIDI track's output from Q-TAVO.", "Set the sidechain back to No Input." },
        { Daw::cubase, "Disconnect the MIDI track's output from Q-TAVO.", "Remove the side-chain routing. Deactivating it is not enough." },
        { Daw::proTools, "Disconnect the MIDI track's output from Q-TAVO.", "" },
        { Daw::bitwig, "", "Remove the audio track from Q-TAVO's sidechain." },
        { Daw::studioOne, "", "Remove the audio track from Q-TAVO's sidechain." },
        { Daw::reason, "", "Disconnect the audio cables from Q-TAVO." },
        { Daw::unknown, "", "Remove the audio routing to Q-TAVO." },
        { Daw::flStudio, "", "Remove the audio routing to Q-TAVO." },
        { Daw::luna, "", "Remove the audio routing to Q-TAVO." },
    };

    for (const auto& c : cases)
        for (const auto source : { Source::midi, Source::audio })
        {
            AutoDetect::TextContext context;
            context.daw = c.daw;
            context.source = source;
            EXPECT_EQ (AutoDetect::stepTexts (Step::done, context).note, source == Source::midi ? c.midi : c.audio)
                << (int) c.daw << "/" << (int) source;
        }
}

// The change counts from 0.05 ms, in either direction: 10.0 to 10.049 was already in time, 10.0 to
// 10.05 is now in time, and 10.0 to 9.96 was already in time, being 0.04 away.
TEST (WizardTexts, TheResultSaysWhetherTheDeviceWasAlreadyInTime)
{
    const struct { int model; double previous, result; const char* body; } cases[] = {
        { 0, 10.0, 10.049, "Metraxa was already in time with Host." },
        { 1, 10.0, 10.05, "Ostro II is now in time with Host." },
        { 2, 10.0, 9.96, "Kavel was already in time with Host." },
        { 3, 0.0, -20.0, "your hardware is now in time with Host." },
    };

    for (const auto& c : cases)
    {
        WizardRig rig (Daw::unknown, c.model);
        // The previous adjustment goes in here, as setResult takes just the new one and the text
        // compares the two.
        rig.wizard.openAt (Step::playBack, Source::audio, c.previous);
        rig.wizard.setResult (c.result);
        EXPECT_EQ (rig.wizard.getStepTexts().body, c.body);
    }
}

TEST (WizardTexts, TheStatusPillNamesTheSourceAndTheRemedy)
{
    // In the last row the text is split into two literals because a hex escape takes in every hex
    // digit that follows: unsplit, \xb1 would run on into the 100.
    const struct { Daw daw; int source; ListenStatus status; const char* text; } cases[] = {
        { Daw::unknown, Source::audio, ListenStatus::ready, "Ready" },
        { Daw::unknown, Source::audio, ListenStatus::listening, "Listening" },
        { Daw::unknown, Source::audio, ListenStatus::nothingArrived, "No audio arrived. Check the routing" },
        { Daw::cubase, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Check the routing" },
        { Daw::proTools, Source::audio, ListenStatus::nothingArrived, "No audio arrived. Move the clip to Q-TAVO" },
        { Daw::studioOne, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Move the clip to Q-TAVO" },
        { Daw::bitwig, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Move the clip to Q-TAVO" },
        { Daw::reason, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Move the clip to Q-TAVO" },
        { Daw::unknown, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Move the clip to Q-TAVO" },
        { Daw::luna, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Move the clip to Q-TAVO" },
        { Daw::ableton, Source::midi, ListenStatus::nothingArrived, "No MIDI arrived. Check the routing" },
        { Daw::bitwig, Source::audio, ListenStatus::nothingArrived, "No audio arrived. Check the routing" },
        { Daw::unknown, Source::midi, ListenStatus::offsetOutOfRange, "Offset beyond \xc2\xb1" "100 ms. Try again" },
    };

    for (const auto& c : cases)
    {
        WizardRig rig (c.daw);
        rig.wizard.openAt (Step::playBack, c.source, 0.0);
        // Has to follow openAt on playBack, since the status is ignored on other steps.
        rig.wizard.setListenStatus (c.status);
        // The plus-minus sign is UTF-8 here, and juce::String's plain const char* constructor is
        // meant for ASCII, so the expected text is wrapped explicitly.
        EXPECT_EQ (rig.wizard.getStatusText(), juce::String (juce::CharPointer_UTF8 (c.text)));
    }
}

// The wizard is never opened here: the subtitles must already be right once setContext has named
// the device.
TEST (WizardTexts, TheTilesDescribeTheDevicesOutput)
{
    for (const auto model : { 0, 2 })
    {
        WizardRig rig (Daw::unknown, model);
        // The subtitle is a member of SourceTile, hence the cast. It throws if the id belongs to
        // another kind of control.
        auto& audio = dynamic_cast<AutoDetectWizard::SourceTile&> (*findControl (rig.wizard, "wizardChoiceAudio"));
        auto& midi = dynamic_cast<AutoDetectWizard::SourceTile&> (*findControl (rig.wizard, "wizardChoiceMidi"));
        EXPECT_EQ (audio.getSubtitle(), model == 2 ? "The instrument\nKavel is playing" : "Your hardware's\naudio output");
        EXPECT_EQ (midi.getSubtitle(), model == 2 ? "The MIDI notes\nKavel sends" : "MIDI notes from\nyour hardware");
    }
}
} // namespace
