#include "jobs/JobFixture.h"
#include "support/InjectedAllocationFailure.h"

using namespace korvo::test;

namespace
{
// Every buffer of the test audio is several megabytes; nothing else the jobs allocate is.
constexpr std::size_t largeBytes = 4u << 20;
constexpr int fileSeconds = 15;

class JobsOutOfMemoryTest : public JobFixture
{
protected:
    juce::File writeFile (const juce::String& name, double rate)
    {
        return files.writeWav (name, clickTrack ((int) (fileSeconds * rate), (int) rate, rate), rate);
    }

    // Nothing runs or waits any more, and no worker is left alive.
    void expectEveryJobIdle()
    {
        EXPECT_FALSE (status().importActive.load());
        EXPECT_EQ (status().importingTrack.load(), -1);
        EXPECT_FALSE (status().resampleActive.load());
        EXPECT_FALSE (status().resamplePending.load());
        EXPECT_FALSE (status().reverseActive.load());
        EXPECT_FALSE (jobs().isExclusiveJobBusy());
        EXPECT_TRUE (runUntil ([this] { return ! jobs().isWorkerAlive(); }));
    }
};

// Running out of memory at any step of an import, a resample or a reverse ends that job with a
// message, clears its flags, leaves the track as it was, and the next job runs.
TEST_F (JobsOutOfMemoryTest, AnAllocationFailureAtAnyStepEndsTheJobWithAMessageAndTheNextJobRuns)
{
    if (! InjectedAllocationFailure::supported())
        GTEST_SKIP() << "the sanitizers own the C allocator";

    enum class Step
    {
        import,
        rateChange,
        reverse
    };
    struct Case
    {
        const char* what;
        Step step;
        double fileRate;
        int allowed; // large allocations that succeed before memory runs out
        const char* message;
    };
    const Case cases[] = {
        { "import, decoding", Step::import, 48000.0, 0, "\"song.wav\" is too large for the memory available." },
        { "import, converting to the session rate", Step::import, 48000.0, 1, "\"song.wav\" is too large for the memory available." },
        { "import, copying at the session rate", Step::import, 44100.0, 1, "\"song.wav\" is too large for the memory available." },
        { "resample after a rate change", Step::rateChange, 48000.0, 0, "The audio of track 1 is too large for the memory available." },
        { "reverse", Step::reverse, 48000.0, 0, "The audio of track 1 is too large for the memory available." },
    };

    // The reverse switch acts on the active track.
    constexpr int track = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        prepare (44100.0);
        processor->trackIsReversed (track).store (false);
        ASSERT_TRUE (importAndWait (writeFile ("before.wav", 44100.0), track));
        ASSERT_TRUE (settle());
        const auto generation = trackState (track).audioGeneration.load();
        const auto failures = jobs().getFailureCount();
        const auto song = writeFile ("song.wav", c.fileRate);

        {
            InjectedAllocationFailure outOfMemory (largeBytes, c.allowed);
            switch (c.step)
            {
                case Step::import:
                    EXPECT_FALSE (importAndWait (song, track));
                    break;
                case Step::rateChange:
                    prepare (48000.0);
                    break;
                case Step::reverse:
                    processor->trackIsReversed (track).store (true);
                    break;
            }
            EXPECT_TRUE (runUntil ([&] { return jobs().getFailureCount() != failures; }));
            EXPECT_TRUE (settle());
            EXPECT_GT (outOfMemory.refusals(), 0);
        }

        EXPECT_EQ (jobs().getFailureCount(), failures + 1);
        EXPECT_EQ (jobs().getLastFailure(), c.message);
        expectEveryJobIdle();
        if (c.step == Step::import)
        {
            EXPECT_EQ (trackState (track).audioGeneration.load(), generation) << "the track keeps its audio";
        }
        if (c.step == Step::reverse)
        {
            EXPECT_FALSE (jobs().audioReversed[(size_t) track].load());
        }

        // Not wedged: with memory back, the next import lands.
        processor->trackIsReversed (track).store (false);
        EXPECT_TRUE (importAndWait (song, track));
        EXPECT_EQ (trackState (track).recordedLength.load(), (int) (fileSeconds * engine->sampleRate.load()));
    }
}
} // namespace
