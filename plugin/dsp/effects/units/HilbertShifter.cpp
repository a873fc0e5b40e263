#include "plugin/dsp/effects/units/HilbertShifter.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float coefficientsA[HilbertShifter::numSections] = { 0.4794008f, 0.8762185f, 0.97659755f, 0.9974992f };
constexpr float coefficientsB[HilbertShifter::numSections] = { 0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f };

// One all-pass chain held in locals for a run of samples. A section's input is the previous
// section's output, so the chain keeps the input history once and each section's outputs.
struct PathRun
{
    using Path = std::array<HilbertShifter::AllpassSection, HilbertShifter::numSections>;
    static constexpr int n = HilbertShifter::numSections;

    explicit PathRun (const Path& path) noexcept : in1 (path[0].x1), in2 (path[0].x2)
    {
        for (int s = 0; s < n; ++s)
        {
            y1[s] = path[(size_t) s].y1;
            y2[s] = path[(size_t) s].y2;
        }
    }

    void storeInto (Path& path) const noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            auto& section = path[(size_t) s];
            section.x1 = s == 0 ? in1 : y1[s - 1];
            section.x2 = s == 0 ? in2 : y2[s - 1];
            section.y1 = y1[s];
            section.y2 = y2[s];
        }
    }

    float step (const float (&k)[n], float input) noexcept
    {
        float y[n];
        auto x = input;
#pragma GCC unroll 4
        for (int s = 0; s < n; ++s)
        {
            y[s] = k[s] * (x + y2[s]) - (s == 0 ? in2 : y2[s - 1]);
            x = y[s];
        }
        in2 = in1;
        in1 = input;
#pragma GCC unroll 4
        for (int s = 0; s < n; ++s)
        {
            y2[s] = y1[s];
            y1[s] = y[s];
        }
        return x;
    }

    float in1, in2;
    float y1[n], y2[n];
};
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
    const auto numCh = std::min ({ (int) out.getNumChannels(), (int) dry.getNumChannels(), (int) states.size() });
    const auto numSamples = (int) out.getNumSamples();

    float cosines[QuadratureLfo::maximumRun];
    float sines[QuadratureLfo::maximumRun];
    for (int start = 0; start < numSamples; start += QuadratureLfo::maximumRun)
    {
        const auto n = std::min (QuadratureLfo::maximumRun, numSamples - start);
        rotation.fill (cosines, sines, n);

        // channel by channel, so each one's filter states stay in registers across the run
        for (int ch = 0; ch < numCh; ++ch)
        {
            auto& state = states[(size_t) ch];
            PathRun pathA (state.pathA), pathB (state.pathB);
            auto delayedA = state.delayedA;
            const auto* x = dry.getChannelPointer ((size_t) ch) + start;
            auto* y = out.getChannelPointer ((size_t) ch) + start;
            for (int i = 0; i < n; ++i)
            {
                const auto input = x[i];
                const auto a = pathA.step (coefficientsA, input);
                const auto b = pathB.step (coefficientsB, input);
                y[i] = delayedA * cosines[i] - b * sines[i];
                delayedA = a;
            }
            pathA.storeInto (state.pathA);
            pathB.storeInto (state.pathB);
            state.delayedA = delayedA;
        }
    }
}
