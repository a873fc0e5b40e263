/*
 * Checks typed names, cleans stored ones and finds a free name in a folder. Checking rejects a bad
 * name with a reason, whereas cleaning changes it and reports nothing.
 */
#include "plugin/files/export/ExportNames.h"

namespace
{
bool holdsControlCharacter (const juce::String& name)
{
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}
} // namespace

bool ExportNames::isPlainFileName (const juce::String& name, const juce::String& extension, juce::String& error)
{
    // The first failing test sets error; on success error keeps its earlier value.
    if (name.trim().isEmpty())
        error = "The file name is empty";
    else if (name.containsAnyOf ("/\\"))
        error = "The file name \"" + name + "\" holds a path separator";
    else if (name == "." || name == "..")
        error = "The file name \"" + name + "\" names a folder";
    else if (holdsControlCharacter (name))
        error = "The file name holds a control character";
    else if ((int) (name + "." + extension).getNumBytesAsUTF8() > maxNameBytes)
        error = "The file name is longer than " + juce::String (maxNameBytes) + " bytes";
    else
        return true;
    return false;
}

juce::String ExportNames::fileNamePartOf (const juce::String& storedName)
{
    juce::String printable;
    for (auto c : storedName)
        if (c >= 0x20 && c != 0x7f)
            printable += juce::String::charToString (c);
    // The result can be empty, so callers that need a name must supply their own.
    return juce::File::createLegalFileName (printable).trim();
}

juce::File ExportNames::uniqueFileIn (const juce::File& folder, const juce::String& name, const juce::String& key,
                                      juce::StringArray& takenNames)
{
    // Files already there count ignoring case as well, so the folder stays usable where case does
    // not tell names apart.
    juce::StringArray present;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        present.add (entry.getFile().getFileName());

    // If Kick.wav exists and "Kick (1).wav" was already handed out, this yields "Kick (2).wav". No
    // file is created, so one export must pass the same takenNames throughout.
    auto candidate = name + "." + key;
    for (int n = 1; takenNames.contains (candidate, true) || present.contains (candidate, true); ++n)
        candidate = name + " (" + juce::String (n) + ")." + key;
    takenNames.add (candidate);
    return folder.getChildFile (candidate);
}
