#pragma once

#include "plugin/state/DrumMachine.h"

#include <juce_core/juce_core.h>

#include <vector>

// Small helpers that the editor's commands and the pages share.

// "1m 15s 250ms"; a value that is not a positive finite number counts as 0.
juce::String formatDurationText (double seconds);

// Drum pattern names as the list shows them: a custom copy its own name, the blank pattern
// "CUSTOM", a built-in pattern its genre's name.
bool isDrumPatternNameUsed (const std::vector<DrumPresetEntry>& entries, const juce::String& name);
juce::String makeUniqueDrumPatternName (const std::vector<DrumPresetEntry>& entries, int genreIndex);
juce::String makeUniqueCustomDrumPatternName (const std::vector<DrumPresetEntry>& entries);

// The "Stems" folders of the other sessions directly under base: only what has the shape of a
// session's stem cache (named "Stems", inside a folder named prefix + anything, directly inside
// base, no link anywhere on the way), never the current session's.
juce::Array<juce::File> listOtherSessionStemFolders (const juce::File& base, const juce::String& prefix,
                                                     const juce::File& currentSessionFolder);
bool isStemsFolderOf (const juce::File& folder, const juce::File& base, const juce::String& prefix);
juce::int64 folderSizeInBytes (const juce::File& folder);

struct TileRowFit
{
    float tile = 0.0f;
    float gap = 0.0f;
};

// The tile and gap that fit count tiles into width, shrinking the gap first and then the tiles.
TileRowFit fitTileRow (float width, int count, float maxTile, float maxGap, float minTile, float minGap);
