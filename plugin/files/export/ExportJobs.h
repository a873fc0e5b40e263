#pragma once

#include "plugin/files/export/ChopExportThread.h"
#include "plugin/files/export/FullExportZipThread.h"
#include "plugin/files/export/StudioExportingThread.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
#include <vector>

class PluginProcessor;
class RealtimeManager;
class RuntimeStatus;

// The exports a user starts: one at a time across the studio, full and chop exports. The busy
// flag is taken atomically by the start, so two starts at once cannot both pass; the thread is
// launched in the same call, so a cancel can never miss it; progress and completion go straight to
// the status block and the message thread, so an export ends whether or not the host runs audio
// blocks; and a cancel (the interface raises the status block's cancel flag) stops the thread on
// the message thread and clears the flags at once. The audio thread is never involved.
//
// Message thread only, apart from the status fields.
class ExportJobs : private juce::Timer
{
public:
    static constexpr const char* cancelledText = "The export was cancelled";

    explicit ExportJobs (RuntimeStatus& status);
    ~ExportJobs() override;

    ExportJobs (const ExportJobs&) = delete;
    ExportJobs& operator= (const ExportJobs&) = delete;

    // False, with the reason for the user, when another export runs or the input is refused.
    bool startStudioExport (StudioExportingThread::Inputs inputs, juce::String& refusal);
    bool startFullExport (FullExportZipThread::Inputs inputs, juce::String& refusal);
    bool startChopExport (ChopExport::ChopExportRequest request, juce::String& refusal);

    // The export of one track as it plays: its audio, settings and rack as they are now.
    bool handleFileDialogExport (PluginProcessor& processor, RealtimeManager& engine, const juce::String& targetPath,
                                 const juce::String& formatKey, const juce::String& comment, int sampleRate,
                                 int bitDepth, int track, bool includeEffectTails, bool disableGainReduction,
                                 bool disableLimiter, juce::String& refusal);

    // A track with its source and its four stems (separated afresh; the stem cache is read by a
    // loader the caller gives), into an archive, a folder or given files.
    bool handleFullExport (PluginProcessor& processor, RealtimeManager& engine, int mode, const juce::String& target,
                           const juce::String& baseName, const juce::StringArray& paths, const juce::String& formatKey,
                           const juce::String& comment, int sampleRate, int bitDepth, int track, bool includeEffectTails,
                           bool disableGainReduction, bool disableLimiter, juce::String& refusal,
                           std::shared_ptr<FullExportStemSource> stems = {});

    // The jobs of a chop export: "pool" for every track's saved chops, "chops" and a track number
    // 1..9 for that track's chops; empty for a scope that names nothing. Positions are samples of
    // the audio the track plays now, which is the audio startChopExport renders them from.
    static std::vector<ChopExport::ChopExportJob> buildChopExportJobs (PluginProcessor& processor, RealtimeManager& engine,
                                                                       const juce::String& scope);

    bool startChopExport (PluginProcessor& processor, RealtimeManager& engine, std::vector<ChopExport::ChopExportJob> jobs,
                          const juce::String& formatKey, ChopExport::ChopExportMode mode, const juce::File& target,
                          int sampleRate, int bitDepth, bool includeEffectTails, bool disableGainReduction,
                          bool disableLimiter, juce::String& refusal);

    void cancelExports();

    bool isRunning() const noexcept;

    // The last export's end: whether it succeeded and, when not, why; the count grows with every
    // end so a poller sees a repeat.
    bool lastSucceeded() const noexcept { return lastResult; }
    const juce::String& lastMessage() const noexcept { return lastText; }
    int finishedCount() const noexcept { return finished; }
    // The archive, folder or file the last export wrote to (the first of several files).
    const juce::File& lastTarget() const noexcept { return lastWritten; }

private:
    struct TrackSnapshot;
    static bool snapshotTrack (PluginProcessor& processor, RealtimeManager& engine, int& track, TrackSnapshot& snapshot,
                               juce::String& refusal);

    template <typename ThreadType, typename Inputs>
    bool launch (Inputs inputs, const juce::File& target, juce::String& refusal);
    void complete (bool ok, std::uint32_t generation);
    void stopThread();
    void timerCallback() override;

    RuntimeStatus& status;
    std::unique_ptr<juce::Thread> current;
    std::function<juce::String()> currentProblem;
    std::shared_ptr<ExportJobs*> self;
    std::uint32_t launches = 0;
    bool lastResult = false;
    juce::String lastText;
    juce::File runningTarget, lastWritten;
    int finished = 0;
};
