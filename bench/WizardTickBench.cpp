// The wizard's 33 ms animation tick without the paint it asks for: the picture area's rectangle
// in the window's pixels and the repaint request, in the wide window of a connected editor, on
// each animated step. The request climbs to the (shown) window; with no display there is no
// native window behind it to mark dirty.

#include "EditorStage.h"

#include "EditorBenchMain.h"
#include "wizard/AutoDetectWizard.h"

namespace
{
using AutoDetect::Step;

void wizardTick (benchmark::State& state, Step step)
{
    StagedEditor stage ({ "wizard", EditorScene::View::settings, 0, DeviceModel::ostroII });
    auto& editor = stage.editor();
    editor.setVisible (true);
    editor.openWizard (step, AutoDetect::Source::audio, 0.0);
    auto& wizard = dynamic_cast<AutoDetectWizard&> (*findControl (editor, "wizard"));

    if (! wizard.isVisible() || ! wizard.isAnimating())
        state.SkipWithError ("the wizard is not animating");

    for (auto _ : state)
        wizard.timerCallback();
}
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv, []
    {
        const std::pair<Step, const char*> steps[] = {
            { Step::record, "record" }, { Step::route, "route" }, { Step::playBack, "play-back" }, { Step::done, "done" }
        };
        for (const auto& [step, name] : steps)
            benchmark::RegisterBenchmark ((juce::String ("wizard-tick/") + name).toRawUTF8(),
                                          [step = step] (benchmark::State& state) { wizardTick (state, step); })
                ->Unit (benchmark::kMicrosecond);
    });
}
