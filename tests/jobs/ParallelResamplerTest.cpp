/*
 * Checks the rate converter directly, without a processor: output lengths, the place of a click,
 * progress reports and cancelling, then the reversed copy that resampleAudioBuffer makes at equal
 * rates. impulses() puts a smooth click at a known sample and peakIndex() finds it again in the
 * output, so a shift in time shows as a difference of indices.
 */
#include "plugin/jobs/ParallelResampler.h"
#include "plugin/jobs/ResampleAudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using Quality = ParallelResampler::Quality;

namespace
{
// Smooth clicks (a 32-sample Hann bump), one per channel, so that even a conversion without an
// anti-alias filter keeps their shape and their peak shows where they landed.
juce::AudioBuffer<float> impulses (int channels, int samples, int at)
{
    // The bump runs from k = -16 to 16, is 1 at k = 0 and falls to 0 at both ends. The caller must
    // leave 16 samples free on each side of every channel's centre, as setSample is given no range
    // check here.
    constexpr int width = 32;
    juce::AudioBuffer<float> audio (channels, samples);
    audio.clear();
    // Channel c sits 7 samples later than the one before, so swapped channels would miss the
    // one-sample tolerance.
    for (int c = 0; c < channels; ++c)
        for (int k = -width / 2; k <= width / 2; ++k)
            audio.setSample (c, at + c * 7 + k,
                             0.5f * (1.0f + std::cos (juce::MathConstants<float>::twoPi * (float) k / (float) width)));
    return audio;
}

int peakIndex (const juce::AudioBuffer<float>& audio, int channel)
{
    // Compares signed values, so a negative swing of the filter is not taken for the peak. The
    // first of equal peaks wins, and an empty buffer gives 0 without being read.
    int best = 0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        if (audio.getSample (channel, i) > audio.getSample (channel, best))
            best = i;
    return best;
}
} // namespace

TEST (ParallelResampler, LengthsFollowTheRateRatio)
{
    EXPECT_EQ (ParallelResampler::outputLength (44100, 44100.0, 48000.0), 48000);
    EXPECT_EQ (ParallelResampler::outputLength (48000, 48000.0, 44100.0), 44100);
    // 1 * 44100 / 48000 is about 0.92, yet a source of one sample must still give one.
    EXPECT_EQ (ParallelResampler::outputLength (1, 48000.0, 44100.0), 1);
    EXPECT_EQ (ParallelResampler::outputLength (100, 0.0, 44100.0), -1);
    // NaN compares false with everything, so a plain test for a rate of zero or less would let it
    // through.
    EXPECT_EQ (ParallelResampler::outputLength (100, std::nan (""), 44100.0), -1);
    // The ratio is 96, which makes 192 billion samples against an int limit of about 2.1 billion.
    EXPECT_EQ (ParallelResampler::outputLength (2000000000, 8000.0, 768000.0), -1) << "would overflow an int";
}

// A click at a known time must come out at the same time: the interpolators' own delay (2
// samples for Lagrange, 100 for the windowed sinc) is taken out.
TEST (ParallelResampler, AClickLandsWhereItWasWithinOneSample)
{
    struct Case
    {
        Quality quality;
        double from, to;
        int channels;
    };
    const Case cases[] = {
        { Quality::Fast, 48000.0, 44100.0, 1 }, { Quality::Fast, 44100.0, 48000.0, 2 },
        { Quality::HD, 48000.0, 44100.0, 2 },   { Quality::HD, 44100.0, 96000.0, 1 },
        { Quality::HD, 96000.0, 44100.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + (c.quality == Quality::HD ? " HD" : " fast"));
        // Near the middle of the 60000 samples, far from the edges. From 48 to 44.1 kHz channel 0
        // is expected at 30011 * 0.91875 = 27572.6 and channel 1 at 30018 * 0.91875 = 27579.0; the
        // peak is a whole index, hence the tolerance.
        constexpr int at = 30011;
        const auto source = impulses (c.channels, 60000, at);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (ParallelResampler::resample (source, out, c.from, c.to, c.quality, nullptr, nullptr));
        ASSERT_EQ (out.getNumSamples(), ParallelResampler::outputLength (60000, c.from, c.to));
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR (peakIndex (out, ch), (at + ch * 7) * c.to / c.from, 1.0);
    }
}

TEST (ParallelResampler, MonoReportsRisingProgressOnTheCallerAndEndsAtOne)
{
    const auto source = impulses (1, 50000, 100);
    juce::AudioBuffer<float> out;
    // A plain vector without a lock, which relies on the reports arriving on the calling thread.
    std::vector<float> reports;
    ASSERT_TRUE (ParallelResampler::resample (source, out, 44100.0, 48000.0, Quality::Fast, nullptr,
                                              [&reports] (float p) { reports.push_back (p); }));
    ASSERT_GE (reports.size(), 3u);
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));
    EXPECT_EQ (reports.back(), 1.0f);
}

TEST (ParallelResampler, ACancelledStereoConversionFailsWithoutAFinalReport)
{
    const auto source = impulses (2, 2000000, 100);
    juce::AudioBuffer<float> out;
    std::vector<float> reports;
    int polls = 0;
    // The first poll lets the work go on and the second stops it; two million samples make it long
    // enough to be polled again before it ends.
    EXPECT_FALSE (ParallelResampler::resample (source, out, 48000.0, 44100.0, Quality::HD, [&polls] { return ++polls >= 2; },
                                               [&reports] (float p) { reports.push_back (p); }));
    // The cancel may come before the first report, so an empty list is accepted as well.
    EXPECT_TRUE (reports.empty() || reports.back() < 1.0f);
}

TEST (ResampleAudioBuffer, EqualRatesReverseExactlyAndTwiceGivesTheSourceBack)
{
    // The channels differ in phase, so a mix-up of the two would show. With an odd length the
    // middle sample, index 500, stays in place when reversed.
    juce::AudioBuffer<float> source (2, 1001);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1001; ++i)
            source.setSample (c, i, std::sin ((float) i * 0.37f + (float) c));

    juce::AudioBuffer<float> reversed, back;
    ASSERT_TRUE (resampleAudioBuffer (source, reversed, 44100.0, 44100.0, true, Quality::Fast, nullptr));
    EXPECT_EQ (reversed.getSample (1, 0), source.getSample (1, 1000));
    ASSERT_TRUE (resampleAudioBuffer (reversed, back, 44100.0, 44100.0, true, Quality::Fast, nullptr));
    // Compares bytes, not nearly equal values: at equal rates the samples are only reordered, so
    // no rounding is allowed.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (back.getReadPointer (c), source.getReadPointer (c), 1001 * sizeof (float)));

    // A cancel that is already set at the first poll must make the call fail.
    EXPECT_FALSE (resampleAudioBuffer (source, reversed, 44100.0, 48000.0, false, Quality::Fast, [] { return true; }));
}
