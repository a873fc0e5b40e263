#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// What a separation backend runs; its identities feed the key under which stems are cached.
struct StemModelInfo
{
    juce::String modelId;
    juce::String identityA;
    juce::String identityB;
    int channels = 2;
    int sampleRate = 44100;
};
} // namespace StemSeparation
