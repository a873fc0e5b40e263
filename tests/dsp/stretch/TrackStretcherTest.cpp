#include "plugin/dsp/stretch/TrackStretcher.h"
#include "support/AudioThreadGuard.h"
#include "tests/dsp/stretch/StretchEngineFeed.h"
#include "tests/dsp/stretch/StretchTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using stretch_test::EngineFeed;
using stretch_test::slice;

std::unique_ptr<TrackStretcher> makeStretcher (int channels, float sampleRate, float semitones, float rate, bool split,
                                               std::uint32_t seed = TrackStretcher::engineSeed)
{
    auto stretcher = std::make_unique<TrackStretcher> (seed);
    EXPECT_EQ (stretcher->configure (channels, sampleRate), StretchSetting::accepted);
    EXPECT_EQ (stretcher->setPitchAndRate (semitones, rate), StretchSetting::accepted);
    stretcher->setSplitComputation (split);
    stretcher->reset();
    return stretcher;
}

float rms (const juce::AudioBuffer<float>& buffer, int from, int length)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = from; i < from + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    return (float) std::sqrt (sum / (double) (buffer.getNumChannels() * length));
}

// Gives the tests a look at the stretch core's input history.
class HistoryProbe : public TrackStretcher
{
public:
    using TrackStretcher::TrackStretcher;
    float historySample (int channel, int index) const { return inputHistory.sample (channel, index); }
};

// A stretcher whose reset clears its buffers at once, as the reference for the one that leaves
// them until they are used.
class ClearingProbe : public TrackStretcher
{
public:
    using TrackStretcher::TrackStretcher;
    void resetAndClear() noexcept
    {
        reset();
        applyPendingClears();
    }
};
} // namespace

TEST (TrackStretcher, RateOneWithoutTransposeDelaysTheInputByItsLatency)
{
    for (bool split : { false, true })
        for (int channels : { 1, 2 })
        {
            auto stretcher = makeStretcher (channels, 44100.0f, 0.0f, 1.0f, split);
            const int latency = stretcher->getTotalLatency();
            EXPECT_EQ (latency, split ? 5292 + 1323 : 5292);
            EXPECT_EQ (stretcher->outputLatency(), split ? 2646 + 1323 : 2646);

            const auto source = stretch_test::music (channels, 44100, 44100.0);
            EngineFeed feed { source, { 512, 128, 1000 }, { 3 } };
            const auto out = feed.run (*stretcher, 44100);

            float worst = 0.0f;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float expected = i >= latency ? source.getSample (c, i - latency) : 0.0f;
                    worst = std::max (worst, std::abs (out.getSample (c, i) - expected));
                }
            EXPECT_LT (worst, 1e-4f) << (split ? "split" : "direct") << ", " << channels << " channels";
        }
}

// The split path computes the same frames as the direct path, spread over later calls, and adds
// them one interval later; whatever share of the steps the engine runs between blocks, the rest
// being forced inside process, its output is the direct output delayed by one interval. That
// holds from a reset and from a seek, whose first frame brings a lead-in frame along.
TEST (TrackStretcher, SplitPathEqualsTheDirectPathDelayedByOneInterval)
{
    const auto source = stretch_test::music (2, 200000, 44100.0);
    const auto other = stretch_test::music (2, 20000, 44100.0, 3);
    int forced = 0;
    // At 1/16 every block reads more input than a window and an interval.
    for (float rate : { 1.0f / 16.0f, 0.5f, 0.8f, 1.0f, 1.25f, 1.7f, 2.0f, 3.0f })
        for (float semitones : { 0.0f, 7.0f, -12.0f })
        {
            const int outputLength = std::min (60000, (int) (150000.0f * rate));
            auto direct = makeStretcher (2, 44100.0f, semitones, rate, false);
            auto split = makeStretcher (2, 44100.0f, semitones, rate, true);
            const int interval = split->getInterval();
            // The transposed runs start from a seek, the others from a reset.
            const bool seeked = semitones != 0.0f;
            if (seeked)
            {
                const auto preroll = slice (other, 0, direct->getLatencySamples());
                direct->seek (preroll);
                split->seek (preroll);
            }

            EngineFeed directFeed { source, { 512, 300, 1024, 77 } };
            EngineFeed splitFeed { source, { 512, 300, 1024, 77 }, { 0, 2, 5, 1, 20 } };
            const auto a = directFeed.run (*direct, outputLength);
            const auto b = splitFeed.run (*split, outputLength + interval);
            forced += split->takeStepCounters().forcedSteps;

            int difference = -1;
            EXPECT_TRUE (stretch_test::sameBits (b, interval, a, 0, outputLength, &difference))
                << "rate " << rate << ", " << semitones << " semitones" << (seeked ? ", seeked" : "")
                << ", first difference at " << difference;
            EXPECT_EQ (b.getMagnitude (0, interval), 0.0f);
            EXPECT_GT (a.getMagnitude (0, outputLength), 0.1f);
        }
    EXPECT_GT (forced, 0) << "some frames must have been finished inside process";
}

