#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The Standalone application's audio output, seen from the editor: when none is open it opens
// the system's default output, and tries again now and then (a sound server that starts late, a
// device plugged in), until one is open or the user chooses one. Inside a host it does nothing.
class StandaloneAudioOutput
{
public:
    static constexpr std::uint32_t retryMs = 3000;

    // The application's device manager, found from the editor's window; null inside a host.
    static juce::AudioDeviceManager* findDeviceManager (juce::Component& editor);

    // Opens the default output of the first kind of device that has one, when no device is open.
    // True when an output is open afterwards.
    static bool openDefaultOutput (juce::AudioDeviceManager&);

    // Message thread, on the interface's tick: a pointer comparison while an output is open.
    // True when whether one is open changed.
    bool tick (juce::Component& editor, std::uint32_t nowMs);
    // Uses this manager instead of looking for the application's.
    void useDeviceManager (juce::AudioDeviceManager* manager) { deviceManager = manager; looked = true; }

    // Whether this runs in the Standalone application with no output open.
    bool lacksOutput() const noexcept { return missing; }

private:
    juce::AudioDeviceManager* deviceManager = nullptr;
    bool looked = false;
    bool missing = false;
    bool tried = false;
    std::uint32_t lastTryMs = 0;
};
