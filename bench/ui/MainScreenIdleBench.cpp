// What the main screen costs while nothing changes: one 16 ms poll of the screen and the 33 ms
// polls of its nine pool strips, with every track loaded and every pool full; and a full rebuild
// of one strip for comparison.
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/screen/RealtimeScreen.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "support/BenchAudio.h"
#include "support/BenchFolders.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Nine tracks of ten seconds of a tone, each with a full pool of twenty saved chops.
struct LoadedScreen
{
    LoadedScreen()
    {
        prepareAsHost (processor);
        for (int t = 0; t < 9; ++t)
        {
            // Published as an import publishes it, so the strips' mini waveforms read it.
            giveToneTrack (processor, t, 480000);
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
        editor = std::make_unique<PluginProcessorEditor> (processor);
        screen = dynamic_cast<RealtimeScreen*> (&editor->getRootInterface().getScreenArea());
        processor.runtimeStatus.uiRequests.showProjects.exchange (false);
        tick();
    }

    void tick()
    {
        screen->tick();
        for (int page = 0; page < 9; ++page)
            screen->getPoolStrip (page).tick();
    }

    BenchFolders folders { "korvo-screen-bench" };
    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
};

void BM_IdleScreenPoll (benchmark::State& state)
{
    LoadedScreen loaded;
    const auto refreshes = loaded.screen->getRefreshCount();
    int rebuilds = 0;
    for (int page = 0; page < 9; ++page)
        rebuilds += loaded.screen->getPoolStrip (page).getRebuildCount();

    for (auto _ : state)
        loaded.tick();

    int rebuildsAfter = 0;
    for (int page = 0; page < 9; ++page)
        rebuildsAfter += loaded.screen->getPoolStrip (page).getRebuildCount();
    // The screen polls every 16 ms; the strips every 33 ms, counted here at the screen's rate.
    state.counters["core_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["refreshes"] = loaded.screen->getRefreshCount() - refreshes;
    state.counters["rebuilds"] = rebuildsAfter - rebuilds;
}
BENCHMARK (BM_IdleScreenPoll);

void BM_PoolStripRebuild (benchmark::State& state)
{
    LoadedScreen loaded;
    auto& strip = loaded.screen->getPoolStrip (0);
    for (auto _ : state)
        strip.rebuildTiles();
    state.counters["tiles"] = strip.getNumTiles();
}
BENCHMARK (BM_PoolStripRebuild)->Unit (benchmark::kMicrosecond);
} // namespace
