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

    // The framework's VST3 hosting keeps a plug-in's state as its own XML with the component's
    // stream in base64; these put a plug-in's own blob in and take it out again.
    static juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState);
    static juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);

    // The interface scale the bundle's editors open at (0: Auto): the setting they read, under the
    // test's home.
    static void setInterfaceScaleSetting (int percent);

    // The instance's editor, shown in a top-level window of that name at the screen's corner, as a
    // host shows it; null when the instance made none.
    static std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (juce::AudioPluginInstance&, const juce::String& name);

    // A fresh instance, or null with the error text filled.
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);
};
} // namespace korvo::test
