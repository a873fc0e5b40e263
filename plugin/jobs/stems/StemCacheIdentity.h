#pragma once

#include "shared/stem-protocol/StemModelInfo.h"

#include <juce_core/juce_core.h>

// What ties a cached stem set to the model that made it: a cache whose key differs from the
// current model's is never loaded.
struct StemCacheIdentity
{
    juce::String modelId;
    juce::String identityA;
    int channels = 2;
    int sampleRate = 44100;

    static StemCacheIdentity fromModel (const StemSeparation::StemModelInfo& info);
    juce::String makeKey() const;
    static juce::String makeKey (const StemSeparation::StemModelInfo& info) { return fromModel (info).makeKey(); }
};
