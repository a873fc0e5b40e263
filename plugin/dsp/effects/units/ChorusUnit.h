#pragma once

#include "plugin/dsp/effects/OfferedStorage.h"
#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// A sine-swept delay with feedback and a dry/wet mix, the chorus and the flanger of the chain.
// Sample for sample the same as juce::dsp::Chorus, at a fraction of its cost: the sweep, the
// delay taps and the smoothed gains are worked out once per sample for all channels, and the
// channels run in pairs through one inline delay line.
//
// The line (about 40 KB a channel at 48 kHz) can be left out at prepare and made on demand
// through lineStorage(); a line offered from another thread is taken up by the next process.
// Until the unit has one it outputs silence, as the delay unit echoes silence without its line.
class ChorusUnit
{
public:
    void setRate (float hz) noexcept;
    void setDepth (float newDepth) noexcept;
    void setCentreDelay (float milliseconds) noexcept;
    void setFeedback (float gain) noexcept;
    void setMix (float wetProportion) noexcept;

    // Not beside process; keeps the line (resized to the new shape) when it had one.
    void prepare (const juce::dsp::ProcessSpec& spec, bool withLine = true);
    void reset() noexcept;
    StorageSlot& lineStorage() noexcept { return line; }
    bool hasLine() const noexcept { return line.isHeld(); }

    // Works in place on every channel of the block; the block has the prepared channel count.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void update() noexcept;
    void prepareSamples (const ModulatedDelayLine& delayLine, int numSamples, bool rampingGains) noexcept;
    template <int pairWidth, bool rampingGains>
    void runChannels (ModulatedDelayLine& delayLine, const juce::dsp::AudioBlock<float>& block, size_t firstChannel, int blockOffset, int sampleOffset,
                      int numSamples) noexcept;
    template <bool rampingGains>
    void runAllChannels (ModulatedDelayLine& delayLine, const juce::dsp::AudioBlock<float>& block, size_t numChannels,
                         int blockOffset, int sampleOffset, int numSamples) noexcept;

    static void fillGains (Smoothed& gain, float* destination, int numSamples) noexcept;

    OfferedStorage<ModulatedDelayLine, ModulatedDelayLine::Shape> line { &ModulatedDelayLine::fitTo };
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
