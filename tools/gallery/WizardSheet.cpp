/*
 * Renders the auto-detect wizard outside the plug-in, frame by frame, and writes the pictures that
 * document its steps. Every frame comes from renderWizardFrame, which builds a new wizard, opens
 * it at clock time 0 and moves the clock to the wanted phase, so frames do not depend on each
 * other or on real time. writeWizardSheets covers the tables of hosts, steps and phases with
 * single files, then adds a strip and route page sheets, for which composeSheet cuts the picture
 * out of whole-window frames. The first file that cannot be written ends the run.
 */
#include "WizardSheet.h"

#include "SheetWriter.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/AutoDetectWizard.h"
#include "wizard/DesignCanvas.h"
#include "wizard/HostMapping.h"
#include "wizard/scenes/primitives/SceneTiming.h"

#include "editor/Artwork.h"

#include <cmath>
#include <iostream>
#include <iterator>

namespace
{
using AutoDetect::Daw;
using AutoDetect::Step;

constexpr int windowWidth = 680;
constexpr int windowHeight = 428;
// The wizard's picture on its design canvas, which it scales into the window.
const juce::Rectangle<float> pictureArea { 24.0f, 42.0f, 452.0f, 156.0f };

// The order counts: writeStrip takes REAPER as hosts[3], and its file name says so. The text of
// each pair goes into the file names.
const std::pair<Daw, const char*> hosts[] = { { Daw::proTools, "protools" }, { Daw::cubase, "cubase" },
                                              { Daw::studioOne, "studioone" }, { Daw::reaper, "reaper" },
                                              { Daw::reason, "reason" }, { Daw::flStudio, "flstudio" },
                                              { Daw::luna, "luna" }, { Daw::unknown, "unknown" },
                                              { Daw::bitwig, "bitwig" }, { Daw::ableton, "ableton" } };
// The route step must stay at index 1, where writeStrip and the turning points pick it.
const std::pair<Step, const char*> pictureSteps[] = { { Step::record, "record" }, { Step::route, "route" },
                                                      { Step::playBack, "playback" }, { Step::done, "done" } };
// Phases are fractions of the step's animation period; 0.999 is its end, just short of the full
// period.
const double sheetPhases[] = { 0.0, 0.25, 0.5, 0.75, 0.999 };
// The first step shows the two source tiles and no picture: one frame per host and chosen source.
const std::pair<Step, const char*> chooseStep { Step::chooseSource, "choose" };

/** The route pictures of the hosts with a skin of their own, also where they change: a page or
    menu opens, an item lights, a click lands, the routing is set. */
struct RouteTurningPoints
{
    std::pair<Daw, const char*> host;
    std::vector<double> phases;
};

// These come on top of sheetPhases. None of them repeats a phase from there, so no file is written
// twice and the count printed at the end is one of distinct files.
const RouteTurningPoints routeTurningPoints[] = {
    { { Daw::bitwig, "bitwig" }, { 0.22, 0.28, 0.36, 0.38, 0.46, 0.47, 0.52, 0.58, 0.59, 0.6, 0.64, 0.66, 0.78 } },
    { { Daw::ableton, "ableton" }, { 0.3, 0.31, 0.32, 0.34, 0.36, 0.48, 0.49, 0.58, 0.6, 0.62, 0.74 } },
};
constexpr int stripFrames = 30;
// The hosts whose route page imitates their own routing controls, and the phases of their sheets.
const std::pair<Daw, const char*> routePageHosts[] = { { Daw::cubase, "cubase" }, { Daw::studioOne, "studioone" },
                                                       { Daw::proTools, "protools" }, { Daw::reason, "reason" },
                                                       { Daw::flStudio, "flstudio" } };
const double routePagePhases[] = { 0.0, 0.2, 0.4, 0.6, 0.8, 0.999 };

// Two decimals where they are exact, otherwise three: 0.25 gives "0.25", while 0.999 would round
// to "1.00" and therefore becomes "0.999". The comparison allows 1e-9 because most decimal
// fractions have no exact binary value.
juce::String phaseText (double phase)
{
    const auto twoDecimals = juce::String (phase, 2);
    return std::abs (twoDecimals.getDoubleValue() - phase) < 1e-9 ? twoDecimals : juce::String (phase, 3);
}

juce::String frameName (const char* host, const char* step, int source, double phase)
{
    // The fourth strip frame, for example, is "reaper-route-audio-0.10.png", and the second, at
    // 1/30, ends in "0.033".
    return juce::String (host) + "-" + step + "-" + (source == AutoDetect::Source::midi ? "midi" : "audio") + "-"
         + phaseText (phase) + ".png";
}

bool writeFrame (const juce::File& folder, std::pair<Daw, const char*> host, std::pair<Step, const char*> step, int source,
                 double phase, juce::Image& frame)
{
    // The frame is handed back through the reference, so that writeStrip can put it on its sheet
    // without drawing it again.
    frame = renderWizardFrame (host.first, step.first, source, phase);
    return Sheet::writePng (frame, folder.getChildFile (frameName (host.second, step.second, source, phase)));
}

/** The pictures cut out of their frames, columns to a row, in the frames' order. */
juce::Image composeSheet (const std::vector<juce::Image>& frames, int columns)
{
    constexpr int gap = 8;
    // The design rectangle turned into window pixels serves as both the crop and the cell size, so
    // the frames must have the window's size.
    const auto picture = DesignCanvas::fit (windowWidth, windowHeight).toComponent (pictureArea);
    const auto cellWidth = picture.getWidth();
    const auto cellHeight = picture.getHeight();
    // Rounded up to whole rows: 30 frames in 5 columns take 6 rows, 12 frames in 3 columns take 4.
    const auto rows = ((int) frames.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, gap + columns * (cellWidth + gap), gap + rows * (cellHeight + gap), true);
    juce::Graphics g (sheet);
    g.fillAll (Sheet::background);
    for (size_t i = 0; i < frames.size(); ++i)
        g.drawImageAt (frames[i].getClippedImage (picture), gap + (int) (i % columns) * (cellWidth + gap),
                       gap + (int) (i / columns) * (cellHeight + gap));
    return sheet;
}

bool writeStrip (const juce::File& folder)
{
    const auto stripFolder = folder.getChildFile ("strip");
    if (! stripFolder.createDirectory())
        return false;
    std::vector<juce::Image> frames;
    for (int i = 0; i < stripFrames; ++i)
    {
        // The cast applies to i before the division, so the phases run 0, 1/30 and so on up to
        // 29/30 instead of all being 0.
        juce::Image frame;
        if (! writeFrame (stripFolder, hosts[3], pictureSteps[1], AutoDetect::Source::audio, (double) i / stripFrames, frame))
            return false;
        frames.push_back (frame);
    }
    return Sheet::writePng (composeSheet (frames, 5), folder.getChildFile ("strip-reaper-route-audio.png"));
}

/** One sheet per host of routePageHosts: its route page for audio (upper two rows) and MIDI
    (lower two rows), three phases to a row. */
bool writeRoutePageSheets (const juce::File& folder)
{
    // Six phases for each of two sources make 12 frames. With the source in the outer loop and
    // three columns, audio fills the first two rows and MIDI the last two. These frames go onto
    // the sheet without files of their own.
    for (const auto& [daw, name] : routePageHosts)
    {
        std::vector<juce::Image> frames;
        for (const auto source : { AutoDetect::Source::audio, AutoDetect::Source::midi })
            for (const auto phase : routePagePhases)
                frames.push_back (renderWizardFrame (daw, Step::route, source, phase));
        if (! Sheet::writePng (composeSheet (frames, 3),
                               folder.getChildFile (juce::String ("route-") + name + ".png")))
            return false;
    }
    return true;
}
} // namespace

