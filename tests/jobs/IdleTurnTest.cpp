/*
 * Checks that queued engine work gets done whether or not a host calls processBlock. The first
 * test drives an import with the message loop alone, then prepares the processor at another rate
 * and expects the track to be resampled. The second runs a thread as the host and expects each
 * task to run on it. Both tests also read the counters of the engine's turnGate.
 */
#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace korvo::test;

namespace
{
class IdleTurnTest : public JobFixture
{
protected:
    // A processor no host has prepared, as the Standalone leaves it until an output opens.
    void SetUp() override
    {
        makeProcessor();
        engine = processor->getRealtimeManager();
        output.setSize (2, 512);
    }

    // The message loop alone, as in a Standalone with no output chosen: no host block ever runs.
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs * timeScale);
        while (! done() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // Asked once more after the loop, so a condition that came true during the last 5 ms still
        // counts when the deadline has passed.
        return done();
    }

    juce::File clickFile (const juce::String& name)
    {
        // 24000 samples at 48 kHz last half a second, with the click at sample 12000, a quarter of
        // a second in. The tests derive the expected length and peak from these figures.
        constexpr double fileRate = 48000.0;
        return writeFixture (files, name, FixtureFormat::wav, clickTrack (24000, 12000, fileRate), fileRate);
    }
};

TEST_F (IdleTurnTest, anImportWithNoAudioOutputLandsAndTheOutputChosenLaterResamplesIt)
{
    ASSERT_TRUE (processor->queueFileImport (clickFile ("before-output").getFullPathName(), 2));
    ASSERT_TRUE (pumpUntil ([&] { return status().importCompletions.load() > 0 && processor->trackHasAudio (2); }))
        << jobs().getLastFailure();
    EXPECT_EQ (engine->turnGate.getBlocksBegun(), 0u);

    // At the rate the engine stands at until an output opens (44.1 kHz).
    const auto& state = trackState (2);
    // 24000 * 44100 / 48000 = 22050 samples, and the click moves from 12000 to 12000 * 0.91875 =
    // 11025. The tolerance of one sample allows for interpolation in the resampler.
    EXPECT_EQ (state.recordedLength.load(), (int) std::ceil (24000 * 44100.0 / 48000.0));
    EXPECT_NEAR (peakIndex (state.recordedBuffer), 11025, 1);
    // The audio landing is not the end of the work: the analysis and the exclusive job must finish
    // before the peaks are looked at.
    ASSERT_TRUE (pumpUntil ([&] { return ! status().chopAnalysisRunning.load() && ! jobs().isExclusiveJobBusy(); }));
    {
        auto& peaks = *processor->getWaveformPeakSource (2);
        // The inner scope gives this lock back before the processor is prepared again below.
        const juce::ScopedLock lock (peaks.getLock());
        EXPECT_FALSE (peaks.getPeaks().empty());
    }

    // The user then chooses a 48 kHz output: the track follows the new rate.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    // prepareToPlay does not itself change what getSampleRate reports; the call before it does, so
    // the two stay in this order.
    processor->prepareToPlay (48000.0, 512);
    // Back to the file's own length, since the output now runs at the file's rate.
    ASSERT_TRUE (runUntil ([&] { return state.recordedLength.load() == 24000 && ! jobs().isExclusiveJobBusy(); }));
    EXPECT_NEAR (peakIndex (state.recordedBuffer), 12000, 1);
}

TEST_F (IdleTurnTest, whileTheHostRunsBlocksEveryTaskRunsInABlock)
{
    prepare (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<std::thread::id> audioThread {};
    std::thread host ([&] {
        // Stored before the first block, so a task that runs inside a block always compares
        // against the right id.
        audioThread.store (std::this_thread::get_id());
        juce::AudioBuffer<float> block (2, 256);
        while (! stop.load())
        {
            {
                // Held for the block only and freed before the sleep, so that other threads
                // waiting for the callback lock get their turn.
                const juce::ScopedLock lock (processor->getCallbackLock());
                block.clear();
                juce::MidiBuffer midi;
                processor->processBlock (block, midi);
            }
            // A slow host: 10 ms between blocks of 5.3 ms.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    std::atomic<int> ranOnAudioThread { 0 }, ranElsewhere { 0 };
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE (engine->queueTask ([&] (RealtimeManager&) {
            (std::this_thread::get_id() == audioThread.load() ? ranOnAudioThread : ranElsewhere).fetch_add (1);
        }));
        // Runs the message loop while tasks are pending, which gives it a real chance to take one
        // itself; the test would prove little without that.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    // The host must keep running until all 30 are counted. If it stopped earlier, a task still
    // queued would have no block to run in.
    ASSERT_TRUE (pumpUntil ([&] { return ranOnAudioThread.load() + ranElsewhere.load() == 30; }));
    stop.store (true);
    host.join();
    EXPECT_EQ (ranOnAudioThread.load(), 30);
    EXPECT_EQ (ranElsewhere.load(), 0);
    EXPECT_EQ (engine->turnGate.getBlocksSkipped(), 0u);
}
} // namespace
