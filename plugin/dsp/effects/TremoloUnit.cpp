/*
 * Scales all channels by one cosine-shaped gain per sample and keeps the phase running when there
 * is nothing to modulate.
 */
#include "plugin/dsp/effects/TremoloUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <cmath>

void TremoloUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    const auto step = stepFor (rateHz);

    if (! isMoving())
    {
        for (int i = 0; i < numSamples; ++i)
            advance (step);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto depth = nextDepth();
        // With depth 0.6, phase 0 gives gain 1 and phase 0.5 gives 1 - 2 * 0.5 * 0.6 = 0.4.
        const auto gain = 1.0f - (1.0f - (float) std::cos (EffectMath::twoPi * getPhase())) * 0.5f * depth;
        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, block.getSample (ch, i) * gain);
        advance (step);
    }
}
