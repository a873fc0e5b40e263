#include "plugin/dsp/effects/TremoloUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <cmath>

void TremoloUnit::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depthSmoother.reset ((int) std::floor ((double) 0.03f * sampleRate));
}

void TremoloUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    const auto step = (double) rateHz / sampleRate;

    const auto advance = [this, step] {
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    };

    if (! depthSmoother.isSmoothing() && depthSmoother.getTargetValue() == 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            advance();
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto depth = depthSmoother.getNextValue();
        const auto gain = 1.0f - (1.0f - (float) std::cos (EffectMath::twoPi * phase)) * 0.5f * depth;
        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, block.getSample (ch, i) * gain);
        advance();
    }
}
