/*
 * Lowers the sample rate by filtering, capturing one sample, repeating it and filtering again.
 * holdCounter counts down the repeats for all channels together, and a new value is captured once
 * it falls below 1. setRate() moves just the target; the factor and held rate follow at a later
 * capture, and updateCutoffs() retunes the filters to match. process() has one path for a settled
 * rate and a per-sample path for the rest.
 */
#include "plugin/dsp/effects/units/LoFiUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each Q is 1 / (2 cos a) for a = 11.25, 33.75, 56.25 and 78.75 degrees, so the four sections
// together are maximally flat.
constexpr float butterworthQ[LoFiUnit::numStages] = { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };
constexpr float largestBelowOne = 0.99999994f;
constexpr float fullScale24 = 8388608.0f;
} // namespace

int LoFiUnit::factorFor (double fs, double r) noexcept
{
    if (fs <= 0.0 || r <= 0.0)
        return 1;
    // Rounds to the nearest whole factor: 44100 / 4400 = 10.02 gives 10, so the rate really held
    // is 4410 Hz.
    return (int) std::clamp<long long> (std::llrint (fs / r), 1, 1048576);
}

double LoFiUnit::limitRate (double hz) const noexcept
{
    // The negated test also sends NaN to the lower limit, which keeps the rate above zero as
    // multiplicative smoothing requires.
    if (! (hz >= 700.0))
        return 700.0;
    return std::min (std::max (sampleRate, 700.0), hz);
}

void LoFiUnit::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    juce::ignoreUnused (maximumBlockSize);
    const auto channels = std::max (1, numChannels);

    for (int s = 0; s < numStages; ++s)
    {
        for (auto* filter : { &preFilter[(size_t) s], &postFilter[(size_t) s] })
        {
            filter->prepare (sampleRate, channels);
            filter->setResonance (butterworthQ[s]);
        }
    }

    held.assign ((size_t) channels, 0.0f);
    rate.reset ((int) std::floor (0.03 * sampleRate));
    // The raw request is limited afresh here: 48000 becomes 44100 at 44.1 kHz but stays 48000 at
    // 96 kHz.
    targetRate = limitRate (requestedRate);
    rate.setCurrentAndTargetValue (targetRate);
    factor = factorFor (sampleRate, targetRate);
    holdCounter = 0;
    heldRate = sampleRate / factor;
    // No clamped cutoff can equal -1, so updateCutoffs() has to set all filters for the new sample
    // rate.
    preCutoff = postCutoff = -1.0f;
    updateCutoffs (targetRate);
}

void LoFiUnit::setRate (double hz) noexcept
{
    requestedRate = hz;
    targetRate = limitRate (hz);
    rate.setTargetValue (targetRate);
}

void LoFiUnit::reset() noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        preFilter[(size_t) s].reset();
        postFilter[(size_t) s].reset();
    }
    std::fill (held.begin(), held.end(), 0.0f);
    rate.setCurrentAndTargetValue (rate.getTargetValue());
    factor = factorFor (sampleRate, rate.getTargetValue());
    holdCounter = 0;
    heldRate = sampleRate / factor;
}

void LoFiUnit::updateCutoffs (double currentRate) noexcept
{
    const auto top = (float) (0.45 * sampleRate);
    // In a downward glide currentRate falls below heldRate, so the pre-filter closes ahead of the
    // next capture. At 44.1 kHz and a rate of 4400 Hz, pre is 1980 Hz and post 1984.5 Hz.
    const auto pre = std::clamp ((float) (std::min (heldRate, currentRate) * 0.45), 20.0f, top);
    if (pre != preCutoff)
    {
        for (auto& filter : preFilter)
            filter.setCutoffFrequency (pre);
        preCutoff = pre;
    }

    const auto post = std::clamp ((float) (heldRate * 0.45), 20.0f, top);
    if (post != postCutoff)
    {
        for (auto& filter : postFilter)
            filter.setCutoffFrequency (post);
        postCutoff = post;
    }
}

void LoFiUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), (int) held.size());
    const auto numSamples = (int) block.getNumSamples();
    const auto channels = block.getSubsetChannelBlock (0, (size_t) numChannels);

    // With the rate settled on the factor already held, no capture changes a cutoff, so both
    // cascades and the hold run as one pipelined loop (for up to two channels, which share the
    // hold clock).
    if (wholeBlockCascades && numChannels <= 2 && ! rate.isSmoothing() && factorFor (sampleRate, rate.getTargetValue()) == factor)
    {
        updateCutoffs (rate.getNextValue());
        TptFilter::processCascade<TptFilter::Type::lowpass> (preFilter, postFilter, channels, [this, numChannels] (int, float* x) {
            if (holdCounter < 1)
            {
                holdCounter = factor;
                for (int ch = 0; ch < numChannels; ++ch)
                    held[(size_t) ch] = quantise (x[ch]);
            }
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] = held[(size_t) ch];
            --holdCounter;
        });
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = rate.getNextValue();
        const bool capture = holdCounter < 1;
        if (capture)
        {
            // This loop changes the factor just at a capture, so a running hold keeps its length.
            // It must come before updateCutoffs(), which reads heldRate.
            factor = factorFor (sampleRate, r);
            holdCounter = factor;
            heldRate = sampleRate / factor;
        }

        updateCutoffs (r);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto x = block.getSample (ch, i);
            for (auto& filter : preFilter)
                x = filter.processLowPass (ch, x);

            if (capture)
                held[(size_t) ch] = quantise (x);

            auto y = held[(size_t) ch];
            for (auto& filter : postFilter)
                y = filter.processLowPass (ch, y);
            block.setSample (ch, i, y);
        }

        --holdCounter;
    }

    for (int s = 0; s < numStages; ++s)
    {
        preFilter[(size_t) s].snapToZero();
        postFilter[(size_t) s].snapToZero();
    }
}

float LoFiUnit::quantise (float x) noexcept
{
    // Input of 1 or more ends as 8388607 / 8388608, while -1 stays exact. Truncation is towards
    // zero.
    return std::trunc (std::clamp (x, -1.0f, largestBelowOne) * fullScale24) / fullScale24;
}
