#include "plugin/dsp/effects/DelayUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <array>
#include <cmath>

void DelayUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = (int) spec.numChannels;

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
    const auto numChannels = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), channels });

    lowCutHz.skip (numSamples);
    highCutHz.skip (numSamples);
    const bool lowActive = lowCutHz.isSmoothing() || lowCutHz.getCurrentValue() > 20.01f;
    const bool highActive = highCutHz.isSmoothing()
                            || highCutHz.getCurrentValue() < (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;

    if (lowActive)
        lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    else
        lowCut.reset();
    if (highActive)
        highCut.setCutoffFrequency (highCutHz.getCurrentValue());
    else
        highCut.reset();

    switch ((lowActive ? 1 : 0) + (highActive ? 2 : 0))
    {
        case 1:  run<true, false> (dry, out, numChannels); break;
        case 2:  run<false, true> (dry, out, numChannels); break;
        case 3:  run<true, true> (dry, out, numChannels); break;
        default: run<false, false> (dry, out, numChannels); break;
    }

    if (lowActive)
        lowCut.snapToZero();
    if (highActive)
        highCut.snapToZero();
}

template <bool lowActive, bool highActive>
void DelayUnit::run (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out, int numChannels) noexcept
{
    const auto numSamples = (int) out.getNumSamples();

    // The cuts' state lives in locals for the loop: the line's stores cannot alias them, so the
    // recurrences stay in registers.
    constexpr int localChannels = 2;
    const bool local = numChannels <= localChannels;
    std::array<TptFilter::State, localChannels> lowLocal {}, highLocal {};
    if (local)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            lowLocal[(size_t) ch] = lowCut.state (ch);
            highLocal[(size_t) ch] = highCut.state (ch);
        }
    auto* lowStates = local ? lowLocal.data() : &lowCut.state (0);
    auto* highStates = local ? highLocal.data() : &highCut.state (0);
    const auto lowCoefficients = lowCut.coefficients();
    const auto highCoefficients = highCut.coefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = delayTime.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto r = line.popSample (ch, d, true);
            if constexpr (lowActive)
                r = TptFilter::tick (lowStates[ch], lowCoefficients, r).high;
            if constexpr (highActive)
                r = TptFilter::tick (highStates[ch], highCoefficients, r).low;
            line.pushSample (ch, r * feedback + dry.getSample (ch, i));
            out.setSample (ch, i, r);
        }
    }

    if (local)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            lowCut.state (ch) = lowLocal[(size_t) ch];
            highCut.state (ch) = highLocal[(size_t) ch];
        }
}
