/*
 * Makes missing folders and remembers them, so that those left empty can be deleted later.
 */
#include "plugin/files/export/ExportFolders.h"

bool ExportFolders::create (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (folder.isDirectory())
        return true;

    juce::Array<juce::File> missing;
    // Climbs to the first folder that exists, putting each parent in front: for a/b/c with only a
    // there, the list is b, then c.
    for (auto f = folder; f != juce::File() && ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);
    for (const auto& f : missing)
    {
        if (! f.createDirectory())
            return false;
        made.add (f);
    }
    return folder.isDirectory();
}

void ExportFolders::removeEmpty()
{
    // Children go first, since a parent that still holds an empty child would not count as empty.
    for (int i = made.size(); --i >= 0;)
    {
        const auto& folder = made.getReference (i);
        if (folder.isDirectory() && juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories)
                                        == juce::RangedDirectoryIterator())
            folder.deleteFile();
    }
    made.clear();
}
