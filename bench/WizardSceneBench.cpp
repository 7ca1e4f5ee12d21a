// One paint of a wizard step's picture in the software renderer, per host and step (the route
// step also for a MIDI recording, whose pages differ): the picture as the wizard paints it every
// 33 ms, at the window's 680 x 428.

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
        const std::pair<Daw, const char*> hosts[] = { { Daw::proTools, "protools" }, { Daw::cubase, "cubase" },
                                                      { Daw::studioOne, "studioone" }, { Daw::reaper, "reaper" },
                                                      { Daw::reason, "reason" }, { Daw::flStudio, "flstudio" },
                                                      { Daw::luna, "luna" }, { Daw::unknown, "unknown" } };
        const std::pair<Step, const char*> steps[] = { { Step::record, "record" }, { Step::route, "route" },
                                                       { Step::playBack, "playback" }, { Step::done, "done" } };
        const auto add = [] (const juce::String& name, Daw daw, Step step, int source)
        {
            benchmark::RegisterBenchmark (("scene/" + name).toRawUTF8(),
                                          [=] (benchmark::State& state) { paintPicture (state, daw, step, source); })
                ->Unit (benchmark::kMicrosecond);
        };
        for (const auto& [step, stepName] : steps)
            for (const auto& [daw, hostName] : hosts)
                add (juce::String (stepName) + "/" + hostName, daw, step, AutoDetect::Source::audio);
        for (const auto& [daw, hostName] : hosts)
            add (juce::String ("route-midi/") + hostName, daw, Step::route, AutoDetect::Source::midi);
    });
}
