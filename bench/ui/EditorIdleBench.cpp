// What an open editor costs while nothing changes: one poll of its timers, a second of the real
// message loop with and without the editor, and the paint of an image button from its cache.
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace
{
double messageThreadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
}

// CPU seconds the message thread (this one) spends per second of message loop.
double loopCpuFraction (int milliseconds)
{
    const auto before = messageThreadCpuSeconds();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    return (messageThreadCpuSeconds() - before) / (milliseconds / 1000.0);
}

void BM_IdleEditorPoll (benchmark::State& state)
{
    BenchFolders folders { "korvo-ui-bench" };
    PluginProcessor processor;
    processor.runtimeStatus.startupPending.exchange (false);
    PluginProcessorEditor editor (processor);
    auto& root = editor.getRootInterface();
    auto& bar = root.getInfobar();
    root.tick();
    bar.tick();

    for (auto _ : state)
    {
        root.tick();
        bar.tick();
    }
    // Both timers run every 16 ms: the share of one core their polls take.
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_IdleEditorPoll);

void BM_MessageLoopSecond (benchmark::State& state)
{
    BenchFolders folders { "korvo-ui-bench" };
    PluginProcessor processor;
    processor.runtimeStatus.startupPending.exchange (false);
    std::unique_ptr<PluginProcessorEditor> editor;
    // 0: the processor alone; 1: with an editor that no window shows; 2: with the editor in a window.
    if (state.range (0) != 0)
        editor = std::make_unique<PluginProcessorEditor> (processor);
    if (state.range (0) == 2)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    // The framework's window repaint machinery settles within a few seconds of the last paint.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4000);

    double fraction = 0.0;
    for (auto _ : state)
        fraction = loopCpuFraction (1000);
    state.counters["cpu_fraction"] = fraction;
}
BENCHMARK (BM_MessageLoopSecond)->Arg (0)->Arg (1)->Arg (2)->Iterations (3)->Unit (benchmark::kMillisecond);

void BM_SvgButtonPaint (benchmark::State& state)
{
    juce::DrawablePath face;
    juce::Path shape;
    shape.addEllipse (0.0f, 0.0f, 56.0f, 13.0f);
    face.setPath (shape);
    face.setFill (juce::Colours::white);
    SvgButton button ("b", {}, &face, juce::Font(), 14.0f, juce::Colours::white, 0, 0, false, {}, 3.0f);
    juce::Image target (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    const auto fresh = state.range (0) != 0;

    for (auto _ : state)
    {
        if (fresh)
            button.setCentred (false); // drops the cached image, as a paint without a cache would
        juce::Graphics g (target);
        button.paintButton (g, false, false);
    }
    state.counters["renders"] = button.getOversampledRenderCount();
}
BENCHMARK (BM_SvgButtonPaint)->Arg (0)->Arg (1);
} // namespace
