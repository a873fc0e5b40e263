// What the chop edit panel costs: one 33 ms poll while nothing changes, and the re-read and
// re-layout that a change of the edited track's pool brings.
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

namespace
{
// Chop i of the pool: five seconds from i x 2.5 percent, in ADVANCE with a pitch offset.
SavedChop advanceChop (int i)
{
    SavedChop chop;
    chop.id = i;
    chop.startPercent = i * 2.5;
    chop.endPercent = chop.startPercent + 50.0;
    chop.playbackMode = 1;
    chop.pitchSemitoneOffset = 3.0f;
    setSavedChopName (chop, "Chop " + juce::String (i + 1));
    return chop;
}

// A ten-second tone on track A with a full pool; the panel at its place's size edits the first
// chop with its pitch explored, so that every value row and SAVE are laid out.
struct LoadedPanel
{
    LoadedPanel()
    {
        prepareAsHost (processor);
        giveToneTrack (processor, 0, 480000);

        Model::SavedChops pool;
        pool.count = Model::SavedChops::maxChops;
        for (int i = 0; i < pool.count; ++i)
            pool.chops[(size_t) i] = advanceChop (i);
        processor.setSavedChops (0, pool);

        panel.setBounds (0, 0, 400, 238);
        panel.setVisible (true);
        panel.setEditedChop (0, 0);
        processor.runtimeStatus.exploreOverride.arm (0, 0, 1, 3.0f);
        panel.tick();
    }

    BenchFolders folders { "korvo-chopedit-bench" };
    PluginProcessor processor;
    EditorCommands commands { processor, [] (const juce::String&) {} };
    ChopEditPanel panel { commands };
};

void BM_ChopEditPanelIdlePoll (benchmark::State& state)
{
    LoadedPanel loaded;
    const auto repaints = loaded.panel.getRepaintCount();
    for (auto _ : state)
        loaded.panel.tick();
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.033,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["repaints"] = loaded.panel.getRepaintCount() - repaints;
}
BENCHMARK (BM_ChopEditPanelIdlePoll);

// A pool change seen by the poll: the chop re-read into every control and the layout redone.
void BM_ChopEditPanelPoolChange (benchmark::State& state)
{
    LoadedPanel loaded;
    auto pool = loaded.processor.copySavedChops (0);
    const auto repaints = loaded.panel.getRepaintCount();
    for (auto _ : state)
    {
        // Another chop of the pool changes, as an edit elsewhere would.
        pool.chops[5].isReversed = ! pool.chops[5].isReversed;
        loaded.processor.setSavedChops (0, pool);
        loaded.panel.tick();
    }
    state.counters["repaints_per_change"] = benchmark::Counter (static_cast<double> (loaded.panel.getRepaintCount() - repaints),
                                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_ChopEditPanelPoolChange)->Unit (benchmark::kMicrosecond);
} // namespace
