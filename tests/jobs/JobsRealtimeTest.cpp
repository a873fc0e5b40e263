/*
 * Counts what processBlock does on the audio thread while imports, a cancel, a resample, a reverse
 * and chop triggers overlap. One thread plays both host and message thread: the guard surrounds
 * only the block, and the message loop turns after the guard is gone, so work done there is not
 * counted. The sums are checked after the loop, and settle() lets the remaining jobs finish before
 * the tracks are compared.
 */
#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"
#include "support/AudioThreadGuard.h"

using namespace korvo::test;

namespace
{
// A session that imports, cancels an import, resamples after a rate change, reverses, analyses
// and plays chops all at once: the audio thread's blocks allocate, free, lock, open, join and
// sleep nothing (only the block that follows the host's rate change may rebuild its processing).
TEST_F (JobFixture, BlocksStayRealtimeSafeWhileEveryKindOfJobRuns)
{
    constexpr double fileRate = 48000.0;
    const auto shortFile = writeFixture (files, "short", FixtureFormat::wav, clickTrack (48000, 12000, fileRate), fileRate);
    const auto longFile = writeFixture (files, "long", FixtureFormat::flac, clickTrack (48000 * 20, 48000, fileRate), fileRate);
    // Track 0 needs audio before the loop, so that there is something to trigger, reverse and
    // resample.
    ASSERT_TRUE (importAndWait (shortFile, 0));
    status().fastResampleOnImport.store (false);

    std::int64_t allocations = 0, frees = 0, locks = 0, opens = 0, joins = 0, sleeps = 0;
    int rateChangeBlock = -1;
    // Taken after track 0 has landed, so the loop's two further completions stand for tracks 2 and
    // 3; track 1 is cancelled.
    const auto startImports = status().importCompletions.load();

    ASSERT_TRUE (processor->queueFileImport (longFile.getFullPathName(), 1));
    ASSERT_TRUE (processor->queueFileImport (longFile.getFullPathName(), 2));
    ASSERT_TRUE (processor->queueFileImport (shortFile.getFullPathName(), 3));

    for (int block = 0; block < 4000; ++block)
    {
        // Steps through chops 0 to 3, one every 20 blocks: block 40 asks for chop 2 and block 80
        // for chop 0 again.
        if (block % 20 == 0)
            juce::ignoreUnused (engine->queueTriggerChop (0, block / 20 % 4));
        if (block == 30)
            processor->trackIsReversed (0).store (true);
        // Waits for more than 20 percent so that the cancel meets a job in mid-work, and checks
        // the track so that it is not raised for track 2 or 3.
        if (status().importingTrack.load() == 1 && status().importPercent.load() > 20)
            status().importCancelRequested.store (true);
        if (block == 200)
        {
            // Only the stored rate changes and prepareToPlay is not called, so block 200 meets the
            // new rate by itself. Its counts are left out below, as are those of block 0.
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            rateChangeBlock = block;
        }

        output.clear();
        juce::MidiBuffer midi;
        {
            AudioThreadGuard guard;
            processor->processBlock (output, midi);
            if (block != rateChangeBlock && block > 0)
            {
                allocations += guard.allocations();
                frees += guard.deallocations();
                locks += guard.locks();
                opens += guard.fileOpens();
                joins += guard.threadJoins();
                sleeps += guard.sleeps();
            }
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // Going past block 400 leaves 200 blocks after the rate change before the loop may end.
        if (block > 400 && status().importCompletions.load() >= startImports + 2 && ! jobs().isExclusiveJobBusy()
            && ! status().chopAnalysisRunning.load())
            break;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (locks, 0);
    // Without this check the zeros would prove nothing where the guard cannot count such calls.
    if (AudioThreadGuard::blockingCallsCounted())
    {
        EXPECT_EQ (opens, 0) << "no file is opened on the audio thread";
        EXPECT_EQ (joins + sleeps, 0) << "no worker is stopped or waited for on the audio thread";
    }

    ASSERT_TRUE (settle());
    EXPECT_EQ (trackState (1).recordedLength.load(), 0) << "the cancelled import left its track as it was";
    // The files are at 48 kHz, so the length is the same whether the import landed before the rate
    // change and was resampled, or after it.
    EXPECT_EQ (trackState (2).recordedLength.load(), 20 * 48000);
    EXPECT_EQ (trackState (3).recordedLength.load(), 48000);
    EXPECT_EQ (trackState (0).recordedLength.load(), 48000) << "resampled to the new rate";
    EXPECT_TRUE (jobs().audioReversed[0].load());
    EXPECT_TRUE (processor->copyChopPoints (2).analysisValid);
    EXPECT_FALSE (status().importActive.load() || status().resampleActive.load() || status().reverseActive.load());
}
} // namespace
