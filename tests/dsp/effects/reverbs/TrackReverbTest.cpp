/*
 * Prepares a plain and a filtered track reverb at several rates and inspects what they hold,
 * without passing any audio through them. The filtered one is read through its two coefficient
 * sets and through getReverb(), which exposes the sample rate and delay-line size of the reverb
 * inside it. Two of the tests compare raw addresses taken before and after a repeated prepare, to
 * show that storage is reused and not merely refilled with equal values.
 */
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

TEST (TrackReverbs, FilterCoefficientsAreButterworthAtTheirCorners)
{
    for (const double fs : { 44100.0, 48000.0 })
    {
        FilteredTrackReverb reverb;
        reverb.prepare (fs, 512, 2);

        const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (fs, 100.0f);
        const auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (fs, 6000.0f);
        // A second-order section is stored as five values, b0, b1, b2, a1 and a2, already divided
        // by a0, so this loop covers the whole filter.
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_NEAR (reverb.highPassCoefficients().coefficients[k], highPass->coefficients[k], 1.0e-6f) << fs << " " << k;
            EXPECT_NEAR (reverb.lowPassCoefficients().coefficients[k], lowPass->coefficients[k], 1.0e-6f) << fs << " " << k;
        }
        // A Butterworth section passes 1/sqrt(2), about -3 dB, at its corner. This ties the
        // filters to 100 Hz and 6000 Hz independently of the factory functions used above.
        EXPECT_NEAR (reverb.highPassCoefficients().getMagnitudeForFrequency (100.0, fs), 0.70710678, 1.0e-4);
        EXPECT_NEAR (reverb.lowPassCoefficients().getMagnitudeForFrequency (6000.0, fs), 0.70710678, 1.0e-4);
        EXPECT_EQ (reverb.getReverb().getSampleRate(), (float) fs);
        reverb.reset();
    }
}

TEST (TrackReverbs, ParametersAndPreparingTwiceKeepsTheWorkBuffer)
{
    TrackReverb reverb;
    const auto parameters = reverb.currentParameters();
    EXPECT_EQ (parameters.roomSize, 0.8f);
    EXPECT_EQ (parameters.damping, 0.4f);
    EXPECT_EQ (parameters.width, 1.0f);
    EXPECT_EQ (parameters.wetLevel, 1.0f);
    EXPECT_EQ (parameters.dryLevel, 1.0f);
    EXPECT_LT (parameters.freezeMode, 0.5f);

    reverb.prepare (48000.0, 512, 2);
    // The address is kept because an equal size alone would not reveal a buffer that was freed and
    // allocated again.
    const auto* storage = reverb.getWorkBuffer().getReadPointer (0);
    reverb.prepare (48000.0, 512, 2);
    EXPECT_EQ (reverb.getWorkBuffer().getReadPointer (0), storage);
    EXPECT_EQ (reverb.getWorkBuffer().getNumSamples(), 512);
    EXPECT_EQ (reverb.getWorkBuffer().getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (reverb.getSampleRate(), 48000.0f);

    // With a new shape only the dimensions are checked, since growing from 512 to 1024 samples may
    // move the storage.
    reverb.prepare (48000.0, 1024, 1);
    EXPECT_EQ (reverb.getWorkBuffer().getNumSamples(), 1024);
    EXPECT_EQ (reverb.getWorkBuffer().getNumChannels(), 1);
    reverb.reset();
}

// Nothing renders through the track reverbs, so nothing is held for their delay lines: 36 of
// them (track and voice, plain and filtered, nine tracks) held about 3.6 MB.
TEST (TrackReverbs, HoldNoDelayLinesSinceNothingPlaysThroughThem)
{
    TrackReverb plain;
    FilteredTrackReverb filtered;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        plain.prepare (rate, 512, 2);
        filtered.prepare (rate, 512, 2);
        plain.reset();
        filtered.reset();
        EXPECT_EQ (plain.getDelayLineBytes(), 0u) << rate;
        EXPECT_EQ (filtered.getReverb().getDelayLineBytes(), 0u) << rate;
    }
    // The contrast case: without a tank that reports a real size, the zeros above would also pass
    // if the byte count were zero for everything.
    HallTank played;
    played.prepare (48000.0);
    EXPECT_GT (played.getDelayLineBytes(), 50000u) << "a tank that plays holds its lines";
}

TEST (TrackReverbs, PreparingAgainUnchangedAllocatesNothing)
{
    TrackReverb plain;
    FilteredTrackReverb filtered;
    plain.prepare (48000.0, 512, 2);
    filtered.prepare (44100.0, 512, 2);

    // The framework's coefficient sets and buffers allocate with malloc, which the guard does not
    // see, so the storage of the shared coefficient sets is compared as well.
    const auto* highPassStorage = filtered.highPassCoefficients().getRawCoefficients();
    const auto* lowPassStorage = filtered.lowPassCoefficients().getRawCoefficients();

    // The guard must come after the first prepares, which may allocate; only the repeated calls
    // below fall within its count.
    korvo::test::AudioThreadGuard guard;
    plain.prepare (48000.0, 512, 2);
    filtered.prepare (44100.0, 512, 2);
    plain.reset();
    filtered.reset();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (filtered.highPassCoefficients().getRawCoefficients(), highPassStorage);
    EXPECT_EQ (filtered.lowPassCoefficients().getRawCoefficients(), lowPassStorage);

    // the coefficients written in place are still those of the two corners
    const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (44100.0, 100.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (filtered.highPassCoefficients().coefficients[k], highPass->coefficients[k], 1.0e-6f) << k;
}
