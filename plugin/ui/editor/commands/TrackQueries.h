#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class EditorCommands;

// Questions the sections ask about the current track, and requests that are not undoable: the
// page, stopping, the performance bank, saved-chop triggers and releases, imports.
class TrackQueries
{
public:
    explicit TrackQueries (EditorCommands& root) : commands (root) {}

    float getEffectiveTempo (int track) const;
    float getEffectiveTempoWith (float tempoAdjustment, int track) const;
    bool isPitchAndTempoNeutral() const;
    bool isVinylSpeedActive() const;
    bool isHalftimeActive() const;
    static juce::String formatKeyName (int key, float speed, float pitch);
    juce::String getTrackDisplayName (int track) const;
    bool getOverlap() const;
    int getTriggerMode() const;
    bool getVelocityToVolume() const;
    bool ignoresNoteRelease (int track) const;
    bool isDawDrivingPlayback() const;
    int getSavedChopTotal() const;

    void setCurrentPage (int page);
    bool stopAllPlayback();
    void setPerformanceBank (int bank);
    void triggerSavedChop (int page, int savedChop);
    void releaseSavedChop (int page, int savedChop);
    void rememberImportFolder (const juce::File& file, int track);
    void clearTrackSourcePath();

    // The import request of the processor; until the processor offers one, a request without an
    // implementation does nothing and the folder is not remembered.
    std::function<bool (const juce::String& path, int track)> queueFileImport;

private:
    bool skipPlayRunning() const;

    EditorCommands& commands;
};
