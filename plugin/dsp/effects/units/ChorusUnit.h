#pragma once

#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// A sine-swept delay with feedback and a dry/wet mix, the chorus and the flanger of the chain.
// Sample for sample the same as juce::dsp::Chorus, at a fraction of its cost: the sweep, the
// delay taps and the smoothed gains are worked out once per sample for all channels, and the
// channels run in pairs through one inline delay line.
class ChorusUnit
{
public:
    void setRate (float hz) noexcept;
    void setDepth (float newDepth) noexcept;
    void setCentreDelay (float milliseconds) noexcept;
    void setFeedback (float gain) noexcept;
    void setMix (float wetProportion) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Works in place on every channel of the block; the block has the prepared channel count.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void update() noexcept;
    void prepareSamples (int numSamples, bool rampingGains) noexcept;
    template <int pairWidth, bool rampingGains>
    void runChannels (const juce::dsp::AudioBlock<float>& block, size_t firstChannel, int blockOffset, int sampleOffset,
                      int numSamples) noexcept;
    template <bool rampingGains>
    void runAllChannels (const juce::dsp::AudioBlock<float>& block, size_t numChannels, int blockOffset,
                         int sampleOffset, int numSamples) noexcept;

    static void fillGains (Smoothed& gain, float* destination, int numSamples) noexcept;

    ModulatedDelayLine line;
    Smoothed frequency { 440.0f }, sweepDepth, feedbackGain, dryGain, wetGain;
    std::vector<ModulatedDelayLine::Tap> taps;
    std::vector<float> feedbacks, dries, wets;
    std::vector<float> lastOutput;

    double sampleRate = 44100.0;
    float sampleRateAsFloat = 44100.0f;
    float phase = 0.0f;
    int maxBlockSize = 1;

    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
};
