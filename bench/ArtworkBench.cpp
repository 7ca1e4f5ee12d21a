#include <benchmark/benchmark.h>

#include "editor/Artwork.h"
#include "editor/ResourceLookup.h"

#include <juce_events/juce_events.h>

// The resource lookup the editor makes for every picture it paints, and the largest picture
// painted through its pre-rendered copy against the framework's resampling of the source.
namespace
{
void lookUp (benchmark::State& state, const char* name)
{
    for (auto _ : state)
    {
        int size = 0;
        benchmark::DoNotOptimize (getNamedResource (name, size));
        benchmark::DoNotOptimize (size);
    }
}

enum class Path
{
    preRenderedCopy, // drawArtwork at a scale with a copy
    resampledSource  // the framework's drawImage at high quality
};

void drawCurve (benchmark::State& state, Path path)
{
    const auto scale = (float) state.range (0);
    const auto curve = loadArtwork ("kavelcurve_png");
    const juce::Rectangle<float> area (0, 0, 363, 144);
    juce::Image canvas (juce::Image::ARGB, (int) (363 * scale), (int) (144 * scale), true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (auto _ : state)
    {
        if (path == Path::preRenderedCopy)
            drawArtwork (g, curve, area, juce::RectanglePlacement::centred);
        else
            g.drawImage (curve, area, juce::RectanglePlacement::centred);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK_CAPTURE (lookUp, hit, "art_kavelcurve_726x288_png");
BENCHMARK_CAPTURE (lookUp, miss, "art_kavelcurve_800x317_png");
BENCHMARK_CAPTURE (drawCurve, drawArtwork, Path::preRenderedCopy)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (drawCurve, drawImageResampled, Path::resampledSource)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The image cache behind the pictures runs on the framework's message machinery.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
