/*
 * Scales the first two channels in place by the cosine and sine of one pan angle, recomputed per
 * sample while moving and otherwise fixed at the centre.
 */
#include "plugin/dsp/effects/AutoPanUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <cmath>

void AutoPanUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    const auto step = stepFor (rateHz);
    constexpr auto quarterPi = 0.7853982f;
    constexpr auto root2 = 1.4142135f;

    const bool moving = isMoving();
    // At the centre both factors are about 0.7071, so root2 brings each gain to about 1.
    const auto centreLeft = std::cos (quarterPi) * root2;
    const auto centreRight = std::sin (quarterPi) * root2;

    for (int i = 0; i < numSamples; ++i)
    {
        if (moving)
        {
            const auto depth = nextDepth();
            // At depth 1 the angle spans 0 to pi/2; a sine of 1 silences left and gives right
            // about 1.414.
            const auto angle = ((float) std::sin (EffectMath::twoPi * getPhase()) * depth + 1.0f) * quarterPi;
            left[i] *= std::cos (angle) * root2;
            right[i] *= std::sin (angle) * root2;
        }
        else
        {
            left[i] *= centreLeft;
            right[i] *= centreRight;
        }

        advance (step);
    }
}
