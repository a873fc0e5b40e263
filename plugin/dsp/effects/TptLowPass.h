#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The framework's state-variable (topology-preserving transform) low-pass, with the same
// coefficients and the same arithmetic sample for sample, but inline: cascades that run it for
// every sample of every stage spend most of their time in the call otherwise. The high-pass
// output of the same filter is there for units that cut lows.
class TptLowPass
{
public:
    void prepare (double newSampleRate, int numChannels);
    void reset() noexcept;
    void setCutoffFrequency (float hz) noexcept;
    void setResonance (float newResonance) noexcept;
    void snapToZero() noexcept;

    float processSample (int channel, float input) noexcept { return step (channel, input).low; }
    float processHighPassSample (int channel, float input) noexcept { return step (channel, input).high; }

private:
    struct Outputs
    {
        float high, low;
    };

    Outputs step (int channel, float input) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];
        const auto yHP = h * (input - ls1 * (g + R2) - ls2);
        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return { yHP, yLP };
    }

    void update() noexcept;

    double sampleRate = 44100.0;
    float cutoffFrequency = 1000.0f;
    float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    std::vector<float> s1 { 2 }, s2 { 2 };
};
