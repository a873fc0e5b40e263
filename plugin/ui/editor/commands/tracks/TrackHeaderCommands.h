#pragma once

#include <juce_core/juce_core.h>

class EditorCommands;

// The track header's edits of the current track: whole-semitone and whole-BPM steps, the
// REVERSE, OVERLAP and MIDI HOLD switches, the auto-round dot, renaming and the cancel of a
// running stem separation. Each gesture is at most one undo step; a step that would not change
// the value records none.
class TrackHeaderCommands
{
public:
    explicit TrackHeaderCommands (EditorCommands& root) : commands (root) {}

    // The next whole number above or below a value; within 0.001 of a whole number counts as it.
    static int wholeStepUp (float value) noexcept;
    static int wholeStepDown (float value) noexcept;

    void stepSpeed (bool up);
    void stepPitch (bool up);
    void stepTempoAdjustment (bool up);

    // False while a reverse job runs: nothing changes and no step is recorded.
    bool toggleReverse();
    void toggleOverlap();
    // GATE and HYBRID in turn; any other mode goes to GATE.
    void toggleMidiHold();
    // Turning auto-round on is one step that also whole-numbers the tempo; turning it off asks
    // the dialogs section first.
    void clickAutoRound();

    // Trimmed and stripped of control characters and path separators before it is stored.
    void renameTrack (int track, const juce::String& name);
    static juce::String sanitiseTrackName (const juce::String& name);

    // The cancel of the user's separation of a track: false when the engine could not take it
    // (its task ring is full) and the caller should try again; the full mix is selected only once
    // the cancel is on its way, so the selection and the separation never disagree.
    bool cancelStemSeparation (int track);

private:
    EditorCommands& commands;
};
