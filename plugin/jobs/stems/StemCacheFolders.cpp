/*
 * Decides which folders count as part of the stem cache, deletes a track's folder and builds its
 * name. clearTrackFolder acts only on what isTrackFolderOf accepts, which depends on the "Track "
 * prefix that trackFolderName writes, so the two must change together.
 */
#include "plugin/jobs/stems/StemCacheFolders.h"

namespace StemCacheFolders
{
namespace
{
bool isLink (const juce::File& file)
{
    return file.isSymbolicLink();
}
} // namespace

bool isTrackFolderOf (const juce::File& folder, const juce::File& stemsFolder)
{
    if (folder == juce::File() || stemsFolder == juce::File())
        return false;
    // Only a direct child passes: "Stems/Track 3" does, "Stems/Track 3/Track 4" does not.
    if (folder.getParentDirectory().getFullPathName() != stemsFolder.getFullPathName())
        return false;
    if (! folder.getFileName().startsWith ("Track "))
        return false;
    return ! isLink (folder) && ! isLink (stemsFolder);
}

bool isStemsFolderOf (const juce::File& folder, const juce::File& base, const juce::String& prefix)
{
    if (folder == juce::File() || base == juce::File())
        return false;
    const auto session = folder.getParentDirectory();
    return folder.getFileName() == "Stems" && session.getFileName().startsWith (prefix)
        && session.getParentDirectory().getFullPathName() == base.getFullPathName() && ! isLink (folder) && ! isLink (session);
}

void clearTrackFolder (const juce::File& folder, const juce::File& stemsFolder)
{
    if (! isTrackFolderOf (folder, stemsFolder))
        return;
    // The false means that links inside are not followed.
    folder.deleteRecursively (false);
    // A stems folder that still holds another track's folder stays.
    if (stemsFolder.isDirectory() && ! isLink (stemsFolder)
        && stemsFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).isEmpty())
        stemsFolder.deleteFile();
}

juce::String trackFolderName (int track, const juce::String& baseName)
{
    auto name = "Track " + juce::String (track + 1);
    const auto legal = juce::File::createLegalFileName (baseName).trim();
    // Track index 2 with "Drum/Loop" gives "Track 3 - DrumLoop". The second trim removes a space
    // left at the cut after 40 characters.
    if (legal.isNotEmpty())
        name << " - " << legal.substring (0, 40).trim();
    return name;
}
} // namespace StemCacheFolders
