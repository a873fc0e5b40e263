#include "host/Vst3TestHost.h"

namespace korvo::test
{
namespace
{
juce::String& bundlePath()
{
    static juce::String path;
    return path;
}
} // namespace

void Vst3TestHost::setBundlePath (const juce::String& path) { bundlePath() = path; }

juce::File Vst3TestHost::bundle() { return juce::File (bundlePath()); }

bool Vst3TestHost::describe (juce::PluginDescription& description, juce::String& error)
{
    if (! bundle().isDirectory())
    {
        error = "no plug-in bundle at '" + bundle().getFullPathName() + "'";
        return false;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
    {
        error = "the bundle holds no plug-in that the VST3 host can load";
        return false;
    }
    description = *found.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3TestHost::createInstance (double sampleRate, int blockSize, juce::String& error)
{
    juce::PluginDescription description;
    if (! describe (description, error))
        return nullptr;

    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}
} // namespace korvo::test
