// What the effects rack costs: its 33 ms poll and the compressor graph's 16 ms poll while nothing
// changes, a compressor poll that finds new points, and a full repaint of the section showing the
// EQ curve at an interface scale of 200 %.
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/effects/displays/CompressorActivityGraph.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

namespace
{
// The section at its size on a 1484 px wide screen, over a rack with eleven types shown and
// every band of the EQ working.
struct LoadedRack
{
    explicit LoadedRack (EffectType selected)
    {
        prepareAsHost (processor);
        auto rack = processor.copyEffectsRack (0);
        for (const auto type : { EffectTypes::eq, EffectTypes::compressor, EffectTypes::phaser })
            rack.shown[(size_t) type] = true;
        rack.EqEnabled = rack.CompressorEnabled = true;
        rack.EqBandGainDb = { 0.0f, 6.0f, -4.0f, 3.0f, -8.0f, 5.0f, -3.0f, 0.0f };
        rack.EqBandFreqHz[0] = 60.0f;
        rack.EqLowBandSlope = 1;
        rack.EqHighBandType = 1;
        rack.EqBandGainDb[7] = 4.0f;
        rack.selectedEffect = selected;
        processor.setEffectsRack (0, rack);
        section.setBounds (0, 0, 1032, 238);
        section.setVisible (true);
        section.tick();
    }

    BenchFolders folders { "korvo-effects-rack-bench" };
    PluginProcessor processor;
    EditorCommands commands { processor, [] (const juce::String&) {} };
    EffectsRackSection section { commands };
};

void BM_RackIdlePoll (benchmark::State& state)
{
    LoadedRack loaded (EffectTypes::eq);
    const auto refreshes = loaded.section.getRefreshCount();
    for (auto _ : state)
        loaded.section.tick();
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.033,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["refreshes"] = loaded.section.getRefreshCount() - refreshes;
}
BENCHMARK (BM_RackIdlePoll);

void BM_CompressorGraphIdlePoll (benchmark::State& state)
{
    LoadedRack loaded (EffectTypes::compressor);
    auto& graph = loaded.section.getCompressorGraph();
    graph.poll();
    const auto repaints = graph.getRepaintRequests();
    for (auto _ : state)
        graph.poll();
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["repaints"] = graph.getRepaintRequests() - repaints;
}
BENCHMARK (BM_CompressorGraphIdlePoll);

// Three new points (16 ms of audio) arrive before each poll: the 380 newest pairs are copied.
void BM_CompressorGraphNewPoints (benchmark::State& state)
{
    LoadedRack loaded (EffectTypes::compressor);
    auto& graph = loaded.section.getCompressorGraph();
    auto& status = loaded.processor.runtimeStatus;
    auto write = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
        {
            status.meterInputDb[0][(size_t) write].store (-12.0f);
            status.meterGainReductionDb[0][(size_t) write].store (-4.0f);
            write = (write + 1) % RuntimeStatus::meterColumns;
        }
        status.meterWriteIndex[0].store (write);
        graph.poll();
    }
}
BENCHMARK (BM_CompressorGraphNewPoints);

// Every child of the section painted, as a change of the selected effect brings, at twice the
// canvas size.
void BM_RackFullRepaintEqAt200 (benchmark::State& state)
{
    LoadedRack loaded (EffectTypes::eq);
    juce::Image image (juce::Image::ARGB, 2 * 1032, 2 * 238, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        loaded.section.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_RackFullRepaintEqAt200)->Unit (benchmark::kMicrosecond);
} // namespace
