/*
 * Drives a VST3 bundle through JUCE's hosting classes for tests, sharing just one piece of state:
 * the path that setBundlePath stores and bundle reads back. createInstance goes through describe,
 * which scans the bundle anew on each call, so the path has to be set before either is used. The
 * state helpers, the settings writer and the editor opener do not touch that path.
 */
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
    // The array owns its descriptions and deletes them on return, so the first is copied out;
    // further types in the bundle are ignored.
    description = *found.getFirst();
    return true;
}

juce::MemoryBlock Vst3TestHost::wrapComponentState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    // JUCE's own base64 form, with the byte count and a dot ahead of the characters. Only
    // MemoryBlock::fromBase64Encoding reads it, so both helpers must keep to this pair.
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

juce::MemoryBlock Vst3TestHost::componentStateOf (const juce::MemoryBlock& hostState)
{
    // Stays empty when the blob is not JUCE's binary XML or has no IComponent child.
    juce::MemoryBlock pluginState;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            pluginState.fromBase64Encoding (component->getAllSubText());
    return pluginState;
}

void Vst3TestHost::setInterfaceScaleSetting (int percent)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (juce::File ("~/.config/Ambrel DSP/Korvo Sampler.settings"), options);
    if (percent > 0)
        settings.setValue ("interfaceScale", percent);
    else
        settings.removeValue ("interfaceScale");
    settings.saveIfNeeded();
}

std::unique_ptr<juce::AudioProcessorEditor> Vst3TestHost::openEditorWindow (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // JUCE returns the editor already open, if there is one, so an earlier result must be
    // destroyed before this is called again for the same instance.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setName (name);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    return editor;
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
