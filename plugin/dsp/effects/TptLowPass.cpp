/*
 * Sets up the coefficients and per-channel state that the inline filter step reads; each setter
 * recomputes the coefficients at once and leaves the state running.
 */
#include "plugin/dsp/effects/TptLowPass.h"

#include <algorithm>
#include <cmath>

void TptLowPass::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // At least one channel is kept, so channel 0 stays valid for a count of 0.
    s1.resize ((size_t) std::max (1, numChannels));
    s2.resize ((size_t) std::max (1, numChannels));
    reset();
    update();
}

void TptLowPass::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void TptLowPass::setCutoffFrequency (float hz) noexcept
{
    cutoffFrequency = hz;
    update();
}

void TptLowPass::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    update();
}

void TptLowPass::snapToZero() noexcept
{
    for (auto* states : { &s1, &s2 })
        for (auto& state : *states)
            juce::dsp::util::snapToZero (state);
}

void TptLowPass::update() noexcept
{
    // The tangent makes the cutoff land exactly where asked; hz must stay below half the sample
    // rate, where it diverges.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}
