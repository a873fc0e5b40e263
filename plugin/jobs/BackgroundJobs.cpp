/*
 * Owns the job objects and gives them what they share: the order in which waiting jobs start, the
 * making of workers, and the way back from a worker to the audio thread. A result travels from the
 * worker to the message thread, where a failure is reported, and from there as a task to the audio
 * thread. Weak references to the engine guard each of these hops, so a callback that arrives after
 * the engine is gone does nothing.
 */
#include "plugin/jobs/BackgroundJobs.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WorkerBoundary.h"
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/jobs/analysis/ChopAnalysisQueue.h"
#include "plugin/jobs/import/ImportJob.h"
#include "plugin/jobs/resampling/ResampleJob.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/TrackAudioOperations.h"

// The helpers receive this object while later members are still unbuilt, so their constructors
// must not call through it to one another; ReverseJob's just keeps the reference.
BackgroundJobs::BackgroundJobs (RealtimeManager& e)
    : engine (e),
      trackAudioCommit (std::make_unique<TrackAudioCommit> (*this)),
      chopAnalysisQueue (std::make_unique<ChopAnalysisQueue> (*this)),
      importJob (std::make_unique<ImportJob> (*this)),
      resampleJob (std::make_unique<ResampleJob> (*this)),
      reverseJob (std::make_unique<ReverseJob> (*this)),
      trackAudioOperations (std::make_unique<TrackAudioOperations> (*this))
{
}

BackgroundJobs::~BackgroundJobs()
{
    shutdown();
}

void BackgroundJobs::setDecoder (std::shared_ptr<AudioFileDecoder> newDecoder)
{
    decoder = std::move (newDecoder);
}

std::shared_ptr<AudioFileDecoder> BackgroundJobs::getDecoder() const
{
    // Returns a shared owner, so a caller's decoder stays alive even if setDecoder replaces it
    // meanwhile.
    return decoder;
}

void BackgroundJobs::shutdown()
{
    importJob->stopImportingThread();
    resampleJob->stopResampleThread();
    reverseJob->stopReverseThread();
    chopAnalysisQueue->shutdown();
}

bool BackgroundJobs::isExclusiveJobBusy() const noexcept
{
    const auto& status = engine.getProcessor().runtimeStatus;
    return importJob->isBusy() || resampleJob->isBusy() || reverseJob->isBusy() || status.trackDuplicateActive.load()
        || status.trackClearActive.load();
}

void BackgroundJobs::startWaitingJobs() noexcept
{
    // A job whose startNextWaiting returns false does not hold up the line: the next kind gets its
    // turn in the same block.
    if (isExclusiveJobBusy())
        return;
    // A track at the wrong rate plays wrongly, so rate changes go first.
    if (resampleJob->hasWaiting() && resampleJob->startNextWaiting())
        return;
    if (reverseJob->hasWaiting() && reverseJob->startNextWaiting())
        return;
    importJob->startNextWaiting();
}

bool BackgroundJobs::isWorkerAlive() const
{
    // Not the opposite of idle: a reverse worker may have ended while its result still waits to
    // land, and the job then still counts as busy.
    return importJob->isWorkerAlive() || resampleJob->isWorkerAlive() || reverseJob->isWorkerAlive();
}

void BackgroundJobs::handToAudioThread (std::function<void (RealtimeManager&)> task)
{
    // The task is not moved, because the retry needs it. Retries can change the order: a task
    // refused now may run after one handed over 2 ms later that found room.
    if (engine.queueTask (task))
        return;

    // A full ring must not leave a job's flags up for good: try again shortly.
    juce::Timer::callAfterDelay (5, [weak = engine.weakSelf(), task] {
        if (const auto e = weak.lock())
            e->jobs().handToAudioThread (task);
    });
}

void BackgroundJobs::resetTrackStems (int track) noexcept
{
    auto& state = engine.getTrackEngineState (track);
    // Retiring needs room in the free bin, and none is made here, so the caller must have seen to
    // it.
    for (auto& source : state.stemSources)
        TrackAudioAccess::retire (engine.getFreeBin(), source);
    state.stemSourceReversed = {};
    state.comboMask = -1;
    state.playingStemMode = 0;
    state.shownStemMode.store (0);
    // Stem jobs in flight for the old audio now deliver stale results.
    state.stemGeneration.fetch_add (1);
    state.stemRevision.fetch_add (1);
    state.slice.clearSourceSwitch();
    auto& status = engine.getProcessor().runtimeStatus;
    status.stemJobState[(size_t) TrackState::clampTrackIndex (track)].store (0);
    status.stemProgress[(size_t) TrackState::clampTrackIndex (track)].store (0);
}

void BackgroundJobs::resetTrackSound (TrackEngineState& state, bool outputLimiterToo) noexcept
{
    if (state.stretcher != nullptr)
        state.stretcher->reset();
    if (state.reverb != nullptr)
        state.reverb->reset();
    if (state.filteredReverb != nullptr)
        state.filteredReverb->reset();
    // The limiter is the engine's, not the track's, so it is reset only on request; a landing
    // reverse leaves it alone.
    if (outputLimiterToo && engine.outputLimiter != nullptr)
        engine.outputLimiter->reset();
}

std::unique_ptr<JobThread> BackgroundJobs::makeWorker (const juce::String& name, const juce::String& subject,
                                                       const std::atomic<std::uint32_t>& currentGeneration, std::uint32_t generation,
                                                       std::function<bool (const std::function<bool()>&)> work,
                                                       WorkerCompletion complete)
{
    // The generation is kept as a pointer, so the caller's atomic must outlive the worker.
    return std::make_unique<JobThread> (name, [weak = engine.weakSelf(), current = &currentGeneration, generation, subject,
                                               work = std::move (work), complete = std::move (complete)] (JobThread& thread) {
        const std::function<bool()> stop = [&thread, current, generation] {
            return thread.shouldStop() || current->load() != generation;
        };
        juce::String failure;
        const auto ok = WorkerBoundary::run (subject, failure, [&] { return work (stop); });
        // A stopped job never reaches complete, so whoever cancels it or raises its generation
        // must also clear its flags.
        if (stop())
            return;
        juce::MessageManager::callAsync ([weak, complete, ok, failure] {
            if (const auto e = weak.lock())
            {
                if (failure.isNotEmpty())
                    e->jobs().reportFailure (failure);
                // The generation can still move before this task runs, so complete has to compare
                // it once more, as handleReverseThreadComplete does.
                e->jobs().handToAudioThread ([complete, ok, reported = failure.isNotEmpty()] (RealtimeManager& target) {
                    complete (target, ok, reported);
                });
            }
        });
    });
}

void BackgroundJobs::reportFailure (const juce::String& message)
{
    lastFailure = message;
    failureCount.fetch_add (1);

    // The newest lines, a few kilobytes at most.
    log << juce::Time::getCurrentTime().toString (true, true, true, true) << "  " << message << "\n";
    // At 8100 characters the search starts at 2100 and the cut falls after the next line end, so
    // the log keeps whole lines and at most 5999 characters.
    if (log.length() > 8000)
        log = log.substring (log.indexOfChar (log.length() - 6000, '\n') + 1);
}

juce::String BackgroundJobs::getLastFailure() const
{
    return lastFailure;
}
