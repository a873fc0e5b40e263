/*
 * Follows the level of each channel with its own envelope, turns any excess over the threshold
 * into a gain by a power law, and applies a smoothed make-up gain. Without an activity record both
 * gains are applied in one pass. With one, make-up waits until the compressed block has been
 * compared with the dry input. prepare() sizes the buffers that bound how many channels and
 * samples are compressed.
 */
#include "plugin/dsp/effects/dynamics/CompressorUnit.h"

#include <algorithm>
#include <cmath>

void CompressorUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    envelopes.assign (std::max<size_t> (1, spec.numChannels), 0.0f);
    makeupGains.assign (std::max<size_t> (1, spec.maximumBlockSize), 1.0f);
    // 0.03f lies slightly under 0.03, so the floor gives 1439 steps at 48 kHz, not 1440.
    makeup.reset ((int) std::floor ((double) 0.03f * spec.sampleRate));
    updateLaw();
}

void CompressorUnit::reset() noexcept
{
    std::fill (envelopes.begin(), envelopes.end(), 0.0f);
}

void CompressorUnit::setParameters (float newThresholdDb, float newRatio, float newAttackMs, float newReleaseMs,
                                    float makeupGain) noexcept
{
    thresholdDb = newThresholdDb;
    ratio = newRatio;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    updateLaw();
    makeup.setTargetValue (makeupGain);
}

// One-pole coefficient of a time constant, in the precision the framework's ballistics filter
// uses; times under a microsecond follow the input at once.
float CompressorUnit::smoothingCoefficient (float timeMs) const noexcept
{
    // The factor of 2 pi makes the time a nearly full settling time: after timeMs, the remaining
    // gap is e^(-2 pi), about 0.2 percent.
    const auto perMs = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (perMs / (double) timeMs);
}

void CompressorUnit::updateLaw() noexcept
{
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    // Ratio 4 gives -0.75: a level 12 dB over the threshold gets -9 dB of gain and ends 3 dB over.
    // Ratio 1 gives 0, which skips the power function.
    exponent = 1.0f / ratio - 1.0f;
    attackCoefficient = smoothingCoefficient (attackMs);
    releaseCoefficient = smoothingCoefficient (releaseMs);
}

void CompressorUnit::compressChannel (float* data, float& envelope, int numSamples, const float* gains,
                                      float makeupGain) const noexcept
{
    auto level = envelope;
    const auto unity = exponent == 0.0f; // x to the power 0 is exactly 1: no gain to work out

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = data[i];
        const auto rectified = std::abs (x);
        const auto c = rectified > level ? attackCoefficient : releaseCoefficient;
        // A coefficient of 0 jumps straight to the input. The envelope is followed even at ratio
        // 1, so a later ratio change starts from the true level.
        level = rectified + c * (level - rectified);

        const auto gain = (unity || level < threshold) ? 1.0f : std::pow (level * thresholdInverse, exponent);
        // The compressed sample is formed first and make-up multiplied in last, the same order as
        // when recording, where make-up follows separately.
        data[i] = (gain * x) * (gains != nullptr ? gains[i] : makeupGain);
    }
    envelope = level;
}

void CompressorUnit::process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& block,
                              CompressorActivity* activity, int blockOffset) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), (int) envelopes.size());
    const auto numSamples = std::min ((int) block.getNumSamples(), (int) makeupGains.size());

    // The activity record compares the compressed level before make-up with the input.
    const bool recording = activity != nullptr;
    const float* gains = nullptr;
    auto makeupGain = recording ? 1.0f : makeup.getTargetValue();
    if (! recording && makeup.isSmoothing())
    {
        // The ramp must move once per sample, but channels are processed one after another;
        // drawing it inside compressChannel would run it twice as fast in stereo.
        for (int i = 0; i < numSamples; ++i)
            makeupGains[(size_t) i] = makeup.getNextValue();
        gains = makeupGains.data();
    }

    for (int ch = 0; ch < numChannels; ++ch)
        compressChannel (block.getChannelPointer ((size_t) ch), envelopes[(size_t) ch], numSamples, gains, makeupGain);

    if (! recording)
        return;

    // Has to sit between compression and make-up. dry must be a separate copy of the input, since
    // block has been overwritten by now.
    recordActivity (*activity, dry, block, (int) block.getNumChannels(), blockOffset);

    if (! makeup.isSmoothing())
    {
        block.multiplyBy (makeup.getTargetValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = makeup.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, block.getSample (ch, i) * gain);
    }
}

void CompressorUnit::recordActivity (CompressorActivity& activity, const juce::dsp::AudioBlock<const float>& input,
                                     const juce::dsp::AudioBlock<const float>& output, int subBlockChannels,
                                     int blockOffset) noexcept
{
    if (activity.frozen)
        return;

    const auto channels = std::min ({ (int) input.getNumChannels(), (int) output.getNumChannels(), subBlockChannels });
    // The limit counts from the start of the whole block: with a limit of 512 and an offset of
    // 480, at most 32 samples are recorded.
    const auto samples = std::min ({ (int) input.getNumSamples(), (int) output.getNumSamples(),
                                     activity.sampleLimit - blockOffset });
    if (channels < 1 || samples < 1)
        return;

    const auto perBin = std::max (1, activity.samplesPerBin);
    // position of this sub-block's first sample among the bins of the block
    const auto gathered = activity.carrySamples + blockOffset;
    // With 240 samples per bin, 100 carried and an offset of 192, 292 are gathered: recording
    // resumes in bin 1, which has 188 samples to go.
    auto bin = gathered / perBin;
    auto binLength = perBin - gathered % perBin;

    for (int start = 0; start < samples && bin < CompressorActivity::numBins; ++bin)
    {
        const auto end = std::min (samples, start + binLength);
        float peak = 0.0f;
        int peakChannel = 0, peakSample = start;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = start; i < end; ++i)
            {
                const auto magnitude = std::abs (input.getSample (ch, i));
                if (magnitude > peak)
                {
                    peak = magnitude;
                    peakChannel = ch;
                    peakSample = i;
                }
            }
        }

        auto& peakIn = activity.peakIn[(size_t) bin];
        // A bin may be filled by several calls, so a new peak counts only if it beats the stored
        // one. This also keeps the ratio tied to the loudest sample, and the divisor below is
        // never zero.
        if (peak > peakIn)
        {
            peakIn = peak;
            const auto ratio = output.getSample (peakChannel, peakSample) / input.getSample (peakChannel, peakSample);
            // Peaks up to 1.0e-6 are too faint for a meaningful ratio and count as uncompressed;
            // others are held within 0 to 1.
            activity.gainRatio[(size_t) bin] = peak <= 1.0e-6f ? 1.0f : (ratio < 0.0f ? 0.0f : std::min (1.0f, ratio));
        }

        start = end;
        binLength = perBin;
    }
}
