#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace korvo::test
{
// A chord with a little deterministic noise: never silent, and no two stretches of it alike.
inline float music (int channel, int i)
{
    const auto t = i / 48000.0;
    const auto chord = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t + channel)
                     + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 487.0 * t);
    const auto noise = (float) ((i * 2654435761u) >> 8) / 16777216.0f - 0.5f;
    return (float) chord + 0.02f * noise;
}
} // namespace korvo::test
