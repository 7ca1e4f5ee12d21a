// One paint of a host's route page as the wizard shows it, in the software renderer: the window's
// 680 x 428 pixels, the picture at its place in the design canvas, with the page's windows, menus
// or cable on screen.

#include "EditorBenchMain.h"

#include "editor/Artwork.h"
#include "wizard/AutoDetectSource.h"
#include "wizard/scenes/framework/PaintScene.h"

namespace
{
using AutoDetect::Daw;

constexpr int windowWidth = 680;
constexpr int windowHeight = 428;
const juce::Rectangle<float> pictureArea { 24.0f, 42.0f, 452.0f, 156.0f };
// Mid-way through the loop every page has its routing window, menus, list or cable open.
constexpr double busyPhase = 0.5;

struct Page
{
    const char* name;
    Daw daw;
    int source;
};

void paintPage (benchmark::State& state, Page page)
{
    juce::Image canvas (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
    const AutoDetect::SceneAssets assets { loadArtwork ("qtavoconnected_png") };
    const AutoDetect::SceneStatus status { false, 0.0 };
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) windowWidth / 500.0f));
        AutoDetect::paintScene (g, pictureArea, page.daw, AutoDetect::Step::route, page.source, busyPhase, assets, status);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv, []
    {
        const Page pages[] = { { "cubase-side-chain", Daw::cubase, AutoDetect::Source::audio },
                               { "cubase-midi-input", Daw::cubase, AutoDetect::Source::midi },
                               { "protools-midi-input", Daw::proTools, AutoDetect::Source::midi },
                               { "studioone-side-chain", Daw::studioOne, AutoDetect::Source::audio },
                               { "reason-rack", Daw::reason, AutoDetect::Source::audio },
                               { "flstudio-channel-rack", Daw::flStudio, AutoDetect::Source::midi } };
        for (const auto& page : pages)
            benchmark::RegisterBenchmark ((juce::String ("route/") + page.name).toRawUTF8(),
                                          [page] (benchmark::State& state) { paintPage (state, page); })
                ->Unit (benchmark::kMicrosecond);
    });
}
