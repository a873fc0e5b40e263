#include "core/ProcessorFixture.h"
#include "engine/load/NineTrackSession.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/EveryEffectRack.h"
#include "support/ScopedHostAudioThread.h"

#include <cstring>
#include <functional>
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
// every rack, one saved chop each, every key (or the first keys) retriggered each sixteenth from
// the record page, and every start seeking (the primed pool is off, so nothing depends on when
// the message thread runs), so that starts wait in line for their pre-rolls in most blocks, at 64
// samples in two sub-lines. Renders it with the chain workers (which also take the waiting line's
// sub-lines and the tracks a start leaves them on), with a single worker, or on the audio thread
// alone.
class ChainWorkersSession : public korvo::test::ProcessorFixture
{
protected:
    struct Counts
    {
        std::int64_t tasksOnWorkers = 0, linesOffAudioThread = 0, splitLines = 0, heldBackMainPrerolls = 0,
                     mainPrerollsOffAudioThread = 0;
        int numWorkers = 0;
    };

    using Notes = std::function<void (juce::MidiBuffer&, std::int64_t position, int block)>;

    // workers: -1 as many as the cores allow, 0 none, otherwise that many. quietSeconds of blocks
    // without notes come first (the racks' changes ring out there) and are left out of the counts.
    std::vector<float> render (Session session, int workers, Counts& counts, int keys = RealtimeManager::numTracks,
                               double quietSeconds = 0.0)
    {
        const auto quietEnd = (std::int64_t) (quietSeconds * 48000.0);
        const Notes retrigger = [keys, quietEnd] (juce::MidiBuffer& midi, std::int64_t position, int block)
        {
            if (position >= quietEnd)
                korvo::test::retriggerEverySixteenth (midi, position, block, keys);
        };
        return render (session, workers, counts, retrigger, quietEnd);
    }

