#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Sample-rate reduction by an integer hold factor between a band-limiting and a reconstruction
// low-pass (each an 8th-order Butterworth cascade); the held value is truncated to 24 bits.
class LoFiUnit
{
public:
    static constexpr int numStages = 4;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Glides (multiplicatively, 30 ms) to the new rate, limited to 700 Hz .. the sample rate.
    void setRate (double hz) noexcept;

    int getFactor() const noexcept { return factor; }
    double getHeldRate() const noexcept { return heldRate; }
    float getPreCutoff() const noexcept { return preCutoff; }
    float getPostCutoff() const noexcept { return postCutoff; }

    static int factorFor (double sampleRate, double rate) noexcept;

private:
    // The tests switch the whole-block cascades off to compare them with the reference.
    friend struct CascadeReferenceSwitch;

    // Off, every stage runs sample by sample as while the rate glides: the reference that the
    // whole-block cascades must match bit for bit.
    void setWholeBlockCascades (bool on) noexcept { wholeBlockCascades = on; }

    double limitRate (double hz) const noexcept;
    void updateCutoffs (double currentRate) noexcept;
    static float quantise (float x) noexcept;

    std::array<TptFilter, numStages> preFilter, postFilter;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> rate { 4400.0 };
    double requestedRate = 4400.0;
    double targetRate = 4400.0;
    double sampleRate = 44100.0;
    int factor = 1;
    int holdCounter = 0;
    double heldRate = 44100.0;
    float preCutoff = -1.0f;
    float postCutoff = -1.0f;
    std::vector<float> held;
    bool wholeBlockCascades = true;
};
