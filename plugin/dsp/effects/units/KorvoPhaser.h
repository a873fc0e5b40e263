#pragma once

#include "plugin/dsp/effects/modulation/SineOscillator.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Six first-order all-pass stages sharing one cutoff that a sine LFO sweeps on a logarithmic
// frequency axis, with feedback from the last stage to the input. The cutoff is updated every
// fourth sample of the continuous stream, so the output does not depend on how it is cut into
// blocks. Always fully wet; the chain blends it with the dry signal.
class KorvoPhaser
{
public:
    static constexpr int numStages = 6;

    KorvoPhaser();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void update() noexcept;
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Settings; update() makes them take effect.
    float rate = 1.0f;
    float depth = 0.5f;
    float feedback = 0.0f;
    float mix = 0.5f;
    float centreFrequency = 1300.0f;
    float normCentre = 0.5f;

    double getSampleRate() const noexcept { return sampleRate; }
    float getCutoff() const noexcept { return cutoff; }

private:
    float topFrequency() const noexcept;
    void setCoefficientFor (float frequency) noexcept;

    SineOscillator lfo;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lfoVolume;
    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> feedbackVolume;
    juce::dsp::DryWetMixer<float> dryWet;
    std::vector<float> lastOutput;
    juce::AudioBuffer<float> sweepBuffer;
    double sampleRate = 44100.0;
    int updateCounter = 0;
    int maximumBlock = 1;
    float cutoff = 1000.0f;
    float coefficient = 0.0f;
    std::vector<std::array<float, numStages>> stageState;
    bool prepared = false;
};
