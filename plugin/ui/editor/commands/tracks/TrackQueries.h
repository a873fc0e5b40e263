#pragma once

#include "plugin/files/export/ChopExportThread.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class EditorCommands;

// Questions the sections ask about the current track, and requests that are not undoable: the
// page, stopping, the performance bank, saved-chop triggers and releases, imports and chop exports.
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
    // False when the engine is gone or its task ring refused the request.
    bool triggerChop (int track, int chop);
    bool releaseSavedChop (int page, int savedChop);
    // A held fixed frame of a track, and the end of the free gap that a waveform press started.
    void triggerFrameSpan (int track, int frame);
    void releaseGapSpan();
    void rememberImportFolder (const juce::File& file, int track);
    void clearTrackSourcePath();
    // Hands a chop export to the instance's exports unchanged; false, with the reason in the info
    // bar, when it is refused (another export runs, nothing to export, a bad target).
    bool startChopExport (std::vector<ChopExport::ChopExportJob> jobs, const juce::String& formatKey,
                          ChopExport::ChopExportMode mode, const juce::File& target, int sampleRate, int bitDepth,
                          bool includeEffectTails, bool disableGainReduction, bool disableLimiter);

    // The import request of the processor; until the processor offers one, a request without an
    // implementation does nothing and the folder is not remembered.
    std::function<bool (const juce::String& path, int track)> queueFileImport;

private:
    bool skipPlayRunning() const;

    EditorCommands& commands;
};
