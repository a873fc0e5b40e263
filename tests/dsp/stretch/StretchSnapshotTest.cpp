/*
 * Checks that a stretcher's state can be stored in a snapshot and taken over by another stretcher,
 * which then plays on bit for bit as the first would have. A typical test primes a stretcher at a
 * source position, reserves storage, captures, and hands the snapshot to an adopter, either at
 * once or spread over the following output. Capture needs reserved storage and a stretcher with no
 * frame or restore under way, so pending steps are finished first. Guards around the state calls
 * check that they do not allocate, and for restores that they take no locks. Both stretchers must
 * be fed from the same input position with the same settings.
 */
#include "plugin/dsp/stretch/StretchSnapshot.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "support/AudioThreadGuard.h"
#include "tests/dsp/stretch/StretchEngineFeed.h"
#include "tests/dsp/stretch/StretchTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using stretch_test::EngineFeed;
using stretch_test::finishPendingSteps;
using stretch_test::primeAt;
using stretch_test::slice;

// The order of the fields matters, as the tests fill them by position: semitones, rate, split.
struct Settings
{
    float semitones = 0.0f;
    float rate = 1.0f;
    bool split = true;
};

// Leaves the channel layout at its default, which the tests expect to be stereo. Stretchers made
// without a seed argument share engineSeed and so draw the same random numbers.
std::unique_ptr<TrackStretcher> makeStretcher (const Settings& s, std::uint32_t seed = TrackStretcher::engineSeed)
{
    auto stretcher = std::make_unique<TrackStretcher> (seed);
    EXPECT_EQ (stretcher->setPitchAndRate (s.semitones, s.rate), StretchSetting::accepted);
    stretcher->setSplitComputation (s.split);
    stretcher->reset();
    return stretcher;
}

// Playback after the start: blocks of varying size with a varying number of steps in between.
juce::AudioBuffer<float> play (TrackStretcher& stretcher, const juce::AudioBuffer<float>& source, int position, int blocks)
{
    // Five block sizes against six step counts repeat as a pair only after 30 blocks, so frames
    // are cut at many different points. The sizes add up to 2222 samples, so 40 blocks play 17776.
    const std::vector<int> sizes { 256, 512, 97, 1024, 333 };
    int outputSamples = 0;
    for (int b = 0; b < blocks; ++b)
        outputSamples += sizes[(size_t) b % sizes.size()];
    // The step counts are upper limits, since the feed stops as soon as no step is pending. Zero
    // leaves the work to the next process call.
    EngineFeed feed { source, sizes, { 1, 4, 0, 9, 2, 30 }, position };
    return feed.run (stretcher, outputSamples);
}

// Allocates here, ahead of the capture, so that captureState itself can run without allocating.
StretchSnapshot reservedFor (const TrackStretcher& stretcher)
{
    StretchSnapshot snapshot;
    stretcher.reserveSnapshot (snapshot);
    return snapshot;
}
} // namespace

TEST (StretchSnapshot, CaptureNeedsReservedStorageAndAnIdleStretcher)
{
    const auto source = stretch_test::music (2, 60000, 44100.0);
    auto stretcher = makeStretcher ({ 0.0f, 1.25f, true });
    const int position = primeAt (*stretcher, source, 10000);

    // No storage was reserved, so the capture must fail and leave the snapshot as it was, not fill
    // it in part.
    StretchSnapshot tooSmall;
    EXPECT_FALSE (stretcher->captureState (tooSmall));
    EXPECT_EQ (tooSmall.snapChannels, 0);
    EXPECT_TRUE (tooSmall.snapOutputRing.empty());

    // A frame started and not yet stepped to its end.
    juce::AudioBuffer<float> out (2, 2048);
    // The wanted output is announced first, because outputSamplesForPending derives from it how
    // many input samples the following process call has to receive.
    stretcher->setPendingOutput (2048);
    stretcher->process (slice (source, position, stretcher->outputSamplesForPending()), out);
    ASSERT_TRUE (stretcher->hasActiveFrame());
    // Storage is in order this time, so the refusal below can only come from the active frame.
    // Reserving also has to happen before the guard starts counting allocations.
    auto snapshot = reservedFor (*stretcher);
    EXPECT_FALSE (stretcher->captureState (snapshot));
    EXPECT_EQ (snapshot.snapChannels, 0);

    finishPendingSteps (*stretcher);
    korvo::test::AudioThreadGuard guard;
    EXPECT_TRUE (stretcher->captureState (snapshot));
    EXPECT_TRUE (stretcher->stateEquals (snapshot));
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (snapshot.snapChannels, 2);
}

