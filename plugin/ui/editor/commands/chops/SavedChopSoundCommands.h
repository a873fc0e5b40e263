#pragma once

#include "plugin/state/chops/SavedChops.h"

#include <juce_core/juce_core.h>

class EditorCommands;

// The envelope of a saved chop as the chop edit panel edits it.
struct SavedChopEnvelope
{
    float attackSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.0f;
    float fadeInSeconds = -1.0f;   // negative: the global fade applies
    float fadeOutSeconds = -1.0f;
};

// A saved chop's offsets, playback mode, envelope and four automation lanes, the preview of an
// offset ("explore"), and the hover text of a pool tile. Track arguments are clamped to 0..8; an
// index outside the pool makes every edit a no-op.
class SavedChopSoundCommands
{
public:
    enum Lane
    {
        speedLane = 0,
        pitchLane = 1,
        tempoLane = 2,
        volumeLane = 3
    };

    explicit SavedChopSoundCommands (EditorCommands& root) : commands (root) {}

    // These four always record a step, even for an unchanged value.
    void setSavedChopSpeed (int track, int index, float semitones);
    void setSavedChopPitch (int track, int index, float semitones);
    void setSavedChopTempo (int track, int index, float bpmOffset);
    void setSavedChopVolume (int track, int index, float db);

    // Opens the value window of one lane (speed, pitch or tempo; volume has none) for a saved chop
    // of the pool; an index outside the pool opens nothing.
    void openSavedChopValueWindow (int track, int index, int lane);

    void setSavedChopPlaybackMode (int track, int index, int mode);
    void toggleSavedChopSnapAutomation (int track, int index);
    void toggleSavedChopFullRangeAutomation (int track, int index);
    void setSavedChopAutomation (int track, int index, int lane, const AutomationLane& points);
    void clearSavedChopAutomation (int track, int index, int lane);
    void setSavedChopEnvelope (int track, int index, const SavedChopEnvelope& envelope);

    void beginExplore (int track, int savedChop, int kind);
    void setExploreValue (float value);
    int exploreValueForNote (int midiNote) const;
    static int exploreNoteLow (int kind);
    static int exploreNoteHigh (int kind);

    // Lane bounds; any lane number other than 0, 1 and 3 is the tempo lane.
    static float automationLaneMin (int lane, bool fullRange);
    static float automationLaneMax (int lane, bool fullRange);

    juce::String getSavedChopTooltip (int track, int index) const;

private:
    template <typename Change>
    void edit (int track, int index, const juce::String& name, Change change);
    static AutomationLane& laneOf (SavedChop& chop, int lane);
    static void sanitiseLane (AutomationLane& lane, int laneNumber, bool fullRange);

    EditorCommands& commands;
};
