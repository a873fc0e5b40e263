/*
 * Turns a slow sine into two channel gains, the cosine and sine of one angle times root 2, so the
 * squares of the gains add up to 2 and the centre angle gives unity on both sides. Angles are
 * gathered for a short chunk first, one depth step per sample, and applied in a second loop free
 * of library calls. The sweep and its depth are held by the base class and carry on from block to
 * block.
 */
#include "plugin/dsp/effects/units/AutoPanUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto quarterPi = 0.7853982f;
constexpr auto root2 = 1.4142135f;

// cos (pi / 4 + y) * sqrt 2 and sin (pi / 4 + y) * sqrt 2 are cos y - sin y and cos y + sin y.
// For |y| <= pi / 4 these series stop below 2e-9, far under the float rounding of the result,
// and unlike library calls they vectorise.
constexpr double factorial (int n) noexcept { return n <= 1 ? 1.0 : n * factorial (n - 1); }

inline double sinNearZero (double y) noexcept
{
    const auto y2 = y * y;
    constexpr double c3 = -1.0 / factorial (3), c5 = 1.0 / factorial (5);
    constexpr double c7 = -1.0 / factorial (7), c9 = 1.0 / factorial (9);
    return y + y * y2 * (c3 + y2 * (c5 + y2 * (c7 + y2 * c9)));
}

inline double cosNearZero (double y) noexcept
{
    const auto y2 = y * y;
    constexpr double c2 = -1.0 / factorial (2), c4 = 1.0 / factorial (4), c6 = -1.0 / factorial (6),
                     c8 = 1.0 / factorial (8), c10 = -1.0 / factorial (10);
    return 1.0 + y2 * (c2 + y2 * (c4 + y2 * (c6 + y2 * (c8 + y2 * c10))));
}
} // namespace

void AutoPanUnit::process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    setRate (rateHz);

    // At rest both factors are 1 up to rounding, and the sweep is still told how many samples went
    // by.
    if (! isMoving())
    {
        const auto centreLeft = std::cos (quarterPi) * root2;
        const auto centreRight = std::sin (quarterPi) * root2;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= centreLeft;
            right[i] *= centreRight;
        }
        skip (numSamples);
        return;
    }

    float angles[chunkLength];
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        run (n, [this, &angles] (int i, QuadratureLfo::Pair pair) {
            const auto depth = nextDepth();
            angles[i] = ((float) pair.sine * depth + 1.0f) * quarterPi;
        });

        auto* l = left + start;
        auto* r = right + start;
        for (int i = 0; i < n; ++i)
        {
            // Taking the centre off leaves y = sine * depth * pi / 4, the small range the series
            // need. With sine * depth = 1, c and s are equal, so left gets 0 and right root 2;
            // with -1 the sides swap.
            const auto y = (double) angles[i] - EffectMath::pi / 4.0;
            const auto c = cosNearZero (y);
            const auto s = sinNearZero (y);
            l[i] *= (float) (c - s);
            r[i] *= (float) (c + s);
        }
    }
}
