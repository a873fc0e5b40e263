/*
 * Applies gain lines to a region clipped to the buffer; applyGainRampTo adds the gain carried from
 * one call to the next.
 */
#include "plugin/engine/shaping/GainRamp.h"

#include <algorithm>
#include <cstdint>

void rampBufferGain (juce::AudioBuffer<float>& buffer, int start, int count, float startGain, float endGain) noexcept
{
    const auto first = std::max (0, start);
    const auto end = static_cast<int> (std::min<std::int64_t> (buffer.getNumSamples(),
                                                               std::int64_t { start } + std::max (0, count)));
    // A buffer marked as cleared holds only zeros, and asking for a write pointer would drop that
    // mark.
    if (end <= first || buffer.hasBeenCleared())
        return;

    if (startGain == endGain)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.applyGain (channel, first, end - first, startGain);
        return;
    }

    // Each gain is computed from its index rather than accumulated, so long ramps end where they should.
    const auto step = (endGain - startGain) / static_cast<float> (count);
    // Keeps the line in place when its start is clipped: start -10, count 100 and gains 0 to 1
    // give buffer sample 0 a gain of 0.1.
    const auto offset = first - start;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = first; i < end; ++i)
            samples[i] *= startGain + step * static_cast<float> (i - first + offset);
    }
}

void applyGainRampTo (juce::AudioBuffer<float>& buffer, int start, int count, float& storedGain, float newGain) noexcept
{
    // An empty region leaves storedGain alone, so the change is still made by the next region that
    // has samples.
    if (count <= 0 || (storedGain == 1.0f && newGain == 1.0f))
        return;

    rampBufferGain (buffer, start, count, storedGain, newGain);
    storedGain = newGain;
}
