#pragma once

#include <juce_core/juce_core.h>

// A temporary folder that only this user can enter: made atomically with an unpredictable name
// under the temporary root (mkdtemp, mode 0700) and deleted with everything in it when the object
// ends. Work files never sit under a predictable name in a folder that other users share.
class PrivateTempFolder
{
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder();

    PrivateTempFolder (const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator= (const PrivateTempFolder&) = delete;

    // Makes the folder under the installed temporary root, its name starting with prefix.
    // Replaces (and deletes) a folder this object made before.
    bool create (const juce::String& prefix, juce::String& error);

    bool isValid() const noexcept { return folder != juce::File(); }
    const juce::File& getFolder() const noexcept { return folder; }

private:
    void remove();

    juce::File folder;
};
