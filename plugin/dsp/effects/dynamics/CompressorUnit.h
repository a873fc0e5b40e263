#pragma once

#include "plugin/dsp/effects/dynamics/CompressorActivity.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The compressor effect: a peak-following compressor with the framework compressor's gain law
// and ballistics, sample for sample, then a make-up gain, and the record of how much it reduced
// the level for the editor's activity graph.
class CompressorUnit
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void setParameters (float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupGain) noexcept;
    void snapMakeupToTarget() noexcept { makeup.setCurrentAndTargetValue (makeup.getTargetValue()); }

    // Compresses block in place; dry is the unprocessed input (for the activity record), and
    // blockOffset the position of this sub-block inside the caller's block.
    void process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& block,
                  CompressorActivity* activity, int blockOffset) noexcept;

    // Records input against output into the activity bins.
    static void recordActivity (CompressorActivity& activity, const juce::dsp::AudioBlock<const float>& input,
                                const juce::dsp::AudioBlock<const float>& output, int numChannels, int blockOffset) noexcept;

private:
    void updateLaw() noexcept;
    float smoothingCoefficient (float timeMs) const noexcept;
    void compressChannel (float* data, float& envelope, int numSamples, const float* makeupGains, float makeupGain) const noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;

    // derived from the settings above
    float threshold = 1.0f, thresholdInverse = 1.0f, exponent = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

    std::vector<float> envelopes;    // peak follower state per channel
    std::vector<float> makeupGains;  // the make-up ramp of one sub-block
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeup { 1.0f };
};
