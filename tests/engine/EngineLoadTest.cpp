#include "engine/EngineFixture.h"
#include "engine/load/NineTrackSession.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"
#include "support/ScopedHostAudioThread.h"

#include <chrono>

using korvo::test::EngineFixture;

namespace
{
constexpr int blockSize = 512;
constexpr int trackSeconds = 4;
constexpr int sixteenth = 6000; // at 120 BPM and 48 kHz

// The processor as a host drives it: nine tracks on the record page, one saved chop each, track 0
// through the main playback and the others as voices, all sounding together through a rack with
// a delay and a reverb.
class EngineLoadTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        auto& p = *processor;
        p.activePage.activePage.store (0);
        p.performancePolyphony.isPolyphonic.store (true);
        Model::EffectsRack rack;
        rack.DelayEnabled = true;
        rack.ReverbEnabled = true;
        korvo::test::giveNineTracks (p, *engine, rack, trackSeconds);
    }

    // Blocks of the given length with every key retriggered each sixteenth.
    void retrigger (double seconds)
    {
        for (int b = 0; b < (int) (seconds * 48000 / blockSize); ++b)
        {
            midi.clear();
            korvo::test::retriggerEverySixteenth (midi, position, blockSize);
            run();
        }
    }

    // A second of retriggered blocks, then more until the workers took part (a sanitizer's build
    // or a busy machine can keep them from the first second), or a limit that only ends a hung run.
    template <typename TookPart>
    void retriggerUntilWorkersTookPart (TookPart tookPart)
    {
        retrigger (1.0);
        if (engine->chainWorkers.getNumWorkers() == 0 || ! host.isRealtime())
            return;
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! tookPart() && std::chrono::steady_clock::now() < giveUpAt)
            retrigger (0.2);
    }

    void idle (double seconds)
    {
        for (int b = 0; b < (int) (seconds * 48000 / blockSize); ++b)
        {
            midi.clear();
            run();
            engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
        }
    }

    void run()
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, blockSize));
        position += blockSize;
    }

    // The blocks run as a host runs them from the start, the chain workers below them.
    const korvo::test::ScopedHostAudioThread host;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    float loudest = 0.0f;
};

TEST_F (EngineLoadTest, RetriggeringNineKeysEverySixteenthAllocatesLocksAndWaitsForNothing)
{
    // The message thread prepares the pool while the engine primes the voices' starts; one round
    // of presses grows every work buffer and primes the main playback's start.
    idle (1.0);
    midi.clear();
    retrigger (0.2);
    idle (0.2);
    const auto hits = processor->runtimeStatus.primedStateHits.load();
    const auto from = position;

    // The chain workers are held to the audio thread's rules.
    const auto onWorkers = engine->chainWorkers.getTasksOnWorkers();
    korvo::test::AudioThreadGuard guard (ChainWorkerPool::threadName);
    retriggerUntilWorkersTookPart ([&] { return engine->chainWorkers.getTasksOnWorkers() > onWorkers; });
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (guard.fileOpens(), 0);
    EXPECT_EQ (guard.sleeps(), 0);
    if (engine->chainWorkers.getNumWorkers() > 0 && host.isRealtime())
    {
        EXPECT_GT (engine->chainWorkers.getTasksOnWorkers(), onWorkers) << "the guarded blocks ran no chain on a worker";
    }
    // Every start in the guarded second, the main playback's included, restored a primed state.
    const auto presses = (int) ((position - 1) / sixteenth - (from - 1) / sixteenth);
    EXPECT_EQ (processor->runtimeStatus.primedStateHits.load() - hits, presses * RealtimeManager::numTracks);
    EXPECT_GT (loudest, 0.05f);
}

TEST_F (EngineLoadTest, StartsThatFindNoPrimedStateWaitInLineForTheirPreRollsAllocatingLockingAndWaitingForNothing)
{
    idle (1.0);
    retrigger (0.2);
    idle (0.2);
    // Every start seeks; the voices' pre-rolls run in turn over the blocks after their own.
    processor->runtimeStatus.primedStateBypass.store (true);
    loudest = 0.0f;
    const auto misses = processor->runtimeStatus.primedStateMisses.load();
    const auto linesOnWorkers = engine->blockRenderer().getLinePassesOffAudioThread();

    korvo::test::AudioThreadGuard guard (ChainWorkerPool::threadName);
    retriggerUntilWorkersTookPart ([&] { return engine->blockRenderer().getLinePassesOffAudioThread() > linesOnWorkers; });
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (guard.fileOpens(), 0);
    EXPECT_EQ (guard.sleeps(), 0);
    EXPECT_EQ (processor->runtimeStatus.primedStateMisses.load(), misses) << "the bypassed pool is not asked";
    if (engine->chainWorkers.getNumWorkers() > 0 && host.isRealtime())
    {
        EXPECT_GT (engine->blockRenderer().getLinePassesOffAudioThread(), linesOnWorkers)
            << "the guarded blocks ran no waiting line on a worker";
    }
    EXPECT_GT (loudest, 0.05f);
}
} // namespace
