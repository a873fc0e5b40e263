#include "plugin/dsp/effects/HilbertShifter.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float coefficientsA[HilbertShifter::numSections] = { 0.4794008f, 0.8762185f, 0.97659755f, 0.9974992f };
constexpr float coefficientsB[HilbertShifter::numSections] = { 0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f };

inline float runPath (std::array<HilbertShifter::AllpassSection, HilbertShifter::numSections>& path,
                      const float (&k)[HilbertShifter::numSections], float input) noexcept
{
    for (int s = 0; s < HilbertShifter::numSections; ++s)
    {
        auto& section = path[(size_t) s];
        const auto y = k[s] * (input + section.y2) - section.x2;
        section.x2 = section.x1;
        section.x1 = input;
        section.y2 = section.y1;
        section.y1 = y;
        input = y;
    }
    return input;
}
} // namespace

void HilbertShifter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    shift.reset ((int) std::floor ((double) 0.05f * sampleRate));
    states.assign ((size_t) std::max (1, numChannels), HilbertState {});
    shiftPhase = 0.0;
}

void HilbertShifter::reset() noexcept
{
    std::fill (states.begin(), states.end(), HilbertState {});
    shiftPhase = 0.0;
}

void HilbertShifter::process (const juce::dsp::AudioBlock<const float>& dry,
                              const juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto numCh = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), (int) states.size() });
    const auto numSamples = (int) out.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto f = shift.getNextValue();
        shiftPhase += EffectMath::twoPi * (double) f / sampleRate;
        if (shiftPhase >= EffectMath::twoPi)
            shiftPhase -= EffectMath::twoPi;
        else if (shiftPhase < 0.0)
            shiftPhase += EffectMath::twoPi;

        const auto c = (float) std::cos (shiftPhase);
        const auto s = (float) std::sin (shiftPhase);

        for (int ch = 0; ch < numCh; ++ch)
        {
            auto& state = states[(size_t) ch];
            const auto x = dry.getSample (ch, i);
            const auto a = runPath (state.pathA, coefficientsA, x);
            const auto delayedA = state.delayedA;
            state.delayedA = a;
            const auto b = runPath (state.pathB, coefficientsB, x);
            out.setSample (ch, i, delayedA * c - b * s);
        }
    }
}
