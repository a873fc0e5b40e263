#pragma once

#include "plugin/dsp/effects/CompressorActivity.h"

#include <juce_dsp/juce_dsp.h>

// The compressor effect: the framework's peak-following compressor, then a make-up gain, and the
// record of how much it reduced the level for the editor's activity graph.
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
    juce::dsp::Compressor<float> compressor;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeup { 1.0f };
};