TEST (StretchSnapshot, LiveAndPrimedPrerollsFromDifferentSeedsLeaveEqualStates)
{
    const auto source = stretch_test::music (2, 60000, 44100.0);
    const Settings settings { 7.0f, 2.5f, true }; // beyond the clean-stretch limit: the pre-roll draws
    // The seeds differ on purpose. primeAt switches to a fixed seed for the pre-roll and restores
    // the random state afterwards, so the audio state must not depend on the seed given here.
    auto primed = makeStretcher (settings, 11u);
    auto live = makeStretcher (settings, 12u);
    primeAt (*primed, source, 20000);
    auto snapshot = reservedFor (*primed);
    ASSERT_TRUE (primed->captureState (snapshot));

    primeAt (*live, source, 20000);
    EXPECT_TRUE (live->stateEquals (snapshot));

    // A start one sample later must already count as another state; otherwise a snapshot could be
    // adopted at the wrong position.
    primeAt (*live, source, 20001);
    EXPECT_FALSE (live->stateEquals (snapshot));
}

// A stretcher that adopts a snapshot continues exactly as the one it was taken from, whether it
// copies the state at once or spreads the copy over the output before the next frame.
TEST (StretchSnapshot, RestoreThenContinueEqualsTheUninterruptedRun)
{
    const auto source = stretch_test::music (2, 120000, 44100.0);
    const auto other = stretch_test::music (2, 60000, 44100.0, 99);
    enum class Restore
    {
        immediate,
        spread
    };
    struct Case
    {
        Settings settings;
        Restore restore;
    };
    // Combines rates below, at and above one with and without transposition. Immediate restores
    // run with split computation on and off, the spread ones with it on.
    const Case cases[] = {
        { { 0.0f, 0.8f, true }, Restore::immediate },  { { 7.0f, 2.5f, true }, Restore::immediate },
        { { 0.0f, 1.25f, false }, Restore::immediate }, { { -12.0f, 2.5f, false }, Restore::immediate },
        { { 0.0f, 0.8f, true }, Restore::spread },     { { 7.0f, 2.5f, true }, Restore::spread },
        { { -5.0f, 1.0f, true }, Restore::spread },
    };

    for (const auto& c : cases)
    {
        auto original = makeStretcher (c.settings);
        const int position = primeAt (*original, source, 30000);
        auto snapshot = reservedFor (*original);
        // Captured before the original plays on, since playing changes its state; the expected
        // output starts exactly at the snapshot.
        ASSERT_TRUE (original->captureState (snapshot));
        const auto expected = play (*original, source, position, 40);

        // The adopting stretcher has played other audio before, so nothing it still holds is
        // allowed to leak into the continuation; its random state is back where it started.
        auto adopter = makeStretcher (c.settings);
        // Brackets the other audio so that its random draws are undone. The original did the same
        // in primeAt, so both stretchers draw the same numbers from the snapshot on, which the
        // cases at rate 2.5 depend on.
        adopter->seedRandomDeterministically();
        play (*adopter, other, 0, 30);
        adopter->restoreRandomState();
        finishPendingSteps (*adopter);

        {
            // The guard covers the restore alone, as play allocates its buffers.
            korvo::test::AudioThreadGuard guard;
            if (c.restore == Restore::immediate)
            {
                ASSERT_TRUE (adopter->restoreState (snapshot));
                EXPECT_TRUE (adopter->stateEquals (snapshot));
            }
            else
            {
                // Equality is not checked here, because the state is incomplete until the copy
                // ends during the playback below.
                ASSERT_TRUE (adopter->beginSpreadRestore (snapshot));
            }
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
        }
        const auto continued = play (*adopter, source, position, 40);

        int difference = -1;
        EXPECT_TRUE (stretch_test::sameBits (continued, 0, expected, 0, expected.getNumSamples(), &difference))
            << "rate " << c.settings.rate << ", " << c.settings.semitones << " semitones, "
            << (c.settings.split ? "split" : "direct") << (c.restore == Restore::spread ? ", spread" : ", immediate")
            << ", first difference at " << difference;
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.1f);
    }
}

