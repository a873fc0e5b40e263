#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class EditorCommands;

// The track tab menu's delete and duplicate. Neither can be undone, so each asks the dialogs
// section first whenever it would remove or overwrite anything the user made: audio, an import
// path, a name, saved chops or chop frames.
class TrackTabCommands
{
public:
    static constexpr int deleteItemId = 100;

    struct MenuItem
    {
        int id = 0;
        juce::String text;
        bool enabled = false;
    };

    explicit TrackTabCommands (EditorCommands& root) : commands (root) {}

    bool trackHoldsContent (int track) const;
    // The delete item first, then one duplicate item (id target + 1) for every other track.
    std::vector<MenuItem> buildMenu (int track) const;
    // What a chosen item does; 0 (dismissed) and ids outside the menu do nothing.
    void applyMenuResult (int track, int result);

    void requestDeleteTrack (int track);
    void requestDuplicateTrack (int from, int to);

private:
    EditorCommands& commands;
};
