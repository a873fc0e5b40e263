#include "plugin/jobs/resampling/ParallelResampler.h"
#include "plugin/jobs/resampling/ResampleAudioBuffer.h"
#include "support/InjectedThreadStartFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <system_error>
#include <vector>

using Quality = ParallelResampler::Quality;

namespace
{
// Smooth clicks (a 32-sample Hann bump), one per channel, so that even a conversion without an
// anti-alias filter keeps their shape and their peak shows where they landed.
juce::AudioBuffer<float> impulses (int channels, int samples, int at)
{
    constexpr int width = 32;
    juce::AudioBuffer<float> audio (channels, samples);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        for (int k = -width / 2; k <= width / 2; ++k)
            audio.setSample (c, at + c * 7 + k,
                             0.5f * (1.0f + std::cos (juce::MathConstants<float>::twoPi * (float) k / (float) width)));
    return audio;
}

int peakIndex (const juce::AudioBuffer<float>& audio, int channel)
{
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
    EXPECT_EQ (ParallelResampler::outputLength (1, 48000.0, 44100.0), 1);
    EXPECT_EQ (ParallelResampler::outputLength (100, 0.0, 44100.0), -1);
    EXPECT_EQ (ParallelResampler::outputLength (100, std::nan (""), 44100.0), -1);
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
    std::vector<float> reports;
    ASSERT_TRUE (ParallelResampler::resample (source, out, 44100.0, 48000.0, Quality::Fast, nullptr,
                                              [&reports] (float p) { reports.push_back (p); }));
    ASSERT_GE (reports.size(), 3u);
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));
    EXPECT_EQ (reports.back(), 1.0f);
}

TEST (ParallelResampler, ACancelledStereoConversionFailsWithoutAFinalReport)
{
    // Long enough that the first poll finds the workers still running.
    const auto source = impulses (2, 8000000, 100);
    juce::AudioBuffer<float> out;
    std::vector<float> reports;
    int polls = 0;
    EXPECT_FALSE (ParallelResampler::resample (source, out, 48000.0, 44100.0, Quality::HD, [&polls] { return ++polls >= 1; },
                                               [&reports] (float p) { reports.push_back (p); }));
    EXPECT_TRUE (reports.empty() || reports.back() < 1.0f);
}

// The third of four channel threads cannot start: the two started are stopped and joined (a
// joinable thread left behind ends the process), the failure reaches the caller's boundary, and
// the next conversion runs as normal.
TEST (ParallelResampler, AThreadThatCannotStartStopsTheStartedOnesAndTheNextConversionRuns)
{
    if (! korvo::test::InjectedThreadStartFailure::supported())
        GTEST_SKIP() << "the sanitizers start threads through their own hook";
    const auto source = impulses (4, 2000000, 100);
    juce::AudioBuffer<float> out;
    {
        korvo::test::InjectedThreadStartFailure failing (2);
        EXPECT_THROW (ParallelResampler::resample (source, out, 48000.0, 44100.0, Quality::Fast, nullptr, nullptr), std::system_error);
        EXPECT_EQ (failing.refusals(), 1);
    }
    const auto small = impulses (4, 4000, 100);
    ASSERT_TRUE (ParallelResampler::resample (small, out, 48000.0, 44100.0, Quality::Fast, nullptr, nullptr));
    EXPECT_EQ (out.getNumChannels(), 4);
    EXPECT_NEAR (peakIndex (out, 3), (100 + 21) * 44100.0 / 48000.0, 1.0);
}

TEST (ResampleAudioBuffer, EqualRatesReverseExactlyAndTwiceGivesTheSourceBack)
{
    juce::AudioBuffer<float> source (2, 1001);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1001; ++i)
            source.setSample (c, i, std::sin ((float) i * 0.37f + (float) c));

    juce::AudioBuffer<float> reversed, back;
    ASSERT_TRUE (resampleAudioBuffer (source, reversed, 44100.0, 44100.0, true, Quality::Fast, nullptr));
    EXPECT_EQ (reversed.getSample (1, 0), source.getSample (1, 1000));
    ASSERT_TRUE (resampleAudioBuffer (reversed, back, 44100.0, 44100.0, true, Quality::Fast, nullptr));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (back.getReadPointer (c), source.getReadPointer (c), 1001 * sizeof (float)));

    EXPECT_FALSE (resampleAudioBuffer (source, reversed, 44100.0, 48000.0, false, Quality::Fast, [] { return true; }));
}

// A full-scale sweep that lies wholly above 22.05 kHz, recorded at 96 kHz, must vanish when the
// high-quality path lowers it to 44.1 kHz: whatever is left is what folded back. Both the
// import's converter and the rate change's take the same path.
TEST (ParallelResampler, TheHighQualityPathLeavesNoAliasAbove100DecibelsBelowFullScale)
{
    constexpr double from = 96000.0, to = 44100.0;
    constexpr int samples = 96000;
    constexpr int fade = 2400;   // 25 ms raised-cosine ends keep the sweep's own band narrow
    juce::AudioBuffer<float> sweep (2, samples);
    double phase = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const auto frequency = 24000.0 + (46000.0 - 24000.0) * i / samples;
        phase += juce::MathConstants<double>::twoPi * frequency / from;
        const auto edge = std::min (i, samples - 1 - i);
        const auto gain = edge < fade ? 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * edge / fade)) : 1.0;
        for (int c = 0; c < 2; ++c)
            sweep.setSample (c, i, (float) (gain * std::sin (phase + c)));
    }

    const auto loudest = [] (const juce::AudioBuffer<float>& audio) {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = std::max (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
        return juce::Decibels::gainToDecibels (peak, -400.0f);
    };

    juce::AudioBuffer<float> imported, changed;
    ASSERT_TRUE (ParallelResampler::resample (sweep, imported, from, to, Quality::HD, nullptr, nullptr));
    ASSERT_TRUE (resampleAudioBuffer (sweep, changed, from, to, false, Quality::HD, nullptr));
    ASSERT_EQ (imported.getNumSamples(), ParallelResampler::outputLength (samples, from, to));
    ASSERT_EQ (changed.getNumSamples(), imported.getNumSamples());
    EXPECT_LT (loudest (imported), -100.0f);
    EXPECT_LT (loudest (changed), -100.0f);

    // The same sweep an octave lower is kept: the filter removes only what cannot be held.
    juce::AudioBuffer<float> inBand (1, samples), kept;
    for (int i = 0; i < samples; ++i)
        inBand.setSample (0, i, sweep.getSample (0, i) == 0.0f ? 0.0f : (float) std::sin (juce::MathConstants<double>::twoPi * 5000.0 * i / from));
    ASSERT_TRUE (ParallelResampler::resample (inBand, kept, from, to, Quality::HD, nullptr, nullptr));
    EXPECT_NEAR (kept.getMagnitude (0, 1000, kept.getNumSamples() - 2000), 1.0f, 0.001f);
}
