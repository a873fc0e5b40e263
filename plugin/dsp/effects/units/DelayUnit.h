#pragma once

#include "plugin/dsp/effects/OfferedStorage.h"
#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"
#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Echoes from a delay line whose feedback path passes a low cut and a high cut. Produces the
// echoes alone; the chain mixes them with the dry signal.
//
// The line holds two seconds of every channel (about 1.5 MB at 48 kHz stereo), so a unit can be
// prepared without it and have it made on demand through lineStorage(); a line offered from
// another thread is also taken up by the next process. Until it has one the unit echoes silence
// and remembers nothing.
class DelayUnit
{
public:
    // Not beside process; keeps the line (resized to the new shape) when it had one.
    void prepare (const juce::dsp::ProcessSpec& spec, bool withLine = true);
    // The line's slot: made, offered and taken up as a StorageSlot says.
    StorageSlot& lineStorage() noexcept { return line; }
    bool hasLine() const noexcept { return line.isHeld(); }
    void reset() noexcept;

    void setTargets (float delaySamples, float lowCutHz, float highCutHz) noexcept;
    void setFeedback (float gain) noexcept { feedback = gain; }
    void snapToTargets() noexcept;

    // Reads the dry input (which feeds the line) and writes the echo into out.
    void process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept;

private:
    // The delay of each sample of a span, or one delay for all of them (stride 0).
    struct Taps
    {
        const ModulatedDelayLine::Tap* first;
        int stride;
    };
    struct Cuts
    {
        bool low, high;
    };

    template <int pairWidth>
    void runChannels (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out,
                      int firstChannel, int start, int numSamples, Taps taps, Cuts cuts) noexcept;

    OfferedStorage<ModulatedDelayLine, ModulatedDelayLine::Shape> line { &ModulatedDelayLine::fitTo };
    std::array<ModulatedDelayLine::Tap, 64> glideTaps {};
    TptFilter lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime, lowCutHz, highCutHz;
    float feedback = 0.65f;
    double sampleRate = 44100.0;
    int channels = 1;
};
