/*
 * Runs audio in place through swept all-pass stages with feedback, then blends it with the dry
 * signal by mix. process() first turns LFO values into one cutoff per update point, then filters
 * sample by sample, taking the next cutoff whenever the four-sample counter is at 0. prepare()
 * must come first, as process() leaves the audio untouched until then. Rate, depth, feedback and
 * mix take effect through update(), while normCentre is read directly.
 */
#include "plugin/dsp/effects/units/KorvoPhaser.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rampSeconds = 0.05;
}

KorvoPhaser::KorvoPhaser()
{
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    setCoefficientFor (cutoff);
}

// Stays below half the sample rate, where the tangent in setCoefficientFor() has its pole: 32 kHz
// gives 15680 Hz.
float KorvoPhaser::topFrequency() const noexcept
{
    return (float) std::min (0.49 * sampleRate, 20000.0);
}

// The tangent prewarps the cutoff: 1000 Hz at 44.1 kHz gives g = 0.0714 and a coefficient of
// 0.0666.
void KorvoPhaser::setCoefficientFor (float frequency) noexcept
{
    cutoff = frequency;
    const auto g = std::tan (EffectMath::pi * (double) frequency / sampleRate);
    coefficient = (float) (g / (g + 1.0));
}

void KorvoPhaser::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    maximumBlock = std::max (1, maximumBlockSize);
    const auto channels = (size_t) std::max (1, numChannels);

    stageState.assign (channels, {});
    feedbackVolume.resize (channels);
    lastOutput.assign (channels, 0.0f);

    dryWet.prepare ({ sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) channels });

    const auto lfoBlock = maximumBlockSize / 4 + 1;
    lfo.prepare (sampleRate / 4.0);
    lfo.reset();
    sweepBuffer.setSize (1, lfoBlock);

    setCoefficientFor (cutoff);
    prepared = true;
    // update() sets the smoothing targets first, so that reset() can jump to them and the first
    // block starts without a ramp.
    update();
    reset();
}

void KorvoPhaser::update() noexcept
{
    lfo.setFrequency (rate);
    lfoVolume.setTargetValue (depth * 0.5f);
    dryWet.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix));
    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void KorvoPhaser::reset() noexcept
{
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
    for (auto& stages : stageState)
        stages.fill (0.0f);

    lfo.reset();
    dryWet.reset();

    // lfoVolume advances once per update point and feedbackVolume once per sample, hence the
    // different rates for the same 50 ms.
    lfoVolume.reset (sampleRate / 4.0, rampSeconds);
    lfoVolume.setCurrentAndTargetValue (lfoVolume.getTargetValue());
    for (auto& volume : feedbackVolume)
    {
        volume.reset (sampleRate, rampSeconds);
        volume.setCurrentAndTargetValue (volume.getTargetValue());
    }
    updateCounter = 0;
}

void KorvoPhaser::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;

    // The sweep and dry buffers hold one prepared block; longer blocks go through in pieces.
    if ((int) block.getNumSamples() > maximumBlock)
    {
        for (size_t start = 0; start < block.getNumSamples(); start += (size_t) maximumBlock)
            process (block.getSubBlock (start, std::min ((size_t) maximumBlock, block.getNumSamples() - start)));
        return;
    }

    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = std::min ((int) block.getNumChannels(), (int) stageState.size());
    if (numSamples == 0 || numChannels == 0)
        return;

    // update points are the samples at which the four-sample cycle of the stream is at 0
    const auto firstUpdate = (4 - updateCounter) % 4;
    // Counter 3 and 10 samples give firstUpdate 1 and m = 3, for samples 1, 5 and 9.
    const auto m = numSamples > firstUpdate ? (numSamples - 1 - firstUpdate) / 4 + 1 : 0;

    auto* sweep = sweepBuffer.getWritePointer (0);
    if (m > 0)
    {
        lfo.fill (sweep, m);

        const auto logLow = std::log10 (20.0f);
        const auto logSpan = std::log10 (topFrequency()) - logLow;
        for (int k = 0; k < m; ++k)
        {
            const auto v = sweep[k] * lfoVolume.getNextValue();
            // Position on the logarithmic axis: with a 20 kHz top, 0.5 lands on about 632 Hz.
            const auto p = juce::jlimit (0.0f, 1.0f, v + normCentre);
            sweep[k] = std::pow (10.0f, logLow + p * logSpan);
        }
    }

    dryWet.pushDrySamples (juce::dsp::AudioBlock<const float> (block).getSubsetChannelBlock (0, (size_t) numChannels));

    int counter = updateCounter;
    int nextSweep = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        if (counter == 0)
            setCoefficientFor (sweep[nextSweep++]);

        const auto G = coefficient;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer ((size_t) ch);
            auto& stages = stageState[(size_t) ch];
            auto x = data[i] - lastOutput[(size_t) ch];

            for (auto& s : stages)
            {
                // Trapezoidal one-pole: y is the low-pass output, s the state for the next sample,
                // and 2y - x makes it an all-pass.
                const auto v = G * (x - s);
                const auto y = s + v;
                s = y + v;
                x = 2.0f * y - x;
            }

            data[i] = x;
            // Each channel has its own smoother, since a shared one would advance once per channel
            // and ramp too fast.
            lastOutput[(size_t) ch] = x * feedbackVolume[(size_t) ch].getNextValue();
        }

        counter = (counter + 1) & 3;
    }

    dryWet.mixWetSamples (block.getSubsetChannelBlock (0, (size_t) numChannels));
    updateCounter = (updateCounter + numSamples) % 4;
}
