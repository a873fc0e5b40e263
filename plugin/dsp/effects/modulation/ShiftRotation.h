#pragma once

#include "plugin/dsp/effects/EffectMath.h"
#include "plugin/dsp/effects/modulation/QuadratureLfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The running angle of a frequency shift in hertz that glides over 50 ms to each new setting,
// and the cosine and sine the shifter turns its signal by. While the shift holds still they come
// from the rotating pair; while it glides, from the exact functions each sample.
class ShiftRotation
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        shift.reset ((int) std::floor ((double) 0.05f * sampleRate));
        reset();
    }

    void reset() noexcept { angle.setPhase (0.0); }
    void setShiftHz (float hz) noexcept { shift.setTargetValue (hz); }
    void snapShiftToTarget() noexcept { shift.setCurrentAndTargetValue (shift.getTargetValue()); }

    // For each of the next numSamples: the angle moves on, then its cosine and sine.
    void fill (float* cosines, float* sines, int numSamples) noexcept
    {
        int i = 0;
        for (; i < numSamples && shift.isSmoothing(); ++i)
        {
            angle.advanceBy (radiansPerSample (shift.getNextValue()));
            store (cosines[i], sines[i]);
        }

        if (i == numSamples)
            return;

        // each sample moves the angle on before it is read
        angle.setIncrement (radiansPerSample (shift.getTargetValue()));
        angle.advance();
        const auto first = i;
        angle.run (numSamples - 1 - first, [cosines, sines, first] (int k, QuadratureLfo::Pair pair) {
            cosines[first + k] = (float) pair.cosine;
            sines[first + k] = (float) pair.sine;
        });
        store (cosines[numSamples - 1], sines[numSamples - 1]);
    }

    double getAngle() const noexcept { return angle.getPhase(); }

private:
    double radiansPerSample (float hz) const noexcept { return EffectMath::twoPi * (double) hz / sampleRate; }

    void store (float& cosine, float& sine) noexcept
    {
        const auto pair = angle.current();
        cosine = (float) pair.cosine;
        sine = (float) pair.sine;
    }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shift;
    QuadratureLfo angle { EffectMath::twoPi };
    double sampleRate = 44100.0;
};
