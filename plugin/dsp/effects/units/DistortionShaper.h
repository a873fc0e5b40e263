#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// The distortion effect's stateless waveshapers: a normalised tanh that keeps full scale at full
// scale for every drive, and a hard clip at full scale.
struct DistortionShaper
{
    static void process (const juce::dsp::AudioBlock<float>& block, int type, float drive) noexcept
    {
        const auto numSamples = block.getNumSamples();
        if (type == 1)
        {
            const auto k = 9.0f * drive + 1.0f;
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            {
                auto* data = block.getChannelPointer (ch);
                for (size_t i = 0; i < numSamples; ++i)
                {
                    const auto y = k * data[i];
                    data[i] = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
                }
            }
            return;
        }

        const auto k = 9.9f * drive + 0.1f;
        const auto normaliser = 1.0f / std::tanh (k);
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = std::tanh (k * data[i]) * normaliser;
        }
    }
};
