#include "plugin/dsp/effects/units/DelayUnit.h"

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
    const Cuts cuts { lowActive, highActive };

    for (int start = 0; start < numSamples;)
    {
        const auto span = std::min ({ numSamples - start, line.samplesBeforeWrap(), (int) glideTaps.size() });
        if (gliding)
            for (int i = 0; i < span; ++i)
                glideTaps[(size_t) i] = line.tapFor (delayTime.getNextValue());
        const Taps taps { gliding ? glideTaps.data() : &steadyTap, gliding ? 1 : 0 };

        int ch = 0;
        for (; ch + 1 < numChannels; ch += 2)
            runChannels<2> (dry, out, ch, start, span, taps, cuts);
        if (ch < numChannels)
            runChannels<1> (dry, out, ch, start, span, taps, cuts);

        line.advance (span);
        start += span;
    }

    if (lowActive)
        lowCut.snapToZero();
    if (highActive)
        highCut.snapToZero();
}

template <int pairWidth>
void DelayUnit::runChannels (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out,
                             int firstChannel, int start, int numSamples, Taps taps, Cuts cuts) noexcept
{
    static_assert (pairWidth == 1 || pairWidth == 2);
    const int channel[2] = { firstChannel, firstChannel + pairWidth - 1 };
    ModulatedDelayLine::Ring ring[2] = { line.ring (channel[0]), line.ring (channel[1]) };
    const float* in[2] = { dry.getChannelPointer ((size_t) channel[0]) + start,
                           dry.getChannelPointer ((size_t) channel[1]) + start };
    float* echo[2] = { out.getChannelPointer ((size_t) channel[0]) + start,
                       out.getChannelPointer ((size_t) channel[1]) + start };

    const auto firstSlot = line.position();
    const auto* tapAt = taps.first;
    for (int i = 0; i < numSamples; ++i, tapAt += taps.stride)
    {
        const auto tap = *tapAt;
        const auto slot = firstSlot + i;
        for (int c = 0; c < pairWidth; ++c)
        {
            auto r = ring[c].read (slot, tap);
            if (cuts.low)
                r = lowCut.processHighPass (channel[c], r);
            if (cuts.high)
                r = highCut.processLowPass (channel[c], r);
            ring[c].write (slot, r * feedback + in[c][i]);
            echo[c][i] = r;
        }
    }
}
