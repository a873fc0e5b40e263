#pragma once

#include "plugin/dsp/effects/modulation/QuadratureLfo.h"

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

    void reset() noexcept { cycle.setPhase (0.0); }
    void setDepth (float target) noexcept { depthGlide.setTargetValue (target); }
    void snapDepthToTarget() noexcept { depthGlide.setCurrentAndTargetValue (depthGlide.getTargetValue()); }

    double getPhase() const noexcept { return cycle.getPhase(); }
    void setPhase (double newPhase) noexcept { cycle.setPhase (newPhase); }

protected:
    // Samples a unit works on at a time, so its per-sample gains fit in a small stack array.
    static constexpr int chunkLength = QuadratureLfo::maximumRun;

    // False when the depth stands at 0, so the unit can leave the audio alone.
    bool isMoving() const noexcept { return depthGlide.isSmoothing() || depthGlide.getTargetValue() != 0.0f; }
    float nextDepth() noexcept { return depthGlide.getNextValue(); }

    void setRate (float rateHz) noexcept { cycle.setIncrement ((double) rateHz / sampleRate); }

    // perSample (index, cosine and sine of 2 pi times the phase) for the next samples, each
    // followed by one step of the phase.
    template <typename PerSample>
    void run (int numSamples, PerSample&& perSample) noexcept
    {
        cycle.run (numSamples, perSample);
    }

    void skip (int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            cycle.advance();
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthGlide;
    QuadratureLfo cycle;
    double sampleRate = 44100.0;
};
