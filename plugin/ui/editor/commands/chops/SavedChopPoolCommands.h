#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/SavedChops.h"

#include <juce_core/juce_core.h>

class EditorCommands;

// A track's pool of up to 20 saved chops and its fixed-length frames: saving, framing, deleting,
// duplicating, renaming, resizing, moving, splitting, merging and the playback switches. Track
// arguments are clamped to 0..8; operations without one act on the current track. Every change is
// one undo step; every refusal leaves the model as it was.
class SavedChopPoolCommands
{
public:
    // The narrowest saved chop, and the closest a split may come to an edge, in percent.
    static constexpr double minimumWidthPercent = static_cast<double> (0.05f);

    explicit SavedChopPoolCommands (EditorCommands& root) : commands (root) {}

    Model::SavedChops getSavedChops (int track) const;
    int getSavedChopsRevision (int track) const;
    SavedChop getSavedChop (int track, int index) const;
    int getTrackAudioGeneration (int track) const;

    // The new chop's index, or -1.
    int saveChopRange (float start, float end);
    bool saveFramedChop (int track, int frame);
    bool placeFixedFrame (float bpm, float beats, int lengthId);
    void deleteSavedChop (int track, int index);
    void duplicateSavedChop (int track, int index);
    void renameSavedChop (int track, int index, const juce::String& name);
    void resizeSavedChop (int index, bool startEdge, double percent);
    void moveSavedChop (int index, double newStart);
    void splitSavedChopAt (float position, int preferredIndex);
    void mergeSavedChopsAt (float position);
    void toggleSavedChopReverse (int track, int index);
    void toggleSavedChopLoop (int track, int index);
    void toggleSavedChopOverlap (int track, int index);
    void toggleSavedChopHold (int track, int index);
    void toggleSavedChopTail (int track, int index);

    // The split that a chop-point drop or placement inside a saved chop becomes; x in percent.
    void splitSavedChopAtPercent (int track, double x, int preferredIndex);

    // The lowest number from 0 upward that no saved chop of the pool carries.
    static int lowestFreeNumber (const Model::SavedChops& pool);
    static void removeSavedChop (Model::SavedChops& pool, int index);
    static juce::String poolFullText();

private:
    int addSpan (int track, double start, double end);
    bool commitPool (int track, const Model::SavedChops& pool, const juce::String& name);
    template <typename Change>
    void toggle (int track, int index, const juce::String& name, Change change);

    EditorCommands& commands;
};