TEST (StretchSnapshot, SpreadRestoreIsNeitherCapturedNorEqualUntilComplete)
{
    const auto source = stretch_test::music (2, 60000, 44100.0);
    auto original = makeStretcher ({ 0.0f, 1.0f, true });
    int position = primeAt (*original, source, 10000);
    auto snapshot = reservedFor (*original);
    ASSERT_TRUE (original->captureState (snapshot));

    auto adopter = makeStretcher ({ 0.0f, 1.0f, true });
    ASSERT_TRUE (adopter->beginSpreadRestore (snapshot));
    ASSERT_TRUE (adopter->isRestorePending());
    // Reserved in full, so the failed capture is due to the pending restore and not to missing
    // storage.
    auto other = reservedFor (*adopter);
    EXPECT_FALSE (adopter->captureState (other));
    EXPECT_FALSE (adopter->stateEquals (snapshot));

    // A few samples copy only their share; the rest follows once the span is used up.
    juce::AudioBuffer<float> out (2, 16);
    adopter->setPendingOutput (16);
    // The input is sliced outside the guarded block, because building a buffer allocates.
    const auto in = slice (source, position, adopter->outputSamplesForPending());
    {
        korvo::test::AudioThreadGuard guard;
        adopter->process (in, out);
        EXPECT_TRUE (adopter->isRestorePending());
        // Copies the rest at once instead of waiting for more output, and must do so without
        // allocating or locking.
        adopter->completeSpreadRestore();
        EXPECT_FALSE (adopter->isRestorePending());
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }

    // Bring the original to one valid sample ahead, so the next spread spans a single sample.
    original->setPendingOutput (snapshot.snapValidUntilPlusOne - 1);
    juce::AudioBuffer<float> most (2, snapshot.snapValidUntilPlusOne - 1);
    original->process (slice (source, position, original->outputSamplesForPending()), most);
    // The process call may have started a frame, and a capture is refused while one is active.
    finishPendingSteps (*original);
    ASSERT_TRUE (original->captureState (snapshot));
    ASSERT_EQ (snapshot.snapValidUntilPlusOne, 1);

    ASSERT_TRUE (adopter->beginSpreadRestore (snapshot));
    juce::AudioBuffer<float> block (2, 512);
    adopter->setPendingOutput (512);
    // The block of 512 samples reaches far past the one-sample span, so process has to finish the
    // copy within this single call.
    adopter->process (slice (source, position, adopter->outputSamplesForPending()), block);
    EXPECT_FALSE (adopter->isRestorePending());
}

TEST (StretchSnapshot, RestoresRefuseAnotherLayout)
{
    const auto source = stretch_test::music (2, 30000, 44100.0);
    auto stereo = makeStretcher ({ 0.0f, 1.0f, true });
    primeAt (*stereo, source, 10000);
    auto snapshot = reservedFor (*stereo);
    ASSERT_TRUE (stereo->captureState (snapshot));

    TrackStretcher mono (TrackStretcher::engineSeed);
    // The snapshot was taken in stereo, so a mono stretcher has nowhere to put its second channel.
    ASSERT_EQ (mono.configure (1, 44100.0f), StretchSetting::accepted);
    EXPECT_FALSE (mono.restoreState (snapshot));
    EXPECT_FALSE (mono.beginSpreadRestore (snapshot));
    EXPECT_FALSE (mono.stateEquals (snapshot));
    // A refused start must not leave a restore pending, or later captures would be refused as
    // well.
    EXPECT_FALSE (mono.isRestorePending());
}

// A restore dropped half way leaves a mix of two states; nothing of it may sound or be stored.
TEST (StretchSnapshot, AnAbandonedRestoreIsClearedBeforeTheStretcherRunsOrIsCaptured)
{
    const auto source = stretch_test::music (2, 80000, 44100.0);
    const Settings settings { 3.0f, 1.25f, true };
    auto original = makeStretcher (settings);
    const int position = primeAt (*original, source, 30000);
    auto snapshot = reservedFor (*original);
    ASSERT_TRUE (original->captureState (snapshot));

    auto adopter = makeStretcher (settings);
    ASSERT_TRUE (adopter->beginSpreadRestore (snapshot));
    juce::AudioBuffer<float> first (2, 64);
    // Sixty-four samples start the copy but do not use up its span, which the check after process
    // confirms.
    adopter->setPendingOutput (64);
    adopter->process (slice (source, position, adopter->outputSamplesForPending()), first);
    ASSERT_TRUE (adopter->isRestorePending());
    {
        korvo::test::AudioThreadGuard guard;
        adopter->abandonSpreadRestore();
        EXPECT_EQ (guard.allocations(), 0);
    }
    EXPECT_FALSE (adopter->isRestorePending());
    // Two separate conditions: no restore is pending any more, yet the state is still a mix. The
    // second one is what keeps capture and comparison refused.
    EXPECT_TRUE (adopter->isHalfLoaded());
    auto other = reservedFor (*adopter);
    EXPECT_FALSE (adopter->captureState (other));
    EXPECT_FALSE (adopter->stateEquals (snapshot));

    // Run without a seek, it plays as a stretcher that was only reset.
    auto fresh = makeStretcher (settings);
    const auto expected = play (*fresh, source, 5000, 40);
    // Both stretchers start at 5000 without a seek, so they match only if the first run clears
    // what the abandoned copy left behind.
    const auto played = play (*adopter, source, 5000, 40);
    int difference = -1;
    EXPECT_TRUE (stretch_test::sameBits (played, 0, expected, 0, expected.getNumSamples(), &difference))
        << "first difference at " << difference;
    // Running ends the half-loaded condition, as the mix has been cleared by then.
    EXPECT_FALSE (adopter->isHalfLoaded());
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.1f);
}
