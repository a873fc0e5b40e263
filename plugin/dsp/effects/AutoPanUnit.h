#pragma once

#include <juce_dsp/juce_dsp.h>

// Sweeps the first two channels across the stereo field with an equal-power pan law; leaves a
// mono signal alone.
class AutoPanUnit
{
public:
    void prepare (double sampleRate);
    void reset() noexcept { phase = 0.0; }
    void setDepth (float depth) noexcept { depthSmoother.setTargetValue (depth); }
    void snapDepthToTarget() noexcept { depthSmoother.setCurrentAndTargetValue (depthSmoother.getTargetValue()); }
    void process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept;

    double getPhase() const noexcept { return phase; }
    void setPhase (double newPhase) noexcept { phase = newPhase; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother;
    double phase = 0.0;
    double sampleRate = 44100.0;
};
