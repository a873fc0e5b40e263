#pragma once

#include "plugin/jobs/import/AudioFileDecoder.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/JobThread.h"
#include "plugin/jobs/TrackAudioAccess.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ChopAnalysisQueue;
class ImportJob;
class ResampleJob;
class ReverseJob;
class TrackAudioCommit;
class TrackAudioOperations;

// The job half of the engine: imports, resamples, reverses, chop analyses and track-audio edits
// run on workers or the message thread and land between two audio blocks.
//
// Rules every job keeps: the audio thread never waits for a worker, opens a file, allocates or
// takes a lock for a job. It starts a job by setting flags and posting the launch through the
// engine's callback FIFO, cancels one by raising the job's atomic cancel flag, and leaves the
// stopping and deleting of worker threads to the message thread. At most one of import,
// resample and reverse runs at a time, so no job reads audio that another one replaces; the
// others wait in fixed queues that the audio thread drains once per block.
class BackgroundJobs
{
public:
    static constexpr int numTracks = 9;

    explicit BackgroundJobs (RealtimeManager& engine);
    ~BackgroundJobs();

    BackgroundJobs (const BackgroundJobs&) = delete;
    BackgroundJobs& operator= (const BackgroundJobs&) = delete;

    // Message thread, before any import: what turns files into samples.
    void setDecoder (std::shared_ptr<AudioFileDecoder> newDecoder);
    std::shared_ptr<AudioFileDecoder> getDecoder() const;

    // Message thread, first in the engine's destruction: stops every worker within its limit.
    void shutdown();

    ImportJob& imports() noexcept { return *importJob; }
    ResampleJob& resamples() noexcept { return *resampleJob; }
    ReverseJob& reverses() noexcept { return *reverseJob; }
    ChopAnalysisQueue& chopAnalysis() noexcept { return *chopAnalysisQueue; }
    TrackAudioCommit& commits() noexcept { return *trackAudioCommit; }
    TrackAudioOperations& operations() noexcept { return *trackAudioOperations; }
    RealtimeManager& getEngine() noexcept { return engine; }

    // Audio thread, once per block after the tasks ran: starts the next waiting job when none
    // of import, resample and reverse runs.
    void startWaitingJobs() noexcept;
    // True while an import, a resample or a reverse is starting or running, or a track-audio
    // edit waits for its audio-thread half.
    bool isExclusiveJobBusy() const noexcept;
    // Message thread: a worker of import, resample or reverse has not ended yet.
    bool isWorkerAlive() const;

    // Message thread: hands a job's completion to the audio thread, trying again while the task
    // ring is full.
    void handToAudioThread (std::function<void (RealtimeManager&)> task);

    // Audio thread: the track's stem sources are dropped with the audio they came from.
    void resetTrackStems (int track) noexcept;
    // Audio thread: the track's stretcher and reverbs start afresh, and the output limiter too.
    void resetTrackSound (TrackEngineState& state, bool outputLimiterToo) noexcept;

    // Message thread: a worker that runs work with a stop test which also answers a newer start
    // of its job; unless stopped, its success goes to complete on the audio thread. When work
    // throws (running out of memory, say), the reason, told about subject, is reported here on
    // the message thread first and complete learns that it was.
    using WorkerCompletion = std::function<void (RealtimeManager&, bool ok, bool failureReported)>;
    std::unique_ptr<JobThread> makeWorker (const juce::String& name, const juce::String& subject,
                                           const std::atomic<std::uint32_t>& currentGeneration, std::uint32_t generation,
                                           std::function<bool (const std::function<bool()>&)> work, WorkerCompletion complete);

    // Any thread: hands the callable to the message thread (through the FIFO from the audio
    // thread). False when it could not be queued.
    template <typename Callable>
    bool postToMessageThread (Callable&& callable);

    // Message thread: the latest failure of a job, in words for the interface, and a count that
    // grows with each one so a poller sees a repeat of the same text.
    void reportFailure (const juce::String& message);
    juce::String getLastFailure() const;
    // Message thread: the failures of this session, newest last, for the diagnostics report.
    juce::String getLog() const { return log; }
    int getFailureCount() const noexcept { return failureCount.load(); }

    // Per track: the published playing audio, whether it is held reversed, and whether it came
    // in through the high-quality converter (a rate change then uses it again).
    std::array<TrackAudioAccess::PublishedAudio, numTracks> publishedAudio;
    std::array<std::atomic<bool>, numTracks> audioReversed {};
    std::array<std::atomic<bool>, numTracks> importedHd {};

private:
    RealtimeManager& engine;
    std::shared_ptr<AudioFileDecoder> decoder;
    std::unique_ptr<TrackAudioCommit> trackAudioCommit;
    std::unique_ptr<ChopAnalysisQueue> chopAnalysisQueue;
    std::unique_ptr<ImportJob> importJob;
    std::unique_ptr<ResampleJob> resampleJob;
    std::unique_ptr<ReverseJob> reverseJob;
    std::unique_ptr<TrackAudioOperations> trackAudioOperations;

    juce::String lastFailure;
    juce::String log;
    std::atomic<int> failureCount { 0 };
};

template <typename Callable>
bool BackgroundJobs::postToMessageThread (Callable&& callable)
{
    return engine.getMessageThreadCallbacks().post (std::forward<Callable> (callable));
}
