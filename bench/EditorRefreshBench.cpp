// The window's poll of the processor when nothing changes: one 10 ms timer tick (the transport's
// few reads; every 25th tick also refreshes the connection), and the connection refresh alone,
// connected and on the chooser, with no transition to make.

#include "EditorStage.h"

#include "EditorBenchMain.h"

namespace
{
using View = EditorScene::View;

const EditorScene scenes[] = {
    { "home-ostro", View::home, 0, DeviceModel::ostroII },
    { "settings-reaper", View::settings, 0, DeviceModel::metraxa, HostType::Reaper },
    { "chooser-4", View::chooser, 4 },
};

void timerTick (benchmark::State& state, const EditorScene& scene)
{
    StagedEditor stage (scene);
    stage.processor().publishBottomBand ("FW 1.4", 0);
    auto& editor = stage.editor();

    for (auto _ : state)
        editor.timerCallback();
}

void connectionRefresh (benchmark::State& state, const EditorScene& scene)
{
    StagedEditor stage (scene);
    stage.processor().publishBottomBand ("FW 1.4", 0);
    auto& editor = stage.editor();

    for (auto _ : state)
        editor.updateConnectionState (false);
}
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv, []
    {
        for (const auto& scene : scenes)
        {
            benchmark::RegisterBenchmark (("tick/" + scene.name).toRawUTF8(),
                                          [scene] (benchmark::State& state) { timerTick (state, scene); })
                ->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark (("refresh/" + scene.name).toRawUTF8(),
                                          [scene] (benchmark::State& state) { connectionRefresh (state, scene); })
                ->Unit (benchmark::kMicrosecond);
        }
    });
}
