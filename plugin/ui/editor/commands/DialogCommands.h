#pragma once

#include "plugin/files/export/ChopExportThread.h"

#include <juce_core/juce_core.h>

#include <vector>

class EditorCommands;

// The edits and jobs the dialogs hand on once the user has answered them: the original tempo and
// key, a target tempo, switching off a track's automatic tempo rounding, the three export paths
// and re-importing remembered files. Message thread.
class DialogCommands
{
public:
    static constexpr const char* exportAlreadyRunningText = "An export is already running";

    explicit DialogCommands (EditorCommands& root);

    // One undo step on the current track, even when nothing changes; the key's mode stays.
    void setOriginalTempoAndKey (float tempo, int key);
    // Redoing the speed changes tempo and pitch together; otherwise only the tempo adjustment
    // moves. A track without a positive original tempo has no speed that reaches the target.
    void matchTargetTempo (float target, bool redoSpeed);
    // One undo step when the track's rounding was on; nothing otherwise.
    void turnOffAutoRound (int track);

    // Each returns false, with the reason in the info bar, when the export did not start.
    bool exportTrackFile (const juce::File& target, const juce::String& formatKey, const juce::String& comment, int sampleRate,
                          int bitDepth, int track, bool includeEffectTails, bool disableGainReduction, bool disableLimiter);
    bool exportTrackWithStems (int mode, const juce::File& target, const juce::String& baseName, const juce::String& formatKey,
                               const juce::String& comment, int sampleRate, int bitDepth, int track, bool includeEffectTails,
                               bool disableGainReduction, bool disableLimiter);
    std::vector<ChopExport::ChopExportJob> buildChopExportJobs (const juce::String& scope) const;
    bool isExportRunning() const;
    // Once an export has ended, the info bar says where it went, or why it did not.
    void reportFinishedExport();

    // Queues the import of every track's remembered file that still exists; the count queued.
    int importRememberedFiles();

private:
    bool reportRefusal (bool started, const juce::String& refusal);

    EditorCommands& commands;
    int reportedExports = 0;
};
