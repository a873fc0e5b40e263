#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvo::test
{
// Loads the plug-in bundle through the framework's VST3 hosting and hands out instances, as a
// DAW would. The bundle path comes from the test's command line (--bundle=...).
class Vst3TestHost
{
public:
    static void setBundlePath (const juce::String& path);
    static juce::File bundle();

    // Describes the bundle's plug-in; fails the calling test when the bundle cannot be scanned.
    static bool describe (juce::PluginDescription& description, juce::String& error);

    // A fresh instance, or null with the error text filled.
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);
};
} // namespace korvo::test
