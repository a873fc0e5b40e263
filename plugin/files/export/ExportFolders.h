#pragma once

#include <juce_core/juce_core.h>

// The folders an export makes on its way to its files, so that an export that fails takes away
// the ones it made and left empty; folders that were there before are never touched. Whatever
// is still empty when the record ends goes too: an export that wrote its files leaves none.
class ExportFolders
{
public:
    ExportFolders() = default;
    ~ExportFolders() { removeEmpty(); }
    ExportFolders (const ExportFolders&) = delete;
    ExportFolders& operator= (const ExportFolders&) = delete;

    // Makes the folder and every missing folder above it, remembering each one made. False when
    // one cannot be made.
    bool create (const juce::File& folder);

    // Deletes the folders made, deepest first, each only while it is empty; then forgets them.
    void removeEmpty();

    // Forgets the folders made, which the export keeps.
    void keep() { made.clear(); }

private:
    juce::Array<juce::File> made; // outermost first
};
