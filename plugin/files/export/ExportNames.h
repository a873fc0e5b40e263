#pragma once

#include <juce_core/juce_core.h>

// Names of export files as users and models give them: a name must stay a single file name
// inside the folder it is written to.
class ExportNames
{
public:
    // The longest file name the file system takes, in bytes.
    static constexpr int maxNameBytes = 255;

    // True for a name with no path separator, not "." or "..", no control character, and at most
    // maxNameBytes bytes once extension (with its dot) is added. error names the problem.
    static bool isPlainFileName (const juce::String& name, const juce::String& extension, juce::String& error);

    // A name from a session (a saved chop's, an imported file's) made fit for a file name as a
    // typed one is: control characters dropped, characters file systems refuse removed, trimmed.
    static juce::String fileNamePartOf (const juce::String& storedName);

    // name + "." + key in folder, or name + " (n)." + key with the smallest n from 1 on when that
    // a file of that name exists or an earlier name of this export took it (names compared
    // ignoring case).
    static juce::File uniqueFileIn (const juce::File& folder, const juce::String& name, const juce::String& key,
                                    juce::StringArray& takenNames);
};
