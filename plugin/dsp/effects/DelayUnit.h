#pragma once

#include "plugin/dsp/effects/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

// Echoes from a delay line whose feedback path passes a low cut and a high cut. Produces the
// echoes alone; the chain mixes them with the dry signal.
class DelayUnit
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void setTargets (float delaySamples, float lowCutHz, float highCutHz) noexcept;
    void setFeedback (float gain) noexcept { feedback = gain; }
    void snapToTargets() noexcept;

    // Reads the dry input (which feeds the line) and writes the echo into out.
    void process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept;

private:
    template <bool lowActive, bool highActive, int fixedChannels>
    void run (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out, int numChannels) noexcept;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    TptFilter lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime, lowCutHz, highCutHz;
    float feedback = 0.65f;
    double sampleRate = 44100.0;
    int channels = 1;
};
