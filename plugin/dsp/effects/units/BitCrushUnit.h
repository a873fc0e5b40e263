#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A virtual vintage sampler: one amount moves through five presets of bit depth, hold rate,
// dither, jitter, filters and gain. The hold period jitters randomly and the quantiser adds
// triangular dither; the random sequence restarts with every reset, so a reset unit renders the
// same input identically.
class BitCrushUnit
{
public:
    struct Preset
    {
        float bits, rate, dither, jitter, preRatio, postMorph, gainDb;
    };

    static const std::array<Preset, 5> presets;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void snapSmoothersToTargets() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setAmountSetting (float amount) noexcept;

    // Applies the preset interpolated at this amount (the smoothed one).
    void setAmount (float amount) noexcept;

    const Preset& currentPreset() const noexcept { return preset; }
    double getLevels() const noexcept { return levels; }
    float getGain() const noexcept { return gain; }

private:
    // The tests switch the whole-block cascades off to compare them with the reference.
    friend struct CascadeReferenceSwitch;

    // Off, every stage runs sample by sample as while the amount glides: the reference that the
    // whole-block cascades must match bit for bit.
    void setWholeBlockCascades (bool on) noexcept { wholeBlockCascades = on; }

    // Steps the hold clock; true when this sample captures a new held value.
    bool advanceHold (float currentAmount) noexcept;
    void capture (int channel, float x) noexcept;

    std::array<TptFilter, 2> preFilter, postFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount, wet;
    juce::AudioBuffer<float> dry;
    std::vector<float> held;
    juce::Random random;
    double holdPhase = 1.0;
    double holdIncrement = 1.0;
    Preset preset { 24.0f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f };
    float gain = 1.0f;
    float lsb = 1.0f / 8388608.0f;
    double levels = 8388608.0;
    float lastAmount = -1.0f;
    float lastPreCutoff = -1.0f, lastPostCutoff = -1.0f;
    float amountSetting = 0.0f;
    double sampleRate = 44100.0;
    bool active = false;
    bool wholeBlockCascades = true;
};
