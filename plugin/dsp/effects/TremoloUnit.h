#pragma once

#include <juce_dsp/juce_dsp.h>

// Rhythmic volume pulsing: gain 1 at phase 0 down to 1 - depth at phase 0.5. The phase runs on
// even while the depth is 0, so raising the depth continues from where the LFO stands.
class TremoloUnit
{
public:
    void prepare (double sampleRate);
    void reset() noexcept { phase = 0.0; }
    void setDepth (float depth) noexcept { depthSmoother.setTargetValue (depth); }
    void snapDepthToTarget() noexcept { depthSmoother.setCurrentAndTargetValue (depthSmoother.getTargetValue()); }
    void process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept;

    double getPhase() const noexcept { return phase; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother;
    double phase = 0.0;
    double sampleRate = 44100.0;
};
