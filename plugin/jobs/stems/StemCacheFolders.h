#pragma once

#include <juce_core/juce_core.h>

// The folder rules that keep every deletion of cached stems inside a session's "Stems" folder.
// Paths compare case-sensitively, as the file system does, and a link never counts as a folder
// of the cache, so nothing outside the cache is reached through one.
namespace StemCacheFolders
{
// The folder's parent is the stems folder and its name begins with "Track "; need not exist.
bool isTrackFolderOf (const juce::File& folder, const juce::File& stemsFolder);

// The folder is "Stems" inside a folder whose name begins with prefix, inside base.
bool isStemsFolderOf (const juce::File& folder, const juce::File& base, const juce::String& prefix);

// Deletes the track folder with everything in it, links removed rather than followed, and then
// the stems folder when nothing is left in it. Nothing unless isTrackFolderOf holds.
void clearTrackFolder (const juce::File& folder, const juce::File& stemsFolder);

// "Track " and the track number (index + 1), then " - " and up to 40 characters of the legal,
// trimmed base name when one is left.
juce::String trackFolderName (int track, const juce::String& baseName);
} // namespace StemCacheFolders
