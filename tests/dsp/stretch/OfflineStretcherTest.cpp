/*
 * Drives the offline stretcher block by block and checks output lengths, latency, pitch, event
 * timing and refused settings. A stretcher is configured first, then each input block yields as
 * many output samples as the rate has earned so far, so the rate is output samples per input
 * sample. The signal tests go through render, which joins the block outputs and can push the
 * delayed end out with zeros. Because a stretcher keeps history and a fractional position between
 * blocks, a fresh one is made for each case.
 */
#include "plugin/dsp/stretch/OfflineStretcher.h"
#include "tests/dsp/stretch/StretchTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using stretch_test::append;
using stretch_test::slice;

// Feeds the source in blocks of the given sizes (cycled), then the flush of zeros, as the offline
// renders do.
juce::AudioBuffer<float> render (OfflineStretcher& stretcher, const juce::AudioBuffer<float>& source,
                                 const std::vector<int>& blockSizes, bool flush = true)
{
    juce::AudioBuffer<float> result (source.getNumChannels(), 0);
    juce::AudioBuffer<float> out;
    size_t next = 0;
    for (int position = 0; position < source.getNumSamples();)
    {
        // Clips the last block to what is left, so a size larger than the source means one block:
        // 44100 samples in blocks of 1000 give 44 full blocks and one of 100.
        const int n = std::min (blockSizes[next++ % blockSizes.size()], source.getNumSamples() - position);
        EXPECT_TRUE (stretcher.processBlock (slice (source, position, n), out));
        append (result, out);
        position += n;
    }
    if (flush)
    {
        // The tail counts input samples, so it has to grow when the rate is below one: at 0.5 the
        // stretcher needs 7938 zeros to emit the 3969 output samples they stand for.
        const int tail = stretchedLatencySamples (stretcher.inputLatency(), stretcher.outputLatency(), stretcher.getRate());
        juce::AudioBuffer<float> zeros (source.getNumChannels(), tail);
        zeros.clear();
        EXPECT_TRUE (stretcher.processBlock (zeros, out));
        append (result, out);
    }
    return result;
}

std::unique_ptr<OfflineStretcher> makeStretcher (int channels, float sampleRate, float semitones, float rate)
{
    // Returns a value, so the check inside has to be an EXPECT: the ASSERT macros of GoogleTest
    // return from the function and compile only where it returns void.
    auto stretcher = createOfflineStretcher();
    EXPECT_EQ (stretcher->configure (channels, sampleRate, semitones, rate), StretchSetting::accepted);
    return stretcher;
}

// First sample where the envelope (peak over 64 samples) rises above the threshold, from start on.
int onsetAfter (const juce::AudioBuffer<float>& buffer, int start, float threshold)
{
    // The index returned is the start of the 64-sample window, not the crossing itself. With steps
    // of 16, a crossing well past the start is reported 48 to 63 samples early; the bias nearly
    // cancels when two onsets are subtracted. Only channel 0 is read, and -1 means that no window
    // rose above the threshold.
    for (int i = std::max (0, start); i + 64 <= buffer.getNumSamples(); i += 16)
        if (buffer.getMagnitude (0, i, 64) > threshold)
            return i;
    return -1;
}
} // namespace

TEST (OfflineStretcher, OutputLengthsAddUpExactlyForEveryRatio)
{
    const int inputLength = 9000;
    // For 9000 input samples the patterns give one block of 9000, then 17 blocks of 512 and one of
    // 296, then an uneven mix whose 3-sample blocks may earn no output at all at low rates.
    const std::vector<std::vector<int>> blockPatterns = { { 441000 }, { 512 }, { 3, 1000, 17, 4096 } };
    for (float rate : { 0.5f, 0.8f, 1.0f, 1.25f, 1.3f, 2.0f, 1.0f / 64.0f, 64.0f, 0.7371f })
        for (const auto& blocks : blockPatterns)
        {
            auto stretcher = makeStretcher (1, 8000.0f, 0.0f, rate);
            std::int64_t total = 0;
            std::int64_t input = 0;
            size_t next = 0;
            while (input < inputLength)
            {
                const int n = std::min<int> (blocks[next++ % blocks.size()], (int) (inputLength - input));
                // Asked before processBlock, because processing moves the carried fraction on and
                // the same question could then have another answer.
                const int expected = stretcher->outputSamplesFor (n);
                juce::AudioBuffer<float> in (1, n), out;
                in.clear();
                ASSERT_TRUE (stretcher->processBlock (in, out));
                ASSERT_EQ (out.getNumSamples(), expected);
                total += out.getNumSamples();
                input += n;
            }
            // The rate is widened from float before multiplying, so the expected total follows the
            // value the stretcher was given. 1.3f is slightly below 1.3, which makes 9000 samples
            // give 11699 and not 11700.
            EXPECT_EQ (total, (std::int64_t) std::floor ((double) rate * inputLength)) << "rate " << rate;
        }
}

