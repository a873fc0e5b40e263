#pragma once

#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/effects/EffectsRack.h"
#include "plugin/state/tree/UndoableStateCommand.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class EditorCommands;
class PresetManager;

// Undoable edits of track settings and global records: the track's speed, pitch and tempo with
// the automatic rounding of the tempo, the stop key, the metronome tempo, the drum machine, the
// stem selection, the track's name and its effects rack; and saving the session as a preset.
class EditorStateCommands
{
public:
    EditorStateCommands (EditorCommands& root, PresetManager& presets) : commands (root), presetManager (presets) {}

    // Fails, with the history and the preset record untouched, when nothing is left of the name or
    // the preset could not be written.
    juce::Result savePreset (const juce::String& name);

    void setSpeed (float semitones, bool newTransaction);
    void setPitch (float semitones, bool newTransaction);
    void setTempoAdjustment (float bpm, bool newTransaction);
    void applyAutoRoundTempo();
    void setStopKey (int key);
    void setClickBpm (float bpm);
    void toggleDrumStep (int row, int step);
    void toggleDrumPatternLength();
    bool isDrumSyncToDaw() const;
    void selectStem (int stem);
    void toggleStemInCombination (int stem);
    void setStemMode (int track, int stemMode);
    Model::ChopPoints chopPointsForStemMode (int track, int stemMode) const;
    void renameTrack (int track, const juce::String& name);
    void setEffectsRack (int track, const Model::EffectsRack& rack, const juce::String& transactionName);

    // The processor's request for a track's stem separation; until the processor offers one, a
    // selection that needs stems only records the selection.
    std::function<void (int track)> requestStemSeparation;

private:
    bool performValue (UndoableStateCommand::Action action, const juce::String& name, bool newTransaction);
    void roundTempoAfterEdit();
    void askForStems (int track, int stemMode);

    EditorCommands& commands;
    PresetManager& presetManager;
};
