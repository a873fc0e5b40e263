#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// A float sine oscillator whose frequency glides linearly over 50 ms. Its phase steps, wraps and
// rounds exactly as juce::dsp::Oscillator<float> with a std::sin waveform does, so it gives the
// same values bit for bit, without a std::function call per sample.
class SineOscillator
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = (float) newSampleRate;
        reset();
    }

    void reset() noexcept
    {
        phase = 0.0f;
        if (sampleRate > 0.0f)
            frequency.reset ((double) sampleRate, 0.05);
    }

    void setFrequency (float hz) noexcept { frequency.setTargetValue (hz); }

    // Writes the next numSamples values.
    void fill (float* destination, int numSamples) noexcept
    {
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;
        const auto baseIncrement = twoPi / sampleRate;
        if (frequency.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
                destination[i] = valueThenStep (baseIncrement * frequency.getNextValue());
        }
        else
        {
            const auto increment = baseIncrement * frequency.getNextValue();
            for (int i = 0; i < numSamples; ++i)
                destination[i] = valueThenStep (increment);
        }
    }

private:
    float valueThenStep (float increment) noexcept
    {
        const auto last = phase;
        auto next = last + increment;
        while (next >= juce::MathConstants<float>::twoPi)
            next -= juce::MathConstants<float>::twoPi;
        phase = next;
        // added to a cleared sample, as the framework's oscillator does, so a -0 comes out as +0
        return 0.0f + std::sin (last - juce::MathConstants<float>::pi);
    }

    juce::SmoothedValue<float> frequency { 440.0f };
    float sampleRate = 48000.0f;
    float phase = 0.0f;
};
