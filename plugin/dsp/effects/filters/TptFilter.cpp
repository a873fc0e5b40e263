#include "plugin/dsp/effects/filters/TptFilter.h"

#include <algorithm>
#include <cmath>

void TptFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    states.resize ((size_t) std::max (1, numChannels));
    reset();
    update();
}

void TptFilter::reset() noexcept
{
    std::fill (states.begin(), states.end(), State {});
}

// Units set their corners once a block; the coefficients only change when a setting does.
void TptFilter::setCutoffFrequency (float hz) noexcept
{
    if (hz == cutoffFrequency)
        return;
    cutoffFrequency = hz;
    update();
}

void TptFilter::setResonance (float newResonance) noexcept
{
    if (newResonance == resonance)
        return;
    resonance = newResonance;
    update();
}

void TptFilter::snapToZero() noexcept
{
    for (auto& state : states)
    {
        juce::dsp::util::snapToZero (state.s1);
        juce::dsp::util::snapToZero (state.s2);
    }
}

void TptFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    const auto type = filterType;
    const auto c = coeffs;

    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        auto* left = block.getChannelPointer ((size_t) ch);
        auto* right = block.getChannelPointer ((size_t) ch + 1);
        auto a = states[(size_t) ch], b = states[(size_t) ch + 1];
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = select (tick (a, c, left[i]), type);
            right[i] = select (tick (b, c, right[i]), type);
        }
        states[(size_t) ch] = a;
        states[(size_t) ch + 1] = b;
    }
    if (ch < numChannels)
    {
        auto* data = block.getChannelPointer ((size_t) ch);
        auto a = states[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
            data[i] = select (tick (a, c, data[i]), type);
        states[(size_t) ch] = a;
    }

    snapToZero();
}

void TptFilter::processPair (TptFilter& first, TptFilter& second, const juce::dsp::AudioBlock<float>& block) noexcept
{
    TptFilter* stages[2] = { &first, &second };
    runStages<Kernel<true>, 2, -1> (stages, block, CascadeLanes::NoHook {});
}

void TptFilter::update() noexcept
{
    coeffs.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    coeffs.h = static_cast<float> (1.0 / (1.0 + R2 * coeffs.g + coeffs.g * coeffs.g));
    coeffs.gR2 = coeffs.g + R2;
}