TEST (OfflineStretcher, CarriesTheFractionOfAnOutputSampleToTheNextBlock)
{
    auto half = makeStretcher (2, 44100.0f, 0.0f, 0.5f);
    juce::AudioBuffer<float> in (2, 3), out;
    in.clear();
    // Three samples at rate 0.5 earn 1.5 outputs: the first block emits 1 and keeps 0.5, the
    // second reaches 2.0 and emits 2 with nothing left, and the pattern starts again. Dropping the
    // fraction would give 1 every time.
    for (int expected : { 1, 2, 1, 2 })
    {
        ASSERT_TRUE (half->processBlock (in, out));
        EXPECT_EQ (out.getNumSamples(), expected);
    }

    auto slower = makeStretcher (2, 44100.0f, 0.0f, 1.25f);
    int total = 0;
    juce::AudioBuffer<float> four (2, 4);
    four.clear();
    for (int block = 0; block < 10; ++block)
    {
        ASSERT_TRUE (slower->processBlock (four, out));
        total += out.getNumSamples();
    }
    // Four samples at 1.25 earn exactly 5, so ten blocks give 50 with no fraction to carry.
    EXPECT_EQ (total, 50);

    // Below rate one, one of the two latencies is divided by the rate: 2646 + 2646 / 0.5 = 7938.
    // Above one the result stays at the plain sum of 5292 and does not shrink to 3969.
    EXPECT_EQ (stretchedLatencySamples (2646, 2646, 1.0f), 5292);
    EXPECT_EQ (stretchedLatencySamples (2646, 2646, 0.5f), 7938);
    EXPECT_EQ (stretchedLatencySamples (2646, 2646, 2.0f), 5292);
}

// The same input cut into one 441000-sample block or into 512-sample blocks gives the same output,
// bit for bit: the frames land on the same input samples, and the history always holds the window
// and interval that re-analysis reads (long blocks, and the many input samples per frame of high
// speeds, never leave stale samples in it).
TEST (OfflineStretcher, OutputDoesNotDependOnTheBlockSizes)
{
    const auto source = stretch_test::music (2, 441000, 44100.0);
    struct Case
    {
        float rate, semitones;
    };
    for (const auto& c : { Case { 1.3f, 0.0f }, Case { 1.0f / 16.0f, 5.0f }, Case { 0.8f, -7.0f } })
    {
        auto whole = makeStretcher (2, 44100.0f, c.semitones, c.rate);
        auto blocked = makeStretcher (2, 44100.0f, c.semitones, c.rate);
        const auto a = render (*whole, source, { 441000 });
        const auto b = render (*blocked, source, { 512 });
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        // Filled in by sameBits so that a failure names the first differing sample.
        int difference = -1;
        EXPECT_TRUE (stretch_test::sameBits (a, 0, b, 0, a.getNumSamples(), &difference))
            << "rate " << c.rate << " first difference at " << difference;
        // Two silent outputs would also match bit for bit, so the result must contain audible
        // signal.
        EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), 0.1f);
    }
}

TEST (OfflineStretcher, RateOneWithoutTransposeDelaysTheInputByTheWindow)
{
    for (int channels : { 1, 2 })
    {
        auto stretcher = makeStretcher (channels, 44100.0f, 0.0f, 1.0f);
        const auto source = stretch_test::music (channels, 44100, 44100.0);
        const auto out = render (*stretcher, source, { 1000 });
        const int latency = stretcher->inputLatency() + stretcher->outputLatency();
        ASSERT_EQ (latency, 5292);
        // At rate one the flush is as long as the latency, so the output holds the full source
        // behind 5292 leading samples.
        ASSERT_EQ (out.getNumSamples(), source.getNumSamples() + latency);

        float worst = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                // Before the latency has passed the output must be silence; from there on sample i
                // is source sample i - 5292.
                const float expected = i >= latency ? source.getSample (c, i - latency) : 0.0f;
                worst = std::max (worst, std::abs (out.getSample (c, i) - expected));
            }
        EXPECT_LT (worst, 1e-4f) << channels << " channels";
    }
}

// Parameters are the transposition in semitones and the channel count; four shifts times two
// layouts make eight tests.
class OfflinePitch : public testing::TestWithParam<std::tuple<float, int>>
{
};

