// The chop keyboard, the metronome and the record page: a full paint of the piano roll and the
// paint of one lit key, the keyboard's 16 ms poll over nine full pools, the metronome's poll while
// the drums play, and the whole editor's poll with all of them on screen while nothing changes.
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/pages/keyboard/ChopKeyboardSection.h"
#include "plugin/ui/pages/keyboard/PianoRoll.h"
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/pages/performance/PerformanceSection.h"
#include "plugin/ui/screen/RealtimeScreen.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The roll as the record page shows a full bank: 64 labelled keys in range.
void fillBank (PianoRoll& roll)
{
    PianoRoll::KeyFlags range {};
    PianoRoll::KeyLabels labels;
    for (int j = 0; j < 64; ++j)
    {
        range[(size_t) (60 + j)] = 1;
        labels[(size_t) (60 + j)] = juce::String (j + 1);
    }
    roll.setRangeKeys (range);
    roll.setRange (60, 123);
    roll.setKeyLabels (labels);
    roll.setLabelFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 10.0f));
}

// Paints the roll at a scale into an image of its physical size, within the clip (the whole roll
// when empty), as the framework paints a buffered component after a repaint.
void paintRoll (PianoRoll& roll, juce::Image& image, float scale, juce::Rectangle<int> clip)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    roll.paint (g);
}

void BM_PianoRollFullPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    PianoRoll roll (70, 0, 127);
    roll.setBounds (0, 0, 1484, 96);
    fillBank (roll);
    juce::Image image (juce::Image::ARGB, (int) (1484 * scale), (int) (96 * scale), true);
    for (auto _ : state)
        paintRoll (roll, image, scale, {});
}
BENCHMARK (BM_PianoRollFullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);

// What a lit key costs: the paint of its repaint area alone (one white key and the black keys
// beside it), against the full paint above.
void BM_PianoRollLitKeyPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    PianoRoll roll (70, 0, 127);
    roll.setBounds (0, 0, 1484, 96);
    fillBank (roll);
    juce::Image image (juce::Image::ARGB, (int) (1484 * scale), (int) (96 * scale), true);
    PianoRoll::KeyFlags lit {};
    int n = 0;
    for (auto _ : state)
    {
        const auto note = 60 + (n++ % 64);
        lit.fill (0);
        lit[(size_t) note] = 1;
        roll.setLitKeys (lit);
        paintRoll (roll, image, scale, roll.keyRepaintArea (note));
    }
}
BENCHMARK (BM_PianoRollLitKeyPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);

// Nine tracks with twenty saved chops each and their chop points, on the page given.
struct FullPools
{
    explicit FullPools (int page)
    {
        prepareAsHost (processor);
        for (int t = 0; t < 9; ++t)
        {
            Model::SavedChops pool;
            for (int i = 0; i < Model::SavedChops::maxChops; ++i)
            {
                pool.chops[(size_t) i].id = i;
                pool.chops[(size_t) i].startPercent = i * 5.0;
                pool.chops[(size_t) i].endPercent = i * 5.0 + 4.0;
            }
            pool.count = Model::SavedChops::maxChops;
            processor.setSavedChops (t, pool);
        }
        processor.activePage.activePage.store (page);
    }

    BenchFolders folders { "korvo-pages-bench" };
    PluginProcessor processor;
    EditorCommands commands { processor, [] (const juce::String&) {} };
};

void BM_ChopKeyboardPoll (benchmark::State& state)
{
    FullPools pools ((int) state.range (0));
    ChopKeyboardSection keyboard (pools.commands);
    keyboard.setBounds (0, 0, 1484, 96);
    keyboard.tick();
    const auto fulls = keyboard.getFullRefreshCount();
    const auto keys = keyboard.getPianoRoll().getKeyRepaintCount();
    for (auto _ : state)
        keyboard.tick();
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["full_refreshes"] = keyboard.getFullRefreshCount() - fulls;
    state.counters["key_repaints"] = keyboard.getPianoRoll().getKeyRepaintCount() - keys;
}
BENCHMARK (BM_ChopKeyboardPoll)->Arg (0)->Arg (1);

