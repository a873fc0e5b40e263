/*
 * Shifts a signal's frequencies by a constant amount using single-sideband modulation. Each
 * channel runs through two parallel all-pass chains whose outputs, once the first is delayed by a
 * sample, lie about a quarter turn apart in phase over most of the band. Multiplying them by a
 * shared cosine and sine and subtracting cancels one sideband. Filter states persist between
 * blocks until they are reset or prepared again.
 */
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
        // All-pass in steps of two samples: the gain stays flat and only the phase changes. With k
        // 0.4794 and cleared state, an impulse gives 0.4794, 0, then 0.4794 * 0.4794 - 1, about
        // -0.770.
        const auto y = k[s] * (input + section.y2) - section.x2;
        section.x2 = section.x1;
        section.x1 = input;
        section.y2 = section.y1;
        section.y1 = y;
        // Each section's output is the next one's input, so section order follows the coefficient
        // table.
        input = y;
    }
    return input;
}
} // namespace

void HilbertShifter::prepare (double newSampleRate, int numChannels)
{
    rotation.prepare (newSampleRate);
    states.assign ((size_t) std::max (1, numChannels), HilbertState {});
}

void HilbertShifter::reset() noexcept
{
    std::fill (states.begin(), states.end(), HilbertState {});
    rotation.reset();
}

void HilbertShifter::process (const juce::dsp::AudioBlock<const float>& dry,
                              const juce::dsp::AudioBlock<float>& out) noexcept
{
    // Channels beyond those prepared or supplied are not written.
    const auto numCh = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), (int) states.size() });
    const auto numSamples = (int) out.getNumSamples();

    float cosines[QuadratureLfo::maximumRun];
    float sines[QuadratureLfo::maximumRun];
    for (int start = 0; start < numSamples; start += QuadratureLfo::maximumRun)
    {
        const auto n = std::min (QuadratureLfo::maximumRun, numSamples - start);
        // Filled once per run, outside the channel loop, so every channel is turned by the same
        // phase.
        rotation.fill (cosines, sines, n);

        // channel by channel, so each one's filter states stay in registers across the run
        for (int ch = 0; ch < numCh; ++ch)
        {
            auto state = states[(size_t) ch];
            const auto* x = dry.getChannelPointer ((size_t) ch) + start;
            auto* y = out.getChannelPointer ((size_t) ch) + start;
            for (int i = 0; i < n; ++i)
            {
                const auto input = x[i];
                const auto a = runPath (state.pathA, coefficientsA, input);
                const auto delayedA = state.delayedA;
                state.delayedA = a;
                const auto b = runPath (state.pathB, coefficientsB, input);
                // Path A must use its previous output here; without that one-sample delay the
                // quarter-turn relation is lost and the unwanted sideband comes through.
                y[i] = delayedA * cosines[i] - b * sines[i];
            }
            states[(size_t) ch] = state;
        }
    }
}
