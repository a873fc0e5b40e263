#include "core/ProcessorFixture.h"
#include "engine/load/NineTrackSession.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/EveryEffectRack.h"
#include "support/ScopedHostAudioThread.h"

#include <cstring>
#include <sched.h>
#include <vector>

namespace
{
struct Session
{
    int block;
    bool together;
};

// The benchmark's session, shortened: nine tracks with speed and pitch set, every effect on in
// every rack, one saved chop each, every key retriggered each sixteenth from the record page, and
// every start seeking (the primed pool is off, so nothing depends on when the message thread
// runs), so that starts wait in line for their pre-rolls in most blocks, at 64 samples in two
// sub-lines. Renders it with the chain workers (which also take the waiting line's sub-lines and
// the tracks a start leaves them on), with a single worker, or on the audio thread alone.
class ChainWorkersTest : public korvo::test::ProcessorFixture, public testing::WithParamInterface<Session>
{
protected:
    struct Counts
    {
        std::int64_t tasksOnWorkers = 0, linesOffAudioThread = 0, splitLines = 0;
        int numWorkers = 0;
    };

    // workers: -1 as many as the cores allow, 0 none, otherwise that many.
    std::vector<float> render (int workers, Counts& counts)
    {
        const auto [block, together] = GetParam();
        auto& p = makeProcessor();
        p.setRateAndBufferSizeDetails (48000.0, block);
        p.prepareToPlay (48000.0, block);
        auto& engine = *p.getRealtimeManager();
        engine.chainWorkers.setWorkersUsed (workers != 0);
        if (workers > 0)
        {
            engine.chainWorkers.stop();
            engine.chainWorkers.start (workers);
        }
        p.runtimeStatus.primedStateBypass.store (true);
        p.activePage.activePage.store (0);
        p.performancePolyphony.isPolyphonic.store (together);
        korvo::test::giveNineTracks (p, engine, korvo::test::everyEffectOn(), 3);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const auto blocks = 72000 / block;
        out.reserve ((size_t) (blocks * block * 2));
        for (std::int64_t b = 0, position = 0; b < blocks; ++b, position += block)
        {
            midi.clear();
            korvo::test::retriggerEverySixteenth (midi, position, block);
            buffer.clear();
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
        }
        counts.tasksOnWorkers = engine.chainWorkers.getTasksOnWorkers();
        counts.linesOffAudioThread = engine.blockRenderer().getLinePassesOffAudioThread();
        counts.splitLines = engine.blockRenderer().getSplitLines();
        counts.numWorkers = engine.chainWorkers.getNumWorkers();
        return out;
    }
};

TEST_P (ChainWorkersTest, ChainsAndWaitingPreRollsOnTheWorkersGiveTheSingleThreadOutputBitForBit)
{
    // The blocks run as a host runs them, the workers below them.
    const korvo::test::ScopedHostAudioThread host;
    Counts onWorkers, onOneWorker, alone;
    const auto parallel = render (-1, onWorkers);
    const auto oneWorker = render (1, onOneWorker);
    const auto single = render (0, alone);
    ASSERT_EQ (parallel.size(), single.size());
    ASSERT_EQ (oneWorker.size(), single.size());
    float loudest = 0.0f;
    for (auto sample : single)
        loudest = std::max (loudest, std::abs (sample));
    EXPECT_GT (loudest, 0.05f);
    EXPECT_EQ (alone.tasksOnWorkers, 0);
    EXPECT_EQ (alone.linesOffAudioThread, 0);
    // The line splits by its own rule, whatever runs it: in blocks too short for a whole pre-roll.
    const auto block = GetParam().block;
    EXPECT_EQ (onWorkers.splitLines, alone.splitLines);
    EXPECT_EQ (onOneWorker.splitLines, alone.splitLines);
    if (block == 64)
        EXPECT_GT (alone.splitLines, 0);
    else
        EXPECT_EQ (alone.splitLines, 0);
    if (host.isRealtime())
    {
        EXPECT_GT (onWorkers.numWorkers, 0);
        EXPECT_GT (onWorkers.tasksOnWorkers, 0) << "the workers took none of the chains";
        EXPECT_GT (onWorkers.linesOffAudioThread, 0) << "the workers took none of the waiting lines";
        EXPECT_EQ (onOneWorker.numWorkers, 1);
    }

    for (const auto* other : { &parallel, &oneWorker })
        for (size_t i = 0; i < single.size(); ++i)
            if (std::memcmp (&(*other)[i], &single[i], sizeof (float)) != 0)
            {
                const auto perBlock = (size_t) block * 2;
                FAIL() << (other == &parallel ? "every worker" : "one worker") << ": block " << i / perBlock << ", channel "
                       << (i % perBlock) / (size_t) block << ", sample " << i % (size_t) block << ": " << (*other)[i]
                       << " against " << single[i];
            }
}

INSTANTIATE_TEST_SUITE_P (BlocksAndPolyphony, ChainWorkersTest,
                          testing::Values (Session { 64, false }, Session { 64, true }, Session { 512, false },
                                           Session { 512, true }),
                          [] (const testing::TestParamInfo<Session>& session) {
                              return std::to_string (session.param.block) + (session.param.together ? "AllNine" : "Default");
                          });
} // namespace