juce::Image renderWizardFrame (Daw daw, Step step, int source, double phase)
{
    // The wizard's animation clock, held at the step's start and then moved to the phase.
    auto nowMs = 0.0;
    // Declared after nowMs, which the clock reads by reference, so the time outlives the wizard
    // that asks for it.
    AutoDetectWizard wizard;
    wizard.setClock ([&nowMs] { return nowMs; });
    wizard.setBounds (0, 0, windowWidth, windowHeight);
    wizard.setContext (daw, AutoDetect::dawDisplayName (daw, false), (int) DeviceModel::ostroII, loadArtwork ("qtavoconnected_png"));

    if (step == Step::done)
    {
        // The result page is reached by way of play-back: the wizard opens there and is then given
        // a result, still at time 0.
        wizard.openAt (Step::playBack, source, 0.0);
        wizard.setResult (-12.96);
    }
    else
    {
        wizard.openAt (step, source, 0.0);
        wizard.setListenStatus (ListenStatus::listening);
    }

    // The period is in seconds and the clock in milliseconds: a period of 8 at phase 0.25 would
    // give 2000. It is the period of the requested step, so for the result it is that of done and
    // not of play-back.
    nowMs = phase * AutoDetect::animationPeriod (step) * 1000.0;
    return wizard.createComponentSnapshot (wizard.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);
}

bool writeWizardSheets (const juce::File& folder)
{
    int written = 0;
    // Writes the frame for both sources and counts each file once it is written.
    const auto write = [&] (std::pair<Daw, const char*> host, std::pair<Step, const char*> step, double phase)
    {
        for (const auto source : { AutoDetect::Source::audio, AutoDetect::Source::midi })
        {
            juce::Image frame;
            if (! writeFrame (folder, host, step, source, phase, frame))
                return false;
            ++written;
        }
        return true;
    };
    for (const auto& host : hosts)
    {
        // One phase is enough here, as this step has no picture to animate.
        if (! write (host, chooseStep, 0.0))
            return false;
        for (const auto& step : pictureSteps)
            for (const auto phase : sheetPhases)
                if (! write (host, step, phase))
                    return false;
    }
    for (const auto& [host, phases] : routeTurningPoints)
        for (const auto phase : phases)
            if (! write (host, pictureSteps[1], phase))
                return false;
    if (! writeStrip (folder) || ! writeRoutePageSheets (folder))
        return false;
    // With the tables above, the count is 10 hosts x (2 + 4 steps x 5 phases x 2 sources) = 420,
    // plus 24 turning points x 2 = 48, so 468. The strip's frames are not part of it.
    std::cout << written << " pictures, a strip of " << stripFrames << " and " << std::size (routePageHosts)
              << " route page sheets in " << folder.getFullPathName() << '\n';
    return true;
}