TEST (TrackStretcher, InputCountsCarryTheFractionalPosition)
{
    auto stretcher = makeStretcher (2, 44100.0f, 0.0f, 1.0f, true);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    stretcher->setPendingOutput (512);
    EXPECT_EQ (stretcher->outputSamplesForPending(), 512);
    stretcher->process (in, out);
    EXPECT_EQ (stretcher->getInputDrift(), 0.0);

    ASSERT_EQ (stretcher->setPitchAndRate (0.0f, 2.0f), StretchSetting::accepted);
    EXPECT_EQ (stretcher->outputSamplesForPending(), 256);

    stretcher->reset();
    for (int expected : { 1, 2, 1, 2 })
    {
        stretcher->setPendingOutput (3);
        ASSERT_EQ (stretcher->outputSamplesForPending(), expected);
        juce::AudioBuffer<float> few (2, expected), three (2, 3);
        few.clear();
        stretcher->process (few, three);
    }
}

TEST (TrackStretcher, FramesThatAreNotSteppedAreForcedInsideProcess)
{
    auto stretcher = makeStretcher (2, 44100.0f, 0.0f, 1.0f, true);
    const auto source = stretch_test::music (2, 20000, 44100.0);
    juce::AudioBuffer<float> out (2, 1000);

    stretcher->setPendingOutput (1000);
    stretcher->process (slice (source, 0, 1000), out);
    auto counters = stretcher->takeStepCounters();
    EXPECT_TRUE (counters.processed);
    EXPECT_EQ (counters.blocksStarted, 1);
    EXPECT_EQ (counters.forcedSteps, 0);
    ASSERT_TRUE (stretcher->hasActiveFrame());
    const int remaining = stretcher->remainingSteps();
    EXPECT_GE (remaining, 10);
    EXPECT_LE (remaining, 15);
    EXPECT_EQ (stretcher->frameDeadline(), 1323 - 1000);

    // Not stepped: the next block reaches the deadline and has to finish the frame itself.
    stretcher->process (slice (source, 1000, 1000), out);
    counters = stretcher->takeStepCounters();
    EXPECT_EQ (counters.forcedSteps, remaining);
    EXPECT_EQ (counters.blocksStarted, 1);
    EXPECT_FALSE (stretcher->takeStepCounters().processed);

    // Stepped in full between blocks: nothing is forced.
    while (stretcher->runPendingStep())
    {
    }
    stretcher->process (slice (source, 2000, 1000), out);
    EXPECT_EQ (stretcher->takeStepCounters().forcedSteps, 0);
}

TEST (TrackStretcher, PrimesOnceAfterAReset)
{
    for (bool split : { false, true })
    {
        auto stretcher = makeStretcher (2, 44100.0f, 0.0f, 1.0f, split);
        const auto preroll = stretch_test::music (2, stretcher->getLatencySamples(), 44100.0);
        stretcher->seek (preroll);
        EXPECT_TRUE (stretcher->primeOutput());
        EXPECT_FALSE (stretcher->primeOutput());
        EXPECT_FALSE (stretcher->hasActiveFrame());
    }
}

