/*
 * Finds the application's device manager and tries to open an output through it while no device is
 * open. The tick drives this: it keeps the manager once found, spaces its attempts by retryMs and
 * reports changes of the missing flag. One attempt walks the kinds of device in order and stops at
 * the first that opens.
 */
#include "plugin/ui/editor/StandaloneAudioOutput.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

juce::AudioDeviceManager* StandaloneAudioOutput::findDeviceManager (juce::Component& editor)
{
#if JucePlugin_Build_Standalone
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (editor.getTopLevelComponent()))
            return &window->getDeviceManager();
#endif
    juce::ignoreUnused (editor);
    return nullptr;
}

bool StandaloneAudioOutput::openDefaultOutput (juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() != nullptr)
        return true;

    const auto previousType = manager.getCurrentAudioDeviceType();
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        if (outputs.isEmpty())
            continue;

        // The kind is switched before the setup is read, so that the setup changed below belongs
        // to it.
        manager.setCurrentAudioDeviceType (type->getTypeName(), true);
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        setup.inputDeviceName = {};
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = true;
        // An empty error text is not enough: a device must also be open, or the next kind is
        // tried.
        if (manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr)
            return true;
    }

    if (previousType.isNotEmpty())
        manager.setCurrentAudioDeviceType (previousType, true);
    return false;
}

bool StandaloneAudioOutput::tick (juce::Component& editor, std::uint32_t nowMs)
{
    if (deviceManager == nullptr)
    {
        // Inside a host there is none; in the application, not before the window holds the editor.
        if (looked)
            return false;
        deviceManager = findDeviceManager (editor);
        // Inside a host this ends the search after one look; in the application it stays false, so
        // later ticks search again.
        looked = juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone;
        if (deviceManager == nullptr)
            return false;
    }

    const auto wasMissing = missing;
    // Unsigned subtraction survives the counter's wrap: a try at 4294967040 and a tick at 2744 are
    // 3000 ms apart, enough to retry.
    if (deviceManager->getCurrentAudioDevice() == nullptr && (! tried || nowMs - lastTryMs >= retryMs))
    {
        tried = true;
        lastTryMs = nowMs;
        openDefaultOutput (*deviceManager);
    }
    missing = deviceManager->getCurrentAudioDevice() == nullptr;
    return missing != wasMissing;
}
