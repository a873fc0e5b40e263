// What the chop edit panel's two graphs cost: one 33 ms poll of each while nothing changes, a
// full redraw of each graph's cached content, and one read of a chop's bars from the track.
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"
#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A ten-second tone on track A with a full pool; the graphs at the panel's sizes show its
// longest chop (half the track) with an envelope and a five-point speed lane.
struct LoadedGraphs
{
    LoadedGraphs()
    {
        prepareAsHost (processor);
        giveToneTrack (processor, 0, 480000);

        Model::SavedChops pool;
        for (int i = 0; i < Model::SavedChops::maxChops; ++i)
        {
            auto& chop = pool.chops[(size_t) i];
            chop.id = i;
            chop.startPercent = i * 2.5;
            chop.endPercent = i * 2.5 + 50.0;
            chop.envelopeAttackSeconds = 0.2f;
            chop.envelopeDecaySeconds = 0.5f;
            chop.envelopeSustainLevel = 0.6f;
            chop.envelopeReleaseSeconds = 1.0f;
            chop.speedLane.count = 5;
            for (int p = 0; p < 5; ++p)
                chop.speedLane.points[(size_t) p] = { p * 25.0f, (float) (p % 3) * 4.0f - 4.0f, 0.0f };
        }
        pool.count = Model::SavedChops::maxChops;
        processor.setSavedChops (0, pool);

        envelope.setBounds (0, 0, 372, 182);
        automation.setBounds (0, 0, 372, 122);
        for (auto* graph : { (juce::Component*) &envelope, (juce::Component*) &automation })
            graph->setVisible (true);
        envelope.setSavedChop (0, 0);
        automation.setSavedChop (0, 0);
        tick();
    }

    void tick()
    {
        envelope.tick();
        automation.tick();
    }

    static void render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }

    BenchFolders folders { "korvo-chopgraph-bench" };
    PluginProcessor processor;
    EditorCommands commands { processor, [] (const juce::String&) {} };
    ChopEnvelopeGraph envelope { commands };
    ChopAutomationMiniGraph automation { commands };
};

void BM_ChopGraphIdlePoll (benchmark::State& state)
{
    LoadedGraphs loaded;
    loaded.render (loaded.envelope);
    loaded.render (loaded.automation);
    const auto painted = loaded.envelope.getContentLayer().getPaintCount() + loaded.automation.getContentLayer().getPaintCount();

    for (auto _ : state)
        loaded.tick();

    // A redraw that any poll had asked for happens here.
    loaded.render (loaded.envelope);
    loaded.render (loaded.automation);
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.033,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["content_redraws"] = loaded.envelope.getContentLayer().getPaintCount()
                                        + loaded.automation.getContentLayer().getPaintCount() - painted;
}
BENCHMARK (BM_ChopGraphIdlePoll);

// 0: the envelope graph, 1: the automation graph.
void BM_ChopGraphContentRedraw (benchmark::State& state)
{
    LoadedGraphs loaded;
    ChopGraphComponent& graph = state.range (0) == 0 ? (ChopGraphComponent&) loaded.envelope : loaded.automation;
    for (auto _ : state)
    {
        graph.getContentLayer().repaint();
        loaded.render (graph);
    }
}
BENCHMARK (BM_ChopGraphContentRedraw)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The bars of a five-second chop at the envelope graph's plot width.
void BM_ChopGraphPeakRead (benchmark::State& state)
{
    LoadedGraphs loaded;
    for (auto _ : state)
    {
        ChopPeakCache cache;
        benchmark::DoNotOptimize (refreshChopPeakCache (cache, loaded.commands, 0, 0, 0.0f, 50.0f, false, 360, false));
    }
}
BENCHMARK (BM_ChopGraphPeakRead)->Unit (benchmark::kMicrosecond);
} // namespace