TEST_P (OfflinePitch, ShiftsASineToTheTransposedFrequency)
{
    const auto [semitones, channels] = GetParam();
    const double sampleRate = 44100.0;
    const double frequency = 1000.0;
    auto stretcher = makeStretcher (channels, (float) sampleRate, semitones, 1.0f);
    const auto source = stretch_test::sine (channels, 66150, frequency, sampleRate);
    // No flush is needed, since the measurement reads samples 22050 to 54817 of 66150. That
    // stretch starts well after the 5292 samples of latency and ends before the output does.
    const auto out = render (*stretcher, source, { 4096 }, false);

    // Twelve semitones double the frequency, so +12 expects 2000 Hz, -12 expects 500 Hz and +7
    // about 1498 Hz. The tolerance of 0.2 percent is far below a semitone, which is about 6
    // percent.
    const double expected = frequency * std::pow (2.0, semitones / 12.0);
    for (int c = 0; c < channels; ++c)
    {
        const double measured = stretch_test::dominantFrequency (out.getReadPointer (c, 22050), 32768, sampleRate);
        EXPECT_NEAR (measured, expected, expected * 0.002) << semitones << " semitones, channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (Shifts, OfflinePitch,
                          testing::Combine (testing::Values (12.0f, 7.0f, -5.0f, -12.0f), testing::Values (1, 2)));

TEST (OfflineStretcher, StretchesTheTimeBetweenEventsByTheRate)
{
    const double sampleRate = 44100.0;
    juce::AudioBuffer<float> source (1, 88200);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        // Two bursts of 4410 samples start 44100 samples apart over a quiet tone of the same
        // pitch. The threshold of 0.25 used below lies between the two levels.
        const bool burst = (i >= 13230 && i < 17640) || (i >= 57330 && i < 61740);
        source.setSample (0, i, (burst ? 0.5f : 0.02f) * (float) std::sin (2.0 * stretch_test::pi * 300.0 * i / sampleRate));
    }

    for (float rate : { 0.5f, 0.8f, 1.25f, 2.0f })
    {
        auto stretcher = makeStretcher (1, (float) sampleRate, 0.0f, rate);
        const auto out = render (*stretcher, source, { 2048 });
        const int first = onsetAfter (out, 0, 0.25f);
        // Skips two stretched burst lengths plus one window, so the end of the first burst cannot
        // count as the second onset. At rate 0.5 the search resumes 9702 samples after the first
        // onset, while the second is due after 22050.
        const int second = onsetAfter (out, first + (int) (8820 * rate) + 5292, 0.25f);
        ASSERT_GE (first, 0);
        ASSERT_GT (second, first);
        // Only the distance is compared, so the latency, which shifts both onsets alike, drops
        // out.
        EXPECT_NEAR (second - first, 44100.0 * rate, 0.01 * 44100.0 * rate) << "rate " << rate;
    }
}

TEST (OfflineStretcher, RefusesLayoutsAndRatesItCannotServe)
{
    auto stretcher = createOfflineStretcher();
    EXPECT_EQ (stretcher->configure (17, 44100.0f, 0.0f, 1.0f), StretchSetting::unsupportedChannelCount);
    EXPECT_EQ (stretcher->configure (0, 44100.0f, 0.0f, 1.0f), StretchSetting::unsupportedChannelCount);
    EXPECT_EQ (stretcher->configure (2, 4000.0f, 0.0f, 1.0f), StretchSetting::unsupportedSampleRate);
    // NaN makes every ordered comparison false, so a range test that looks for values outside the
    // limits would let it through. The rate below is checked for the same reason.
    EXPECT_EQ (stretcher->configure (2, std::nanf (""), 0.0f, 1.0f), StretchSetting::unsupportedSampleRate);
    EXPECT_EQ (stretcher->configure (2, 44100.0f, 0.0f, 0.0f), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher->configure (2, 44100.0f, 0.0f, 100.0f), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher->configure (2, 44100.0f, 0.0f, std::nanf ("")), StretchSetting::unsupportedRate);
    EXPECT_EQ (stretcher->configure (2, 44100.0f, 49.0f, 1.0f), StretchSetting::unsupportedPitch);
    EXPECT_STRNE (describeStretchSetting (StretchSetting::unsupportedChannelCount),
                  describeStretchSetting (StretchSetting::unsupportedRate));

    // Nothing was changed by the refusals, and a block of another channel count is refused too.
    EXPECT_EQ (stretcher->getChannels(), 2);
    EXPECT_EQ (stretcher->getRate(), 1.0f);
    juce::AudioBuffer<float> three (3, 100), out;
    three.clear();
    EXPECT_FALSE (stretcher->processBlock (three, out));
    EXPECT_EQ (out.getNumSamples(), 0);
}