TEST (TrackStretcher, MonoPrerollFeedsEveryChannel)
{
    for (bool split : { false, true })
    {
        auto fromMono = makeStretcher (2, 44100.0f, 3.0f, 1.5f, split);
        auto fromStereo = makeStretcher (2, 44100.0f, 3.0f, 1.5f, split);
        const auto mono = stretch_test::music (1, fromMono->getLatencySamples(), 44100.0);
        juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
        stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
        stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
        fromMono->seek (mono);
        fromStereo->seek (stereo);

        // Silent input from here on: what comes out is the pre-roll's tail.
        juce::AudioBuffer<float> quiet (2, 20000);
        quiet.clear();
        EngineFeed monoFeed { quiet, { 512 } };
        EngineFeed stereoFeed { quiet, { 512 } };
        const auto a = monoFeed.run (*fromMono, 6000);
        const auto b = stereoFeed.run (*fromStereo, 6000);

        EXPECT_GT (a.getMagnitude (0, 0, 6000), 0.05f);
        EXPECT_TRUE (stretch_test::sameBits (a, 0, b, 0, 6000));
    }
}

// After sound, silence is still stretched for two windows so the tail rings out (the split path
// first drains what its output ring owes); from then on the input is copied through untouched,
// and the first block with energy leaves that mode at once.
TEST (TrackStretcher, LongSilenceIsCopiedThroughAfterTheTail)
{
    for (bool split : { false, true })
    {
        auto stretcher = makeStretcher (2, 44100.0f, 0.0f, 1.0f, split);
        const int windowSize = stretcher->getWindowSize();
        juce::AudioBuffer<float> source (2, 60000);
        const auto sound = stretch_test::music (2, 10000, 44100.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (c, i, i < 10000 ? sound.getSample (c, i) : (i < 50000 ? 1e-10f * (float) ((i % 7) - 3) : sound.getSample (c, i % 10000)));

        EngineFeed feed { source, { 500 } };
        const auto out = feed.run (*stretcher, 60000);

        // The tail of the sound rings out over the silence...
        EXPECT_GT (out.getMagnitude (0, 10000, windowSize), 0.05f);
        // ...and once two windows of silence have passed, the input comes through as it is.
        const int copiedFrom = 10000 + 2 * windowSize + (split ? stretcher->getInterval() : 0) + 500;
        EXPECT_TRUE (stretch_test::sameBits (out, copiedFrom, source, copiedFrom, 50000 - copiedFrom)) << (split ? "split" : "direct");
        // Sound again: stretched, not copied.
        EXPECT_FALSE (stretch_test::sameBits (out, 57000, source, 57000, 3000));
        EXPECT_GT (out.getMagnitude (0, 57000, 3000), 0.05f);
    }
}

// When speeding up, two windows of silent input pass long before the output has played the
// sound's tail. The tail must still ring out in full, and nothing of it may come back when sound
// returns: the run matches one whose gap is quiet but never silent, while its silence is copied
// through as it is.
TEST (TrackStretcher, SilenceAtHighSpeedNeitherCutsTheTailNorReplaysIt)
{
    const int soundLength = 44100;
    const auto sound = stretch_test::sine (1, soundLength, 440.0, 44100.0);

    for (float rate : { 0.25f, 0.0625f })
        for (bool split : { false, true })
        {
            // A gap of four windows of output, then a little sound again.
            const int gapLength = (int) (4.0f * 5292.0f / rate);
            const int outputLength = (int) ((float) (soundLength + gapLength) * rate) + 8000;
            const auto withGap = [&] (float gapLevel) {
                juce::AudioBuffer<float> source (1, soundLength + gapLength + (int) (10000.0f / rate));
                for (int i = 0; i < source.getNumSamples(); ++i)
                    source.setSample (0, i, i < soundLength ? sound.getSample (0, i)
                                          : i < soundLength + gapLength ? gapLevel * (float) ((i % 7) - 3) : 1e-3f);
                return source;
            };
            const auto silentGap = withGap (1e-10f);
            const auto quietGap = withGap (1e-6f);

            auto a = makeStretcher (1, 44100.0f, 0.0f, rate, split);
            auto b = makeStretcher (1, 44100.0f, 0.0f, rate, split);
            EngineFeed silentFeed { silentGap, { 512 } };
            EngineFeed quietFeed { quietGap, { 512 } };
            const auto silent = silentFeed.run (*a, outputLength);
            const auto quiet = quietFeed.run (*b, outputLength);

            float worst = 0.0f;
            for (int i = 0; i < outputLength; ++i)
                worst = std::max (worst, std::abs (silent.getSample (0, i) - quiet.getSample (0, i)));
            EXPECT_LT (worst, 0.01f) << "rate " << rate << (split ? ", split" : ", direct");

            // Late in the gap the silent input is copied through: only its own values appear.
            const int lateGap = (int) ((float) (soundLength + gapLength) * rate) - 1000;
            bool copied = true, anyNonZero = false;
            for (int i = lateGap; i < lateGap + 500; ++i)
            {
                const float v = silent.getSample (0, i);
                anyNonZero = anyNonZero || v != 0.0f;
                bool inputValue = false;
                for (int k = -3; k <= 3; ++k)
                    inputValue = inputValue || v == 1e-10f * (float) k;
                copied = copied && inputValue;
            }
            EXPECT_TRUE (copied && anyNonZero) << "rate " << rate << (split ? ", split" : ", direct");
        }
}

TEST (TrackStretcher, HistoryHoldsAWindowAndAnIntervalAfterALongBlock)
{
    for (bool split : { false, true })
    {
        HistoryProbe stretcher (TrackStretcher::engineSeed);
        ASSERT_EQ (stretcher.setPitchAndRate (0.0f, 1.0f / 16.0f), StretchSetting::accepted);
        stretcher.setSplitComputation (split);
        const auto source = stretch_test::music (2, 20000, 44100.0);
        juce::AudioBuffer<float> out (2, 1250);
        stretcher.process (source, out);

        const int reach = stretcher.getWindowSize() + stretcher.getInterval();
        for (int c = 0; c < 2; ++c)
            for (int k = 1; k <= reach; ++k)
                ASSERT_EQ (stretcher.historySample (c, -k), source.getSample (c, 20000 - k))
                    << (split ? "split" : "direct") << ", channel " << c << ", " << k;
    }
}

TEST (TrackStretcher, TwoSeedsAgreeUpToTheCleanStretchLimitAndDifferBeyondIt)
{
    const auto source = stretch_test::music (2, 60000, 44100.0);
    for (float rate : { 1.8f, 2.5f })
    {
        auto a = makeStretcher (2, 44100.0f, 0.0f, rate, false, 1u);
        auto b = makeStretcher (2, 44100.0f, 0.0f, rate, false, 2u);
        EngineFeed feedA { source, { 512 } };
        EngineFeed feedB { source, { 512 } };
        const auto outA = feedA.run (*a, 30000);
        const auto outB = feedB.run (*b, 30000);
        EXPECT_EQ (stretch_test::sameBits (outA, 0, outB, 0, 30000), rate <= 2.0f) << "rate " << rate;
    }
}

TEST (TrackStretcher, RefusesLayoutsAndRatesItCannotServe)
{
    TrackStretcher stretcher (TrackStretcher::engineSeed);
    EXPECT_EQ (stretcher.configure (17, 44100.0f), StretchSetting::unsupportedChannelCount);
    EXPECT_EQ (stretcher.configure (0, 44100.0f), StretchSetting::unsupportedChannelCount);
    EXPECT_EQ (stretcher.configure (2, 1000.0f), StretchSetting::unsupportedSampleRate);
    EXPECT_EQ (stretcher.configure (2, 1.0e7f), StretchSetting::unsupportedSampleRate);
    EXPECT_EQ (stretcher.setPitchAndRate (0.0f, 0.0f), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher.setPitchAndRate (0.0f, -1.0f), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher.setPitchAndRate (0.0f, 1.0f / 100.0f), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher.setPitchAndRate (0.0f, std::nanf ("")), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher.setPitchAndRate (std::nanf (""), 1.0f), StretchSetting::unsupportedPitch);
    EXPECT_EQ (stretcher.getChannels(), 2);
    EXPECT_EQ (stretcher.getSampleRate(), 44100.0f);
    EXPECT_EQ (stretcher.getRate(), 1.0f);
    EXPECT_EQ (stretcher.getPitchSemitones(), 0.0f);

    ASSERT_EQ (stretcher.configure (16, 44100.0f), StretchSetting::accepted);
    juce::AudioBuffer<float> sixteen (16, 256), out (16, 256);
    sixteen.clear();
    stretcher.process (sixteen, out);

    // A buffer with fewer channels than configured is answered with silence, never overrun.
    juce::AudioBuffer<float> two (2, 256), twoOut (2, 256);
    two.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (twoOut.getWritePointer (c), 1.0f, 256);
    stretcher.process (two, twoOut);
    EXPECT_EQ (twoOut.getMagnitude (0, 256), 0.0f);
}

TEST (TrackStretcher, AudioThreadCallsNeitherAllocateNorLock)
{
    for (bool split : { false, true })
    {
        auto stretcher = makeStretcher (2, 44100.0f, 7.0f, 2.5f, split);
        const auto source = stretch_test::music (2, 30000, 44100.0);
        const auto preroll = slice (source, 0, stretcher->getLatencySamples());
        juce::AudioBuffer<float> in (2, 4096), out (2, 512);
        in.makeCopyOf (slice (source, 0, 4096));

        korvo::test::AudioThreadGuard guard;
        stretcher->reset();
        stretcher->seek (preroll);
        stretcher->seedRandomDeterministically();
        stretcher->primeOutput();
        stretcher->restoreRandomState();
        for (int block = 0; block < 20; ++block)
        {
            stretcher->setPendingOutput (512);
            juce::AudioBuffer<float> view (in.getArrayOfWritePointers(), 2, stretcher->outputSamplesForPending());
            stretcher->process (view, out);
            for (int s = 0; s < 3; ++s)
                stretcher->runPendingStep();
        }
        stretcher->takeStepCounters();
        EXPECT_EQ (guard.allocations(), 0) << (split ? "split" : "direct");
        EXPECT_EQ (guard.locks(), 0) << (split ? "split" : "direct");
    }
}

// A track's new audio of the other channel count reshapes its stretcher on the audio thread: within
// the room the stretcher keeps, that allocates and locks nothing, and the reshaped stretcher runs
// as a new one made at the new count, bit for bit, whatever it ran before.
TEST (TrackStretcher, AChannelChangeWithinItsRoomTakesNoLockAndRunsAsANewStretcher)
{
    constexpr float sampleRate = 44100.0f;
    for (const auto& [from, to] : { std::pair { 2, 1 }, std::pair { 1, 2 } })
        for (bool split : { false, true })
        {
            const auto label = std::to_string (from) + " to " + std::to_string (to) + (split ? ", split" : ", direct");
            TrackStretcher reshaped (TrackStretcher::engineSeed, from, sampleRate);
            reshaped.reserveChannels (2);
            ASSERT_EQ (reshaped.setPitchAndRate (5.0f, 1.3f), StretchSetting::accepted);
            reshaped.setSplitComputation (split);
            EngineFeed before { stretch_test::music (from, 20000, sampleRate), { 512 }, { 2 } };
            before.run (reshaped, 8000);

            {
                korvo::test::AudioThreadGuard guard;
                ASSERT_EQ (reshaped.configure (to, sampleRate), StretchSetting::accepted);
                EXPECT_EQ (guard.allocations() + guard.deallocations(), 0) << label;
                EXPECT_EQ (guard.locks(), 0) << label;
            }
            ASSERT_EQ (reshaped.getChannels(), to);

            TrackStretcher fresh (TrackStretcher::engineSeed, to, sampleRate);
            ASSERT_EQ (fresh.setPitchAndRate (5.0f, 1.3f), StretchSetting::accepted);
            fresh.setSplitComputation (split);
            const auto source = stretch_test::music (to, 30000, sampleRate);
            EngineFeed reshapedFeed { source, { 512, 64, 1000 }, { 2 } };
            EngineFeed freshFeed { source, { 512, 64, 1000 }, { 2 } };
            const auto heard = reshapedFeed.run (reshaped, 20000);
            const auto expected = freshFeed.run (fresh, 20000);
            EXPECT_TRUE (stretch_test::sameBits (expected, 0, heard, 0, expected.getNumSamples())) << label;
        }
}

// A voice starts with a seek and a pre-roll of the output latency; at rate 1 and no transposition
// the next output sample is the start sample, and from there on the stretcher hands the source
// through, its first interval included. Where a window is not exactly four intervals, the frame
// two intervals before the start would still add a trace to the first sample.
TEST (TrackStretcher, AfterASeekAndItsPrerollTheSourceComesThroughFromTheStartSample)
{
    struct Case
    {
        float sampleRate;
        float tolerance;
    };
    for (bool split : { false, true })
        for (const auto& test : { Case { 44100.0f, 1e-5f }, Case { 48000.0f, 1e-5f }, Case { 22050.0f, 1e-3f } })
            for (bool steady : { true, false })
            {
                auto stretcher = makeStretcher (2, test.sampleRate, 0.0f, 1.0f, split);
                const auto source = steady ? stretch_test::sine (2, 80000, 440.0, test.sampleRate)
                                           : stretch_test::music (2, 80000, test.sampleRate);
                const int start = 30000;
                const int position = stretch_test::primeAt (*stretcher, source, start);
                EngineFeed feed { source, { 512, 128, 1000 }, { 3 }, position };
                const auto out = feed.run (*stretcher, 6 * stretcher->getInterval());

                float worst = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        worst = std::max (worst, std::abs (out.getSample (c, i) - source.getSample (c, start + i)));
                EXPECT_LT (worst, test.tolerance) << (split ? "split, " : "direct, ") << test.sampleRate << " Hz, "
                                                  << (steady ? "sine" : "music");
            }
}

// Stretched or transposed within the clean-stretch limit, a steady tone keeps its level: the
// first output after a seek is as loud as what follows. (Beyond the limit the randomised phase
// steps make the level itself wander.)
TEST (TrackStretcher, TheFirstOutputAfterASeekSoundsAtTheSteadyLevel)
{
    struct Case
    {
        float rate;
        float semitones;
    };
    const auto source = stretch_test::sine (2, 200000, 330.0, 44100.0);
    for (bool split : { false, true })
        for (const auto& test : { Case { 0.8f, 0.0f }, Case { 1.5f, 0.0f }, Case { 1.0f, 7.0f }, Case { 0.5f, -5.0f } })
        {
            auto stretcher = makeStretcher (2, 44100.0f, test.semitones, test.rate, split);
            const int interval = stretcher->getInterval();
            const int position = stretch_test::primeAt (*stretcher, source, 40000);
            EngineFeed feed { source, { 512 }, { 3 }, position };
            const auto out = feed.run (*stretcher, 10 * interval);

            EXPECT_NEAR (rms (out, 0, interval / 4) / rms (out, 3 * interval, 6 * interval), 1.0f, 0.03f)
                << (split ? "split" : "direct") << ", rate " << test.rate << ", " << test.semitones << " semitones";
        }
}

// A reset zeroes its buffers when they are next used; whatever follows it (a seek with its
// pre-roll, plain input, a capture, a restore whole or spread), and wherever the stretcher stopped
// before it (inside a frame's steps or between frames, after any amount of output), the output and
// the state are those of a stretcher cleared at once by the same reset.
TEST (TrackStretcher, AResetGivesWhatClearingAtOnceGives)
{
    enum class After
    {
        seek,
        seekAndPreroll,
        input,
        capture,
        restore,
        spreadRestore
    };
    const auto source = stretch_test::music (2, 160000, 48000.0);
    for (bool split : { false, true })
    {
        auto donor = makeStretcher (2, 48000.0f, 7.0f, 0.8f, split);
        const int donorPosition = stretch_test::primeAt (*donor, source, 70000);
        EngineFeed { source, { 512 }, { 3 }, donorPosition }.run (*donor, 3000);
        stretch_test::finishPendingSteps (*donor);
        StretchSnapshot donated;
        donor->reserveSnapshot (donated);
        ASSERT_TRUE (donor->captureState (donated));

        for (int ranBefore : { 0, 700, 5000, 31337 })
            for (auto after :
                 { After::seek, After::seekAndPreroll, After::input, After::capture, After::restore, After::spreadRestore })
            {
                const auto label = std::string (split ? "split" : "direct") + ", " + std::to_string (ranBefore)
                                 + " samples before, case " + std::to_string ((int) after);
                ClearingProbe lazy (TrackStretcher::engineSeed), eager (TrackStretcher::engineSeed);
                for (auto* stretcher : { &lazy, &eager })
                {
                    stretcher->configure (2, 48000.0f);
                    stretcher->setPitchAndRate (7.0f, 0.8f);
                    stretcher->setSplitComputation (split);
                    stretcher->reset();
                    if (ranBefore > 0)
                    {
                        const int position = stretch_test::primeAt (*stretcher, source, 9000);
                        EngineFeed { source, { 64, 512, 333 }, { 1, 0, 2 }, position }.run (*stretcher, ranBefore);
                    }
                }
                lazy.reset();
                eager.resetAndClear();

                int position = 20000;
                for (auto* stretcher : { &lazy, &eager })
                    switch (after)
                    {
                        case After::seek:
                            stretcher->seek (slice (source, 50000, stretcher->getLatencySamples()));
                            break;
                        case After::seekAndPreroll:
                            position = stretch_test::primeAt (*stretcher, source, 50000);
                            break;
                        case After::restore:
                            ASSERT_TRUE (stretcher->restoreState (donated));
                            position = donorPosition;
                            break;
                        case After::spreadRestore:
                            ASSERT_TRUE (stretcher->beginSpreadRestore (donated));
                            position = donorPosition;
                            break;
                        case After::capture:
                        case After::input:
                            break;
                    }

                if (after != After::capture && after != After::seek)
                {
                    const auto lazyOut = EngineFeed { source, { 64, 512 }, { 2 }, position }.run (lazy, 12000);
                    const auto eagerOut = EngineFeed { source, { 64, 512 }, { 2 }, position }.run (eager, 12000);
                    int first = -1;
                    EXPECT_TRUE (stretch_test::sameBits (lazyOut, 0, eagerOut, 0, lazyOut.getNumSamples(), &first))
                        << label << ": first differs at " << first;
                    stretch_test::finishPendingSteps (lazy);
                    stretch_test::finishPendingSteps (eager);
                }
                StretchSnapshot lazyState, eagerState;
                lazy.reserveSnapshot (lazyState);
                eager.reserveSnapshot (eagerState);
                ASSERT_TRUE (lazy.captureState (lazyState)) << label;
                ASSERT_TRUE (eager.captureState (eagerState)) << label;
                EXPECT_TRUE (lazy.stateEquals (eagerState)) << label;
                EXPECT_TRUE (eager.stateEquals (lazyState)) << label;
                EXPECT_TRUE (std::equal (lazyState.snapInputRing.begin(), lazyState.snapInputRing.end(),
                                         eagerState.snapInputRing.begin()))
                    << label;
            }
    }
}

// A stretcher made at its layout runs as one made at the default and configured to it, bit for
// bit, and so does every later one of the layout (which copies the window and transform plan the
// first one worked out): at rates no other test uses, so the first of each works its plan out.
TEST (TrackStretcher, MadeAtItsLayoutItRunsAsOneConfiguredToItBitForBit)
{
    struct Layout
    {
        int channels;
        float sampleRate;
    };
    for (const auto layout : { Layout { 2, 47000.0f }, Layout { 1, 91000.0f }, Layout { 2, 44100.0f } })
        for (bool split : { false, true })
        {
            const auto sampleRate = (int) layout.sampleRate;
            const auto source = stretch_test::music (layout.channels, sampleRate, layout.sampleRate);
            std::vector<juce::AudioBuffer<float>> outputs;
            for (int made = 0; made < 3; ++made)
            {
                auto stretcher = made == 0 ? std::make_unique<TrackStretcher> (TrackStretcher::engineSeed)
                                           : std::make_unique<TrackStretcher> (TrackStretcher::engineSeed, layout.channels,
                                                                               layout.sampleRate);
                if (made == 0)
                {
                    ASSERT_EQ (stretcher->configure (layout.channels, layout.sampleRate), StretchSetting::accepted);
                }
                ASSERT_EQ (stretcher->setPitchAndRate (5.0f, 1.3f), StretchSetting::accepted);
                stretcher->setSplitComputation (split);
                EngineFeed feed { source, { 512, 64, 1000 }, { 2 } };
                outputs.push_back (feed.run (*stretcher, sampleRate / 2));
            }
            for (int made = 1; made < 3; ++made)
                EXPECT_TRUE (stretch_test::sameBits (outputs[0], 0, outputs[(size_t) made], 0, outputs[0].getNumSamples()))
                    << layout.channels << " channels at " << layout.sampleRate << ", stretcher " << made
                    << (split ? ", split" : ", direct");
        }
    // A layout the stretcher refuses leaves the default.
    TrackStretcher refused (TrackStretcher::engineSeed, 2, 1.0f);
    TrackStretcher fresh (TrackStretcher::engineSeed);
    EXPECT_EQ (refused.getTotalLatency(), fresh.getTotalLatency());
}
