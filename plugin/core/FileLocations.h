#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in finds its tools and keeps its data, derived from the installed folder roots.
// Only paths are built; nothing is created, and apart from the existence and trust tests
// nothing on disk is touched. An empty file means "not available". Any thread.
class FileLocations
{
public:
    // Root of the installed tools (common application data, "Korvo Sampler"); empty unless it
    // exists and no other user can change it.
    static juce::File getToolsFolder();
    // Where that root belongs, whether or not it exists or can be trusted: for messages.
    static juce::File getInstalledToolsPath();

    static juce::File getLameExecutablePath();
    static juce::File getFfmpegExecutablePath();
    static juce::File getMlFolder();
    static juce::File getDemucsModelXmlPath();
    static juce::File getDemucsModelBinPath();
    static juce::File getOpenVinoFolder();
    static juce::File getOpenVinoRuntimeLibraryPath();
    static juce::File getStemHelperExecutablePath();
    static juce::File getCaptureCompanionExecutablePath();

    // User documents, "Ambrel DSP", "Korvo Sampler".
    static juce::File getUserDataFolder();
    // User application data, "Ambrel DSP", "Korvo Sampler": data the user's sessions share.
    static juce::File getSharedDataFolder();
    // The folder that holds the settings file.
    static juce::File getSettingsFolder();
    // "Session <n>" in the user-data folder for n > 0, else empty.
    static juce::File getSessionFolder (int sessionNumber);
    // Where exports offered for dragging into the host are written, in the user-data folder; the
    // offer's cancel deletes only files inside it.
    static juce::File getDragExportFolder();
    // The project file of a session folder ("Project.korvoproject"); empty for an empty folder.
    static juce::File projectFileIn (const juce::File& sessionFolder);

    static juce::String getReelSessionsFolderName();
    static juce::String getMinimumCaptureSystemName();

    // True for an existing file (not a folder) of more than 0 bytes.
    static bool fileExistsAndIsNotEmpty (const juce::File& path);
};
