#include "plugin/dsp/effects/DelayUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

void DelayUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = (int) spec.numChannels;

    line.prepare (channels, (int) spec.maximumBlockSize + (int) (2.0 * sampleRate));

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

    const bool gliding = delayTime.isSmoothing();
    const auto steadyTap = line.tapFor (delayTime.getTargetValue());

    for (int i = 0; i < numSamples;)
    {
        const auto runStart = i;
        const auto runEnd = std::min (numSamples, i + line.samplesBeforeWrap());
        const auto firstSlot = line.position();
        for (; i < runEnd; ++i)
        {
            const auto tap = gliding ? line.tapFor (delayTime.getNextValue()) : steadyTap;
            const auto slot = firstSlot + (i - runStart);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto r = line.read (ch, slot, tap);
                if (lowActive)
                    r = lowCut.processHighPassSample (ch, r);
                if (highActive)
                    r = highCut.processSample (ch, r);
                line.write (ch, slot, r * feedback + dry.getSample (ch, i));
                out.setSample (ch, i, r);
            }
        }
        line.advance (runEnd - runStart);
    }

    if (lowActive)
        lowCut.snapToZero();
    if (highActive)
        highCut.snapToZero();
}
