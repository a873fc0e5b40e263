#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The phase and the gliding depth that tremolo and auto pan build on. The phase counts cycles in
// 0..1 and runs on whatever the depth, so a depth raised later continues from where it stands.
class DepthLfo
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        depthGlide.reset ((int) std::floor ((double) 0.03f * sampleRate));
    }

    void reset() noexcept { phase = 0.0; }
    void setDepth (float target) noexcept { depthGlide.setTargetValue (target); }
    void snapDepthToTarget() noexcept { depthGlide.setCurrentAndTargetValue (depthGlide.getTargetValue()); }

    double getPhase() const noexcept { return phase; }
    void setPhase (double newPhase) noexcept { phase = newPhase; }

protected:
    // False when the depth stands at 0, so the unit can leave the audio alone.
    bool isMoving() const noexcept { return depthGlide.isSmoothing() || depthGlide.getTargetValue() != 0.0f; }
    float nextDepth() noexcept { return depthGlide.getNextValue(); }

    double stepFor (float rateHz) const noexcept { return (double) rateHz / sampleRate; }
    void advance (double step) noexcept
    {
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthGlide;
    double phase = 0.0;
    double sampleRate = 44100.0;
};
