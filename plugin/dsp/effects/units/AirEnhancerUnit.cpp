/*
 * Lifts quiet high-frequency detail: two high-passed bands are measured, and the further a band's
 * level lies below its threshold, the more of it is added back to the signal. For each sample,
 * process filters all channels, updates one envelope per band from their mean square, and turns it
 * into a factor shared by the channels, which keeps their balance. The amounts and the trim are
 * ramped. prepare must run before process, since it sizes the scratch that limits the channel
 * count.
 */
#include "plugin/dsp/effects/units/AirEnhancerUnit.h"

#include <algorithm>
#include <cmath>

const std::array<AirEnhancerUnit::BandSettings, 2> AirEnhancerUnit::bandSettings { {
    { 3000.0f, -40.0f, 2.0f, 6.0f, 10.0f, 15.0f, 100.0f, 1.1f },
    { 9000.0f, -42.0f, 2.0f, 12.0f, 10.0f, 10.0f, 100.0f, 1.15f },
} };

void AirEnhancerUnit::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize),
                                        (juce::uint32) std::max (1, numChannels) };

    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& band = bands[b];
        const auto& settings = bandSettings[b];
        band.filter.prepare (spec);
        band.filter.setType (TptFilter::Type::highpass);
        band.filter.setResonance (0.70710677f);
        // Keeps the corner below half the sample rate: at 16 kHz the 9000 Hz corner becomes 7200
        // Hz.
        band.filter.setCutoffFrequency (std::min (settings.cornerHz, (float) (0.45 * sampleRate)));
        // One-pole coefficients: after the given time, 1/e (about 37%) of the old envelope
        // remains. For 100 ms at 48 kHz that is 4800 samples.
        band.attack = (float) std::exp (-1.0 / (settings.attackMs * 0.001 * sampleRate));
        band.release = (float) std::exp (-1.0 / (settings.releaseMs * 0.001 * sampleRate));
        band.envelope = 0.0f;
    }

    midScratch.assign (spec.numChannels, 0.0f);
    highScratch.assign (spec.numChannels, 0.0f);

    const auto ramp = (int) std::floor (0.03 * sampleRate);
    midAmount.reset (ramp);
    highAmount.reset (ramp);
    trim.reset (ramp);
    // Targets set before prepare apply in full from the first sample instead of ramping in.
    midAmount.setCurrentAndTargetValue (midAmount.getTargetValue());
    highAmount.setCurrentAndTargetValue (highAmount.getTargetValue());
    trim.setCurrentAndTargetValue (trim.getTargetValue());
}

void AirEnhancerUnit::reset() noexcept
{
    for (auto& band : bands)
    {
        band.filter.reset();
        band.envelope = 0.0f;
    }
    midAmount.setCurrentAndTargetValue (midAmount.getTargetValue());
    highAmount.setCurrentAndTargetValue (highAmount.getTargetValue());
    trim.setCurrentAndTargetValue (trim.getTargetValue());
}

void AirEnhancerUnit::setTargets (float mid, float high, float trimGain) noexcept
{
    midAmount.setTargetValue (mid);
    highAmount.setTargetValue (high);
    trim.setTargetValue (trimGain);
}

void AirEnhancerUnit::followEnvelope (AirBand& band, float meanSquare) noexcept
{
    // The level is the RMS across channels at this one sample; smoothing over time comes only from
    // the attack and release below.
    const auto a = std::sqrt (meanSquare);
    const auto k = a > band.envelope ? band.attack : band.release;
    band.envelope = (1.0f - k) * a + k * band.envelope;
    if (band.envelope < 1.0e-12f)
        band.envelope = 0.0f;
}

float AirEnhancerUnit::bandFactor (const BandSettings& settings, float envelope) noexcept
{
    // The small offset keeps log10 finite: a silent band reads as -110 dB.
    const auto level = 20.0f * std::log10 (envelope + 3.1623e-6f);
    const auto below = settings.thresholdDb - level;
    const auto h = settings.kneeDb * 0.5f;
    const auto s = 1.0f - 1.0f / settings.ratio;

    float gainDb;
    if (below <= -h)
        gainDb = 0.0f;
    else if (below < h)
        gainDb = (h + below) * (h + below) * s / (2.0f * settings.kneeDb);
    else
        gainDb = below * s;

    gainDb = std::min (gainDb, settings.maximumGainDb);
    if (gainDb == 0.0f || gainDb <= -100.0f)
        return 0.0f;
    // Returns gain minus one, because the dry signal is already in the output. With a ratio of 2,
    // a level 10 dB under the threshold and past the knee gives 5 dB, a gain of 1.778 and a factor
    // of 0.778.
    return std::max (std::pow (10.0f, gainDb / 20.0f) - 1.0f, 0.0f);
}

void AirEnhancerUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), (int) midScratch.size());
    const auto numSamples = (int) block.getNumSamples();
    if (numChannels == 0)
        return;

    auto& mid = bands[0];
    auto& high = bands[1];
    const auto channelScale = 1.0f / (float) numChannels;

    // Decided once per block. When both amounts rest at zero their ramps need no stepping, and
    // only the trim is applied.
    const bool lifting = midAmount.isSmoothing() || highAmount.isSmoothing() || midAmount.getTargetValue() != 0.0f
                         || highAmount.getTargetValue() != 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = lifting ? midAmount.getNextValue() : 0.0f;
        const auto b = lifting ? highAmount.getNextValue() : 0.0f;
        const auto t = trim.getNextValue();

        float midSum = 0.0f, highSum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = block.getSample (ch, i);
            const auto m = mid.filter.processHighPass (ch, x);
            const auto h = high.filter.processHighPass (ch, x);
            midScratch[(size_t) ch] = m;
            highScratch[(size_t) ch] = h;
            midSum += m * m;
            highSum += h * h;
        }

        // Filters and envelopes run even when nothing is lifted, so a band that is turned up
        // starts from the current level.
        followEnvelope (mid, midSum * channelScale);
        followEnvelope (high, highSum * channelScale);

        if (! lifting)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, block.getSample (ch, i) * t);
            continue;
        }

        const auto fm = bandFactor (bandSettings[0], mid.envelope);
        const auto fh = bandFactor (bandSettings[1], high.envelope);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Dividing by the drive keeps small signals at unit slope and bounds the added mid
            // band to about 0.91 before its amount; the high band's bound is about 0.87.
            const auto v = fm != 0.0f ? std::tanh (fm * midScratch[(size_t) ch] * 1.1f) / 1.1f : 0.0f;
            const auto u = fh != 0.0f ? std::tanh (fh * highScratch[(size_t) ch] * 1.15f) / 1.15f : 0.0f;
            block.setSample (ch, i, (block.getSample (ch, i) + a * v + b * u) * t);
        }
    }

    for (auto& band : bands)
        band.filter.snapToZero();
}
