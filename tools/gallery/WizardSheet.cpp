#include "WizardSheet.h"

#include "SheetWriter.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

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
// The wizard's design canvas (500 x 315) fills the window; its picture sits at (24, 42, 452, 156).
constexpr float designScale = (float) windowWidth / 500.0f;
const juce::Rectangle<float> pictureArea { 24.0f, 42.0f, 452.0f, 156.0f };

const std::pair<Daw, const char*> classicHosts[] = { { Daw::proTools, "protools" }, { Daw::cubase, "cubase" },
                                                     { Daw::studioOne, "studioone" }, { Daw::reaper, "reaper" },
                                                     { Daw::reason, "reason" }, { Daw::flStudio, "flstudio" },
                                                     { Daw::luna, "luna" }, { Daw::unknown, "unknown" } };
const std::pair<Step, const char*> pictureSteps[] = { { Step::record, "record" }, { Step::route, "route" },
                                                      { Step::playBack, "playback" }, { Step::done, "done" } };
const double sheetPhases[] = { 0.0, 0.25, 0.5, 0.75, 0.999 };
constexpr int stripFrames = 30;
// The hosts whose route page imitates their own routing controls, and the phases of their sheets.
const std::pair<Daw, const char*> routePageHosts[] = { { Daw::cubase, "cubase" }, { Daw::studioOne, "studioone" },
                                                       { Daw::proTools, "protools" }, { Daw::reason, "reason" },
                                                       { Daw::flStudio, "flstudio" } };
const double routePagePhases[] = { 0.0, 0.2, 0.4, 0.6, 0.8, 0.999 };

juce::String phaseText (double phase)
{
    const auto twoDecimals = juce::String (phase, 2);
    return std::abs (twoDecimals.getDoubleValue() - phase) < 1e-9 ? twoDecimals : juce::String (phase, 3);
}

juce::String frameName (const char* host, const char* step, int source, double phase)
{
    return juce::String (host) + "-" + step + "-" + (source == AutoDetect::Source::midi ? "midi" : "audio") + "-"
         + phaseText (phase) + ".png";
}

bool writeFrame (const juce::File& folder, std::pair<Daw, const char*> host, std::pair<Step, const char*> step, int source,
                 double phase, juce::Image& frame)
{
    frame = renderWizardFrame (host.first, step.first, source, phase);
    return Sheet::writePng (frame, folder.getChildFile (frameName (host.second, step.second, source, phase)));
}

/** The pictures cut out of their frames, columns to a row, in the frames' order. */
juce::Image composeSheet (const std::vector<juce::Image>& frames, int columns)
{
    constexpr int gap = 8;
    const auto picture = (pictureArea * designScale).getSmallestIntegerContainer();
    const auto cellWidth = picture.getWidth();
    const auto cellHeight = picture.getHeight();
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
        juce::Image frame;
        if (! writeFrame (stripFolder, classicHosts[3], pictureSteps[1], AutoDetect::Source::audio, (double) i / stripFrames, frame))
            return false;
        frames.push_back (frame);
    }
    return Sheet::writePng (composeSheet (frames, 5), folder.getChildFile ("strip-reaper-route-audio.png"));
}

/** One sheet per host of routePageHosts: its route page for audio (upper two rows) and MIDI
    (lower two rows), three phases to a row. */
bool writeRoutePageSheets (const juce::File& folder)
{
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
    juce::Image frame (juce::Image::RGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
    juce::Graphics g (frame);
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (designScale));
    const AutoDetect::SceneAssets assets { loadArtwork ("qtavoconnected_png") };
    const AutoDetect::SceneStatus status { true, -12.96 };
    AutoDetect::paintScene (g, pictureArea, daw, step, source, phase, assets, status);
    return frame;
}

bool writeWizardSheets (const juce::File& folder)
{
    int written = 0;
    for (const auto& host : classicHosts)
        for (const auto& step : pictureSteps)
            for (const auto source : { AutoDetect::Source::audio, AutoDetect::Source::midi })
                for (const auto phase : sheetPhases)
                {
                    juce::Image frame;
                    if (! writeFrame (folder, host, step, source, phase, frame))
                        return false;
                    ++written;
                }
    if (! writeStrip (folder) || ! writeRoutePageSheets (folder))
        return false;
    std::cout << written << " pictures, a strip of " << stripFrames << " and " << std::size (routePageHosts)
              << " route page sheets in " << folder.getFullPathName() << '\n';
    return true;
}
