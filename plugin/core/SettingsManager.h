#pragma once

#include <juce_core/juce_core.h>

// The per-user settings file. Nothing is kept in memory: every call opens the file afresh and
// every write saves it before returning, so all settings objects of all instances see each
// other's changes at once. Any thread except the audio thread.
//
// A file whose text cannot be read (damaged, or not a settings file) is never written over: it
// is kept aside under a free name beside it, a fresh file takes its place, and that is said once.
// A file this user may not read at all is left alone: reads give the empty text and writes
// return false, so one failed read cannot replace every stored setting with the value written.
class SettingsManager
{
public:
    static constexpr const char* lastDirectoryUsedForImportKey = "lastDirectoryUsedForImport";
    static constexpr const char* lastDirectoryUsedForExportKey = "lastDirectoryUsedForExport";
    static constexpr const char* lastFormatUsedForExportKey = "lastFormatUsedForExport";
    static constexpr const char* fastResampleOnImportKey = "fastResampleOnImport";
    static constexpr const char* alwaysPromptOriginalTempoKey = "alwaysPromptOriginalTempo";
    static constexpr const char* interfaceScaleKey = "interfaceScale";
    static constexpr const char* reelQualityKey = "reelHighQuality";
    static constexpr const char* recentImportsKey = "recentImports";

    enum class Creation
    {
        atOnce,      // an empty settings file is made when none exists yet
        onFirstWrite // none is made until the first write, whose save makes the same file
    };

    explicit SettingsManager (Creation creation = Creation::atOnce);

    juce::String getValue (const juce::String& key) const;
    bool setValue (const juce::String& key, const juce::String& value);
    // Sets every pair, in their order, and saves once: each save waits for the disk.
    bool setValues (const juce::StringPairArray& values);

    // Where the file lives under the installed folder roots.
    static juce::File getSettingsFile();

    // What the interface tells the user once after a settings file was kept aside: the first call
    // gets the text, later ones the empty text until another file is kept aside. Any thread.
    static juce::String takeNotice();
};
