#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// How the stem program's own backend finds its runtime and model.
struct StemBackendSettings
{
    juce::File runtimeDir;   // holds the runtime library
    juce::File modelXml;
    juce::File modelBin;
    int threads = 2;
    juce::String identityA;
    juce::String identityB;
};
} // namespace StemSeparation
