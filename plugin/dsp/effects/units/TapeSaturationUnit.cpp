/*
 * Bends each sample through a tanh curve that steepens with drive, then filters the whole block in
 * place.
 */
#include "plugin/dsp/effects/units/TapeSaturationUnit.h"

#include <cmath>

void TapeSaturationUnit::prepare (const juce::dsp::ProcessSpec& spec)
{
    tone.prepare (spec);
    tone.setType (TptFilter::Type::lowpass);
    tone.setResonance (0.707f);
}

void TapeSaturationUnit::process (const juce::dsp::AudioBlock<float>& block, float drive) noexcept
{
    // Drive 0 still bends the signal, with d = 1. Dividing by tanh(d) keeps an input of 1 at 1.
    const auto d = 4.0f * drive + 1.0f;
    const auto normaliser = 1.0f / std::tanh (d);
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            data[i] = std::tanh (d * data[i]) * normaliser;
    }
    tone.process (block);
}
