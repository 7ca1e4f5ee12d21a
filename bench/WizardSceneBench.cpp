// One paint of a wizard step's picture in the software renderer, per host and step: the picture
// as the wizard paints it every 33 ms, at the window's 680 x 428. The hosts with a skin of their
// own draw a MIDI recording differently, so they are measured with both sources; the classic
// hosts' route pages differ by source too.

#include "EditorBenchMain.h"
#include "editor/Artwork.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

namespace
{
using AutoDetect::Daw;
using AutoDetect::Step;

constexpr float windowScale = 680.0f / 500.0f; // the design canvas scaled to the window
const juce::Rectangle<float> pictureArea { 24.0f, 42.0f, 452.0f, 156.0f };

struct Host
{
    Daw daw;
    int source;
    const char* name;
};

void paintPicture (benchmark::State& state, Daw daw, Step step, int source)
{
    juce::Image canvas (juce::Image::RGB, 680, 428, true, juce::SoftwareImageType());
    const AutoDetect::SceneAssets assets { loadArtwork ("qtavoconnected_png") };
    const AutoDetect::SceneStatus status { true, -12.96 };
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (windowScale));
        // Mid-loop, where most of a picture is on screen (REAPER's menu is open).
        AutoDetect::paintScene (g, pictureArea, daw, step, source, 0.5, assets, status);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv, []
    {
        using AutoDetect::Source::audio;
        using AutoDetect::Source::midi;
        const Host hosts[] = { { Daw::proTools, audio, "protools" }, { Daw::cubase, audio, "cubase" },
                               { Daw::studioOne, audio, "studioone" }, { Daw::reaper, audio, "reaper" },
                               { Daw::reason, audio, "reason" }, { Daw::flStudio, audio, "flstudio" },
                               { Daw::luna, audio, "luna" }, { Daw::unknown, audio, "unknown" },
                               { Daw::bitwig, audio, "bitwig-audio" }, { Daw::bitwig, midi, "bitwig-midi" },
                               { Daw::ableton, audio, "ableton-audio" }, { Daw::ableton, midi, "ableton-midi" } };
        const std::pair<Step, const char*> steps[] = { { Step::record, "record" }, { Step::route, "route" },
                                                       { Step::playBack, "playback" }, { Step::done, "done" } };
        const auto add = [] (const juce::String& name, Daw daw, Step step, int source)
        {
            benchmark::RegisterBenchmark (("scene/" + name).toRawUTF8(),
                                          [=] (benchmark::State& state) { paintPicture (state, daw, step, source); })
                ->Unit (benchmark::kMicrosecond);
        };
        for (const auto& [step, stepName] : steps)
            for (const auto& host : hosts)
                add (juce::String (stepName) + "/" + host.name, host.daw, step, host.source);
        for (const auto& host : hosts)
            if (host.source == AutoDetect::Source::audio && host.daw != Daw::bitwig && host.daw != Daw::ableton)
                add (juce::String ("route-midi/") + host.name, host.daw, Step::route, AutoDetect::Source::midi);
    });
}
