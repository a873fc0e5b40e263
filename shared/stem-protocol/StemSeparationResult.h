#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace StemSeparation
{
// The four stems of one separation, always in this order. Unusable after a failed separation.
struct StemSeparationResult
{
    juce::AudioBuffer<float> vocals;
    juce::AudioBuffer<float> drums;
    juce::AudioBuffer<float> bass;
    juce::AudioBuffer<float> other;
    double sampleRate = 0.0;
};
} // namespace StemSeparation
