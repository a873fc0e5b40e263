// What the track header, the top bar and the sampler settings cost: the tab strips of nine
// ten-minute stereo tracks taken from the overview peaks (and, for comparison, from every sample
// of the audio), the idle polls of the header and the top bar with nine tracks loaded, and one
// step of a scale drag: the whole editor laid out and painted again at 400 %.
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/pages/topbar/PageTabComponent.h"
#include "plugin/ui/pages/topbar/TabPeaks.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "plugin/ui/screen/RealtimeScreen.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int tenMinutes = 48000 * 600;

// Nine tracks of ten minutes of a stereo tone, each with its overview filled as an import fills it.
struct LoadedEditor
{
    LoadedEditor()
    {
        prepareAsHost (processor);
        for (int t = 0; t < 9; ++t)
        {
            giveToneTrack (processor, t, tenMinutes);
            auto& buffer = processor.getRealtimeManager()->getTrackEngineState (t).recordedBuffer;
            processor.getWaveformPeakSource (t)->computeRange (buffer, 0, buffer.getNumSamples());
        }
        editor = std::make_unique<PluginProcessorEditor> (processor);
        screen = dynamic_cast<RealtimeScreen*> (&editor->getRootInterface().getScreenArea());
        processor.runtimeStatus.uiRequests.showProjects.exchange (false);
        screen->tick();
        screen->getTopBar().refresh();
        screen->getTrackHeader().refreshHeaderValues();
    }

    BenchFolders folders { "korvo-pages-bench" };
    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
};

LoadedEditor& loaded()
{
    static LoadedEditor instance;
    return instance;
}

void BM_TabStripsFromOverview (benchmark::State& state)
{
    auto& processor = loaded().processor;
    for (auto _ : state)
        for (int t = 0; t < 9; ++t)
            benchmark::DoNotOptimize (TabPeaks::fromSource (processor.getWaveformPeakSource (t)));
    state.counters["tracks"] = 9;
}
BENCHMARK (BM_TabStripsFromOverview)->Unit (benchmark::kMicrosecond);

// The same 34 bars scanned from every sample of the nine tracks' audio.
void BM_TabStripsFromEverySample (benchmark::State& state)
{
    auto& processor = loaded().processor;
    for (auto _ : state)
        for (int t = 0; t < 9; ++t)
            benchmark::DoNotOptimize (computePeakPairs (processor.getRealtimeManager()->getTrackEngineState (t).recordedBuffer, 34));
    state.counters["tracks"] = 9;
}
BENCHMARK (BM_TabStripsFromEverySample)->Unit (benchmark::kMillisecond)->Iterations (5);

// One 33 ms poll of the header and of the top bar while nothing changes.
void BM_IdleHeaderAndTopBar (benchmark::State& state)
{
    auto& screen = *loaded().screen;
    auto& header = screen.getTrackHeader();
    auto& bar = screen.getTopBar();
    const auto repaints = header.getRepaintCount() + bar.getRepaintCount();
    auto stripUpdates = 0;
    for (int t = 0; t < 9; ++t)
        stripUpdates += bar.getTrackTab (t).getPeakUpdates();
    for (auto _ : state)
    {
        header.refreshHeaderValues();
        bar.refresh();
    }
    auto stripUpdatesAfter = 0;
    for (int t = 0; t < 9; ++t)
        stripUpdatesAfter += bar.getTrackTab (t).getPeakUpdates();
    state.counters["repaints"] = header.getRepaintCount() + bar.getRepaintCount() - repaints;
    state.counters["strip_updates"] = stripUpdatesAfter - stripUpdates;
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.033,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_IdleHeaderAndTopBar)->Unit (benchmark::kMicrosecond);

// One step of a scale drag at 400 %: the editor takes the new size, lays out every section and
// paints all of itself.
void BM_ScaleStepRelayoutAndRepaintAt400 (benchmark::State& state)
{
    auto& editor = *loaded().editor;
    auto step = 0;
    juce::Image image;
    for (auto _ : state)
    {
        editor.setPluginScale ((step++ % 2) == 0 ? 400 : 390);
        if (image.getWidth() != editor.getWidth() || image.getHeight() != editor.getHeight())
            image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.counters["percent"] = editor.getCurrentScalePercent();
    state.counters["width"] = editor.getWidth();
}
BENCHMARK (BM_ScaleStepRelayoutAndRepaintAt400)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// The same painting at 400 % without a scale change: what the caches save.
void BM_RepaintAt400 (benchmark::State& state)
{
    auto& editor = *loaded().editor;
    editor.setPluginScale (400);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    state.counters["percent"] = editor.getCurrentScalePercent();
}
BENCHMARK (BM_RepaintAt400)->Unit (benchmark::kMillisecond);

// The backdrop alone, painted again after each size change at 400 %.
void BM_BackdropAt400 (benchmark::State& state)
{
    auto& editor = *loaded().editor;
    editor.setPluginScale (400);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        loaded().screen->getChildComponent (0)->paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_BackdropAt400)->Unit (benchmark::kMillisecond);

} // namespace