// A lit key changes every poll: only the keys that changed repaint.
void BM_ChopKeyboardLitKeyPoll (benchmark::State& state)
{
    FullPools pools (0);
    ChopKeyboardSection keyboard (pools.commands);
    keyboard.setBounds (0, 0, 1484, 96);
    keyboard.tick();
    auto& status = pools.processor.runtimeStatus;
    const auto fulls = keyboard.getFullRefreshCount();
    const auto keys = keyboard.getPianoRoll().getKeyRepaintCount();
    int n = 0;
    for (auto _ : state)
    {
        status.heldNotes[(size_t) (n % 2 == 0 ? 40 : 41)].store (true);
        status.heldNotes[(size_t) (n % 2 == 0 ? 41 : 40)].store (false);
        ++n;
        keyboard.tick();
    }
    state.counters["full_refreshes"] = keyboard.getFullRefreshCount() - fulls;
    state.counters["key_repaints_per_poll"] = benchmark::Counter ((double) (keyboard.getPianoRoll().getKeyRepaintCount() - keys),
                                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_ChopKeyboardLitKeyPoll);

void BM_MetronomePollWhilePlaying (benchmark::State& state)
{
    FullPools pools (1);
    const auto font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
    MetronomeWidget widget (pools.commands, font, font);
    widget.setBounds (0, 0, 384, 60);
    pools.processor.clickTrack.enabled.store (true);
    widget.tick();
    const auto whole = widget.getWholeRepaintCount(), columns = widget.getColumnRepaintCount();
    int step = 0;
    for (auto _ : state)
    {
        pools.processor.runtimeStatus.drumCurrentStep.store (step++ % 16);
        widget.tick();
    }
    state.counters["whole_repaints"] = widget.getWholeRepaintCount() - whole;
    state.counters["column_repaints_per_poll"] = benchmark::Counter ((double) (widget.getColumnRepaintCount() - columns),
                                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_MetronomePollWhilePlaying);

// The whole editor with the keyboard, the metronome and the record page on screen, nothing
// changing: the screen's poll, the sections' own polls and the nine strips'.
void BM_IdleEditorWithPages (benchmark::State& state)
{
    FullPools pools ((int) state.range (0));
    PluginProcessorEditor editor (pools.processor);
    auto* screen = dynamic_cast<RealtimeScreen*> (&editor.getRootInterface().getScreenArea());
    pools.processor.runtimeStatus.uiRequests.showProjects.exchange (false);
    auto& keyboard = screen->getChopKeyboard();
    auto& metronome = screen->getMetronome();
    auto& page = screen->getPerformancePage();
    const auto tick = [&] {
        editor.getRootInterface().tick();
        screen->tick();
        keyboard.tick();
        metronome.tick();
        page.tick();
        for (int t = 0; t < 9; ++t)
        {
            screen->getPoolStrip (t).tick();
            page.getStrip (t).tick();
        }
    };
    tick();
    tick();
    const auto refreshes = screen->getRefreshCount(), fulls = keyboard.getFullRefreshCount();
    const auto keys = keyboard.getPianoRoll().getKeyRepaintCount();
    const auto metronomeRepaints = metronome.getWholeRepaintCount() + metronome.getColumnRepaintCount();
    const auto layouts = page.getLayoutCount();
    for (auto _ : state)
        tick();
    state.counters["repaints"] = (screen->getRefreshCount() - refreshes) + (keyboard.getFullRefreshCount() - fulls)
                                 + (keyboard.getPianoRoll().getKeyRepaintCount() - keys)
                                 + (metronome.getWholeRepaintCount() + metronome.getColumnRepaintCount() - metronomeRepaints)
                                 + (page.getLayoutCount() - layouts);
}
BENCHMARK (BM_IdleEditorWithPages)->Arg (0)->Arg (1);
} // namespace
