#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The plain average of a buffer's channels, one value per sample; empty for a buffer without
// samples. What the chop analysis of a stem reads.
std::vector<float> makeMonoMix (const juce::AudioBuffer<float>& buffer);
