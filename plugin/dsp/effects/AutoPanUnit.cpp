#include "plugin/dsp/effects/AutoPanUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <cmath>

void AutoPanUnit::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depthSmoother.reset ((int) std::floor ((double) 0.03f * sampleRate));
}

void AutoPanUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    const auto step = (double) rateHz / sampleRate;
    constexpr auto quarterPi = 0.7853982f;
    constexpr auto root2 = 1.4142135f;

    const bool moving = depthSmoother.isSmoothing() || depthSmoother.getTargetValue() != 0.0f;
    const auto centreLeft = std::cos (quarterPi) * root2;
    const auto centreRight = std::sin (quarterPi) * root2;

    for (int i = 0; i < numSamples; ++i)
    {
        if (moving)
        {
            const auto depth = depthSmoother.getNextValue();
            const auto angle = ((float) std::sin (EffectMath::twoPi * phase) * depth + 1.0f) * quarterPi;
            left[i] *= std::cos (angle) * root2;
            right[i] *= std::sin (angle) * root2;
        }
        else
        {
            left[i] *= centreLeft;
            right[i] *= centreRight;
        }

        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}
