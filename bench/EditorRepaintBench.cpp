// A full repaint of the plug-in window in the software renderer, per view and display scale: the
// editor's background and every visible control, into an image of the window's device pixels.

#include "EditorStage.h"

#include "EditorBenchMain.h"

namespace
{
void repaintWindow (benchmark::State& state, const EditorScene& scene, float scale)
{
    StagedEditor stage (scene);
    auto& editor = stage.editor();
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                        juce::roundToInt ((float) editor.getHeight() * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv, []
    {
        for (const auto& scene : allEditorScenes())
            for (const auto scale : { 1.0f, 2.0f })
                benchmark::RegisterBenchmark (("repaint/" + scene.name + "@" + juce::String (scale, 0) + "x").toRawUTF8(),
                                              [scene, scale] (benchmark::State& state) { repaintWindow (state, scene, scale); })
                    ->Unit (benchmark::kMicrosecond);
    });
}
