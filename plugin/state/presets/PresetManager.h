#pragma once

#include "plugin/state/presets/DefaultPreset.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The preset folders of the current user: "User Presets" and "Default Presets" under one root.
// Builds file names, lists and saves presets and installs the built-in ones; building and applying
// a preset's state is the editor's.
class PresetManager
{
public:
    static constexpr int userPresetKind = 0;
    static constexpr int defaultPresetKind = 1; // any other value means the user's presets

    // Creates the root and both folders when missing; failures are ignored.
    PresetManager (const juce::File& presetsRoot, const juce::String& presetExtension);

    // The presets root of the current user (never a folder that other users share).
    static juce::File userPresetsRoot();

    juce::File getPresetFile (const juce::String& name, int kind) const;
    juce::StringArray getUserPresetNames() const;
    juce::String makeUniqueName (const juce::String& name) const;

    // Writes the tree as XML through a temporary file that then replaces the preset, so a failed
    // write leaves an existing preset of that name as it was.
    juce::Result savePreset (const juce::String& name, const juce::ValueTree& state, int kind) const;

    // Rewrites each built-in preset whose file carries another version text, then deletes files of
    // the built-in folder that carry a version but are no longer shipped. Failures are ignored.
    void installDefaultPresets (const std::vector<DefaultPreset>& presets, const juce::String& versionText) const;

    const juce::File& getUserPresetsFolder() const noexcept { return userPresetsDir; }
    const juce::File& getDefaultPresetsFolder() const noexcept { return defaultPresetsDir; }

private:
    const juce::File& folderOf (int kind) const noexcept;

    juce::File root;
    juce::File userPresetsDir;
    juce::File defaultPresetsDir;
    juce::String extension;
};

// A preset name made safe as a file name: white space trimmed at both ends, the characters
// < > : " / \ | ? * and control characters removed, leading dots removed (no hidden files), and
// the result cut to 200 bytes of UTF-8.
juce::String sanitisePresetName (const juce::String& name);

// The "pluginVersion" attribute of a preset file's root element; empty when there is none or the
// file cannot be read as a state document.
juce::String readPresetPluginVersion (const juce::File& file);

// Removes from a state tree what a preset must not carry into another session: the engine fade
// times, the performance switches, the stop key, the click track and the drum machine, and the
// session's own folder number and stem cache, which belong to the session that saved it.
void stripGlobalTreesFromPreset (juce::ValueTree& state);
