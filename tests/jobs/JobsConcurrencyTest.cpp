/*
 * Puts one processor under several real threads: a host thread running blocks under the callback
 * lock, in the first test a second thread restoring state and changing the rate, and this thread,
 * which queues imports and turns the message loop. Both tests wait with the host still running
 * until the status flags and recorded lengths show that the audio has landed. Only then do they
 * stop and join the host and read the track buffers directly.
 */
#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"
#include "plugin/jobs/TrackAudioCommit.h"

#include <atomic>
#include <thread>

using namespace korvo::test;

namespace
{
// Imports of several tracks are queued while the host restores a session, changes its rate and
// runs blocks on its own thread, and the message thread edits the model and reads peaks.
TEST_F (JobFixture, ImportsRestoresRateChangesAndEditsRunTogether)
{
    constexpr double fileRate = 48000.0;
    const auto fileA = writeFixture (files, "a", FixtureFormat::wav, clickTrack (24000, 6000, fileRate), fileRate);
    const auto fileB = writeFixture (files, "b", FixtureFormat::flac, clickTrack (36000, 9000, fileRate), fileRate);

    // The saved state names file B for track 5, the same file round 5 queues below, so a restored
    // import and a queued one bring the same audio. The blob is finished before either thread
    // starts, so the restorer reads it without a lock.
    processor->setTrackLastImportPath (5, fileB.getFullPathName());
    juce::MemoryBlock restoreBlob;
    processor->getStateInformation (restoreBlob);

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        juce::AudioBuffer<float> block (2, 512);
        while (! stop.load())
        {
            // Held for the whole block, so the rate change in the restorer, which takes the same
            // lock, falls between two blocks.
            const juce::ScopedLock lock (processor->getCallbackLock());
            block.clear();
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);
        }
    });
    std::thread restorer ([&] {
        for (int i = 0; i < 3; ++i)
        {
            processor->setStateInformation (restoreBlob.getData(), (int) restoreBlob.getSize());
            {
                // A host holds its blocks back while it changes the rate.
                const juce::ScopedLock lock (processor->getCallbackLock());
                // The passes set 48000, 44100 and 48000, so the session ends at 48 kHz.
                processor->setRateAndBufferSizeDetails (i % 2 == 0 ? 48000.0 : 44100.0, 512);
            }
            processor->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        // Rounds 0 to 5 queue one import for the track of the same number, file A on even rounds
        // and B on odd ones. The other 34 rounds only edit and read, so that edits go on while the
        // jobs land.
        if (round < 6)
        {
            EXPECT_TRUE (processor->queueFileImport ((round % 2 == 0 ? fileA : fileB).getFullPathName(), round));
        }
        // Going round 0 to 8 also reaches tracks 6 to 8, for which no import is queued.
        auto saved = processor->copySavedChops (round % 9);
        saved.count = 1;
        saved.chops[0].startPercent = 5.0;
        // The end moves between 10 and 14 percent and stays above the start of 5. Track 0 gets 10
        // in round 0, 14 in round 9 and 13 in round 18, so the writes differ.
        saved.chops[0].endPercent = 10.0 + round % 5;
        processor->setSavedChops (round % 9, saved);
        juce::ignoreUnused (jobs().commits().getPeaksForRange (round % 9, 0.0f, 100.0f, 64));
        {
            // The channels the chop analysis reads, read here while jobs replace them.
            const auto channels = jobs().commits().getTrackChannels (round % 9);
            // Reading the first and last sample touches both ends of each channel, so memory
            // released while the view is held would be read here. A track without audio gives no
            // channels, and the index length - 1 is then not formed.
            float sum = 0.0f;
            for (const auto* channel : channels.data)
                sum += channel[0] + channel[channels.length - 1];
            juce::ignoreUnused (sum);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Joined first, so that no restore can ask for another import during the wait below. The
    // message loop stands still in this join, so the restorer has to finish without it.
    restorer.join();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (std::chrono::steady_clock::now() < end
           && (status().importActive.load() || jobs().isExclusiveJobBusy() || status().chopAnalysisRunning.load()
               || trackState (5).recordedLength.load() == 0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // The host has to be gone before settle(), whose steps call processBlock on this thread
    // without taking the callback lock.
    stop.store (true);
    host.join();
    ASSERT_TRUE (settle());

    for (int t = 0; t < 6; ++t)
    {
        SCOPED_TRACE (t);
        const auto& state = trackState (t);
        EXPECT_GT (state.recordedLength.load(), 0);
        // The rate changes under the imports, so no fixed length is expected; the buffer and its
        // recorded length must agree instead.
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), state.recordedLength.load());
        EXPECT_FALSE (state.resamplePending);
    }
    EXPECT_FALSE (status().importActive.load() || status().resampleActive.load() || status().reverseActive.load());
    EXPECT_EQ (status().importingTrack.load(), -1);
}
// A host that stops and starts its device while imports and reverses come in: the message
// thread's idle turns take over in each pause and hand the engine back when blocks start again.
TEST_F (JobFixture, IdleTurnsHandTheEngineBackAndForthWithAHostThatStopsAndStarts)
{
    // The same rate as the session, so the 22050 samples and the click at 4000 must come out
    // unshifted.
    constexpr double fileRate = 44100.0;
    const auto file = writeFixture (files, "pauses", FixtureFormat::wav, clickTrack (22050, 4000, fileRate), fileRate);

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        juce::AudioBuffer<float> block (2, 512);
        while (! stop.load())
        {
            // About 150 ms of blocks, then a pause long enough for idle turns.
            for (int i = 0; i < 14 && ! stop.load(); ++i)
            {
                {
                    // The inner scope gives the lock back before the sleep, so the host does not
                    // hold it between blocks or through the pause.
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    block.clear();
                    juce::MidiBuffer midi;
                    processor->processBlock (block, midi);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (11));
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
        }
    });

    // Thirty turns of 5 ms put about 150 ms between imports. Six of them span some 900 ms against
    // a host cycle of about 550 ms, so requests come in both while blocks run and while they
    // pause.
    for (int t = 0; t < 6; ++t)
    {
        EXPECT_TRUE (processor->queueFileImport (file.getFullPathName(), t));
        for (int i = 0; i < 30; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30 * timeScale);
    // Reads through atomics and the job query only, not the sample buffers, because the host may
    // be inside a block.
    const auto allLanded = [&] {
        for (int t = 0; t < 6; ++t)
            if (trackState (t).recordedLength.load() == 0)
                return false;
        return ! status().importActive.load() && ! jobs().isExclusiveJobBusy();
    };
    while (std::chrono::steady_clock::now() < end && ! allLanded())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    stop.store (true);
    host.join();

    // Asked again because the loop above also ends when its time runs out.
    EXPECT_TRUE (allLanded());
    for (int t = 0; t < 6; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (trackState (t).recordedLength.load(), 22050);
        EXPECT_EQ (peakIndex (trackState (t).recordedBuffer), 4000);
    }
}
} // namespace
