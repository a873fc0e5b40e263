/*
 * Feeds the dry input into a delay line whose output returns through two optional cuts, and writes
 * only the echoes. For each block, process decides which cuts are needed and picks the version of
 * run built for that combination, so the sample loop carries no tests for them. The delay time
 * glides per sample while the cut frequencies move once per block. Targets from setTargets are
 * approached only as process runs; snapToTargets reaches them at once.
 */
#include "plugin/dsp/effects/DelayUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

void DelayUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = (int) spec.numChannels;

    // Room for two seconds plus one block: 96512 samples at 48 kHz with blocks of 512.
    line.setMaximumDelayInSamples ((int) spec.maximumBlockSize + (int) (2.0 * sampleRate));
    line.prepare (spec);

    for (auto* filter : { &lowCut, &highCut })
    {
        filter->prepare (sampleRate, channels);
        filter->setResonance (1.0f / std::sqrt (2.0f));
    }

    const auto ramp = (int) std::floor ((double) 0.05f * sampleRate);
    for (auto* smoother : { &delayTime, &lowCutHz, &highCutHz })
        smoother->reset (ramp);
}

void DelayUnit::reset() noexcept
{
    line.reset();
    lowCut.reset();
    highCut.reset();
}

void DelayUnit::setTargets (float delaySamples, float lowCutTarget, float highCutTarget) noexcept
{
    delayTime.setTargetValue (delaySamples);
    lowCutHz.setTargetValue (lowCutTarget);
    highCutHz.setTargetValue (highCutTarget);
}

void DelayUnit::snapToTargets() noexcept
{
    for (auto* smoother : { &delayTime, &lowCutHz, &highCutHz })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    highCut.setCutoffFrequency (highCutHz.getCurrentValue());
}

void DelayUnit::process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto numSamples = (int) out.getNumSamples();
    // The line and the cuts were prepared for a fixed number of channels, so further output
    // channels are left untouched.
    const auto numChannels = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), channels });

    // Moves both ramps a whole block ahead, so the cuts run the block at the frequency the ramp
    // reaches at its end.
    lowCutHz.skip (numSamples);
    highCutHz.skip (numSamples);
    // A cut that has settled at its open end is bypassed: the low cut at or below 20.01 Hz, the
    // high cut from 19980 Hz at 48 kHz, or from about 19825 Hz at 44.1 kHz. While a ramp is moving
    // the cut stays in.
    const bool lowActive = lowCutHz.isSmoothing() || lowCutHz.getCurrentValue() > 20.01f;
    const bool highActive = highCutHz.isSmoothing()
                            || highCutHz.getCurrentValue() < (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;

    // A bypassed cut is cleared, so it later starts from silence and not from the memory of older
    // audio.
    if (lowActive)
        lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    else
        lowCut.reset();
    if (highActive)
        highCut.setCutoffFrequency (highCutHz.getCurrentValue());
    else
        highCut.reset();

    const bool stereo = numChannels == 2;
    // The low cut counts 1 and the high cut 2, so 3 means both. A fixedChannels of 0 makes run use
    // numChannels, which covers mono and more than two channels.
    switch ((lowActive ? 1 : 0) + (highActive ? 2 : 0))
    {
        case 1:  stereo ? run<true, false, 2> (dry, out, numChannels) : run<true, false, 0> (dry, out, numChannels); break;
        case 2:  stereo ? run<false, true, 2> (dry, out, numChannels) : run<false, true, 0> (dry, out, numChannels); break;
        case 3:  stereo ? run<true, true, 2> (dry, out, numChannels) : run<true, true, 0> (dry, out, numChannels); break;
        default: stereo ? run<false, false, 2> (dry, out, numChannels) : run<false, false, 0> (dry, out, numChannels); break;
    }

    if (lowActive)
        lowCut.snapToZero();
    if (highActive)
        highCut.snapToZero();
}

template <bool lowActive, bool highActive, int fixedChannels>
void DelayUnit::run (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out, int numChannels) noexcept
{
    const auto numSamples = (int) out.getNumSamples();
    const auto channelCount = fixedChannels > 0 ? fixedChannels : numChannels;

    // With a fixed channel count the cuts' state lives in locals that nothing else can reach, so
    // the recurrences stay in registers across the line's calls.
    constexpr int localCount = fixedChannels > 0 ? fixedChannels : 1;
    TptFilter::State lowLocal[localCount], highLocal[localCount];
    if constexpr (fixedChannels > 0)
        for (int ch = 0; ch < fixedChannels; ++ch)
        {
            // Both states are copied even if only one cut is active, because the copy back after
            // the loop writes both.
            lowLocal[ch] = lowCut.state (ch);
            highLocal[ch] = highCut.state (ch);
        }
    const auto lowState = [&] (int ch) -> TptFilter::State& {
        if constexpr (fixedChannels > 0)
            return lowLocal[ch];
        else
            return lowCut.state (ch);
    };
    const auto highState = [&] (int ch) -> TptFilter::State& {
        if constexpr (fixedChannels > 0)
            return highLocal[ch];
        else
            return highCut.state (ch);
    };
    const auto lowCoefficients = lowCut.coefficients();
    const auto highCoefficients = highCut.coefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        // One delay time per sample frame, so the channels stay aligned while the time glides.
        const auto d = delayTime.getNextValue();
#pragma GCC unroll 2
        for (int ch = 0; ch < channelCount; ++ch)
        {
            // The pop has to come first because the push needs its result for the feedback. One
            // pop and one push per channel and sample keep the read and write positions in step.
            auto r = line.popSample (ch, d, true);
            if constexpr (lowActive)
                r = TptFilter::tick (lowState (ch), lowCoefficients, r).high;
            if constexpr (highActive)
                r = TptFilter::tick (highState (ch), highCoefficients, r).low;
            // The cuts sit inside the loop, so each repeat is filtered once more. With both
            // bypassed and a feedback of 0.65, a pulse of 1 returns as 1, 0.65, then 0.4225.
            line.pushSample (ch, r * feedback + dry.getSample (ch, i));
            out.setSample (ch, i, r);
        }
    }

    if constexpr (fixedChannels > 0)
        for (int ch = 0; ch < fixedChannels; ++ch)
        {
            lowCut.state (ch) = lowLocal[ch];
            highCut.state (ch) = highLocal[ch];
        }
}