    // The same with notes of the caller's, the blocks before countFrom left out of the counts and
    // of the output.
    std::vector<float> render (Session session, int workers, Counts& counts, const Notes& notes, std::int64_t countFrom)
    {
        const auto [block, together] = session;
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
        std::int64_t position = 0;
        for (; position < countFrom; position += block)
        {
            midi.clear();
            notes (midi, position, block);
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        const auto tasksBefore = engine.chainWorkers.getTasksOnWorkers();
        const auto linesBefore = engine.blockRenderer().getLinePassesOffAudioThread();
        const auto splitsBefore = engine.blockRenderer().getSplitLines();
        const auto heldBackBefore = engine.blockRenderer().getHeldBackMainPrerolls();
        const auto mainBefore = engine.blockRenderer().getMainPrerollsOffAudioThread();

        std::vector<float> out;
        const auto blocks = 72000 / block;
        out.reserve ((size_t) (blocks * block * 2));
        for (std::int64_t b = 0; b < blocks; ++b, position += block)
        {
            midi.clear();
            notes (midi, position, block);
            buffer.clear();
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
        }
        counts.tasksOnWorkers = engine.chainWorkers.getTasksOnWorkers() - tasksBefore;
        counts.linesOffAudioThread = engine.blockRenderer().getLinePassesOffAudioThread() - linesBefore;
        counts.splitLines = engine.blockRenderer().getSplitLines() - splitsBefore;
        counts.heldBackMainPrerolls = engine.blockRenderer().getHeldBackMainPrerolls() - heldBackBefore;
        counts.mainPrerollsOffAudioThread = engine.blockRenderer().getMainPrerollsOffAudioThread() - mainBefore;
        counts.numWorkers = engine.chainWorkers.getNumWorkers();
        return out;
    }
};

class ChainWorkersTest : public ChainWorkersSession, public testing::WithParamInterface<Session>
{
};

TEST_P (ChainWorkersTest, ChainsAndWaitingPreRollsOnTheWorkersGiveTheSingleThreadOutputBitForBit)
{
    // The blocks run as a host runs them, the workers below them.
    const korvo::test::ScopedHostAudioThread host;
    Counts onWorkers, onOneWorker, alone;
    const auto parallel = render (GetParam(), -1, onWorkers);
    const auto oneWorker = render (GetParam(), 1, onOneWorker);
    const auto single = render (GetParam(), 0, alone);
    ASSERT_EQ (parallel.size(), single.size());
    ASSERT_EQ (oneWorker.size(), single.size());
    float loudest = 0.0f;
    for (auto sample : single)
        loudest = std::max (loudest, std::abs (sample));
    EXPECT_GT (loudest, 0.05f);
    EXPECT_EQ (alone.tasksOnWorkers, 0);
    EXPECT_EQ (alone.linesOffAudioThread, 0);
    // The line splits by its own rule, whatever runs it: starts of several tracks wait at either
    // block length.
    const auto block = GetParam().block;
    EXPECT_EQ (onWorkers.splitLines, alone.splitLines);
    EXPECT_EQ (onOneWorker.splitLines, alone.splitLines);
    EXPECT_GT (alone.splitLines, 0);
    // With the default polyphony the first key plays the main playback; at 512 samples its start
    // pre-rolls whole in the batch, beside the voices' line, whatever runs the batch.
    EXPECT_EQ (onWorkers.heldBackMainPrerolls, alone.heldBackMainPrerolls);
    EXPECT_EQ (onOneWorker.heldBackMainPrerolls, alone.heldBackMainPrerolls);
    EXPECT_EQ (alone.mainPrerollsOffAudioThread, 0);
    if (block == 512 && ! GetParam().together)
    {
        EXPECT_GT (alone.heldBackMainPrerolls, 0);
    }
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

TEST_F (ChainWorkersSession, AChainOrLineThatNothingCouldRunBesideNeverWakesAWorker)
{
    // With all nine sounding, one key retriggered plays as a voice of its track: each block's
    // batch is that track's chain, after the waiting line when its start seeks. Nothing can run
    // beside either, so neither reaches a worker; a second track's key gives work to hand off.
    const korvo::test::ScopedHostAudioThread host;
    for (const auto block : { 64, 512 })
    {
        Counts lone, two;
        render ({ block, true }, -1, lone, 1, 0.5);
        render ({ block, true }, -1, two, 2, 0.5);
        EXPECT_EQ (lone.tasksOnWorkers, 0) << block << " samples";
        EXPECT_EQ (lone.linesOffAudioThread, 0) << block << " samples";
        if (host.isRealtime() && two.numWorkers > 0)
        {
            EXPECT_GT (two.tasksOnWorkers, 0) << block << " samples: two tracks' chains stayed on the audio thread";
        }
    }
}

TEST_F (ChainWorkersSession, ABlocksOnlySeekingStartPreRollsBesideTheOtherTracks)
{
    // At 512 samples the block's first seeking start pre-rolls whole and sounds in its own block.
    // Every key but the second holds its note; once their starts are done, the second key (a voice
    // of the second track) is retriggered every sixteenth, each start the only one of its block.
    // Its pre-roll runs in the block's line, so a worker takes it while the audio thread renders
    // the other tracks, and the output is the single-thread path's.
    const korvo::test::ScopedHostAudioThread host;
    constexpr std::int64_t settled = 30000;
    constexpr int retriggered = 61;
    const Notes notes = [] (juce::MidiBuffer& midi, std::int64_t position, int block)
    {
        if (position <= 6000 && position + block > 6000)
            for (int k = 0; k < RealtimeManager::numTracks; ++k)
                if (60 + k != retriggered)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + k, 0.8f), (int) (6000 - position));
        const auto into = (int) ((position - settled) % 6000);
        const auto next = into == 0 ? 0 : 6000 - into;
        if (position >= settled && next < block)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, retriggered), next);
            midi.addEvent (juce::MidiMessage::noteOn (1, retriggered, 0.8f), next);
        }
    };
    Counts onWorkers, alone;
    const auto parallel = render ({ 512, true }, -1, onWorkers, notes, settled);
    const auto single = render ({ 512, true }, 0, alone, notes, settled);
    ASSERT_EQ (parallel.size(), single.size());
    EXPECT_EQ (std::memcmp (parallel.data(), single.data(), single.size() * sizeof (float)), 0);
    EXPECT_EQ (alone.linesOffAudioThread, 0);
    EXPECT_EQ (alone.splitLines, 0);
    if (host.isRealtime() && onWorkers.numWorkers > 0)
    {
        EXPECT_GT (onWorkers.linesOffAudioThread, 0) << "the lone starts' pre-rolls stayed on the audio thread";
    }
}

INSTANTIATE_TEST_SUITE_P (BlocksAndPolyphony, ChainWorkersTest,
                          testing::Values (Session { 64, false }, Session { 64, true }, Session { 512, false },
                                           Session { 512, true }),
                          [] (const testing::TestParamInfo<Session>& session) {
                              return std::to_string (session.param.block) + (session.param.together ? "AllNine" : "Default");
                          });
} // namespace
