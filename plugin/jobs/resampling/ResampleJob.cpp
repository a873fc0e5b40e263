/*
 * Runs one track's rate conversion at a time and queues the rest. handleResample either queues the
 * track or calls start, which posts launch to the message thread; launch creates the worker, and
 * handleResampleThreadComplete installs the result and moves on through startNextWaiting. Every
 * start and cleanup advances generation, and a launch or result carrying another value is ignored.
 * trackInProgress is -1 exactly when no conversion is under way.
 */
#include "plugin/jobs/resampling/ResampleJob.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/analysis/ChopAnalysisQueue.h"
#include "plugin/jobs/resampling/ResampleAudioBuffer.h"

#include <algorithm>

using namespace TrackAudioAccess;

ResampleJob::ResampleJob (BackgroundJobs& owner) : jobs (owner)
{
}

ResampleJob::~ResampleJob()
{
    stopResampleThread();
}

// Only the first numWaiting entries count; those behind them are leftovers of earlier requests.
bool ResampleJob::isWaiting (int track) const noexcept
{
    return std::find (waiting.begin(), waiting.begin() + numWaiting, track) != waiting.begin() + numWaiting;
}

void ResampleJob::setRunningFlags (bool running) noexcept
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    status.resampleActive.exchange (running);
    status.resamplePending.exchange (false);
    engine.resampleActive.store (running);
    engine.resamplePending.store (false);
}

bool ResampleJob::handleResample (int track) noexcept
{
    auto& engine = jobs.getEngine();
    const auto t = TrackState::clampTrackIndex (track);
    if (engine.getTrackEngineState (t).sourceSampleRate <= 0.0f || engine.sampleRate.load() <= 0.0f)
        return false;

    // A repeated request adds nothing. If the engine's rate has moved on since the running
    // conversion started, its completion notices and queues the track again.
    if (trackInProgress == t || isWaiting (t))
        return true;

    if (trackInProgress != -1 || jobs.isExclusiveJobBusy())
    {
        waiting[(size_t) numWaiting++] = t;
        // The flags also cover a queue that is held up by another job, so they are raised although
        // no conversion of this class may be running yet.
        setRunningFlags (true);
        return true;
    }
    return start (t);
}

bool ResampleJob::start (int t) noexcept
{
    auto& engine = jobs.getEngine();
    auto& state = engine.getTrackEngineState (t);
    // fetch_add returns the old value, so adding 1 gives the value now stored: from 4, both
    // generation and gen become 5.
    const auto gen = generation.fetch_add (1) + 1;
    trackInProgress = t;
    targetRate = engine.sampleRate.load();
    reverseInProgress = engine.getProcessor().trackIsReversed (t).load();
    setRunningFlags (true);

    // Rates, orientation and quality are captured by value, so the conversion uses what held at
    // the start even if the state changes before launch runs. The weak reference lets the message
    // do nothing once the engine is gone.
    const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), gen, t, source = (double) state.sourceSampleRate,
                                                   target = (double) targetRate, reverse = reverseInProgress,
                                                   hd = jobs.importedHd[(size_t) t].load()] {
        if (const auto e = weak.lock())
            e->jobs().resamples().launch (gen, t, source, target, reverse, hd);
    });
    // Without a posted launch no completion will ever come, so the start is undone here; otherwise
    // trackInProgress would block every later track. The flags stay raised while others wait.
    if (! posted)
    {
        generation.fetch_add (1);
        trackInProgress = -1;
        targetRate = 0.0f;
        setRunningFlags (numWaiting > 0);
    }
    return posted;
}

bool ResampleJob::startNextWaiting() noexcept
{
    while (trackInProgress == -1 && numWaiting > 0)
    {
        // The queue is left as it is, so the tracks keep their order until a later call.
        if (jobs.isExclusiveJobBusy())
            return false;
        const auto t = waiting[0];
        // Closes the gap at the front: waiting tracks 3, 5, 7 become 5, 7 while 3 is started.
        std::copy (waiting.begin() + 1, waiting.begin() + numWaiting, waiting.begin());
        --numWaiting;
        // A track that no longer has a source rate, or whose start failed, is dropped and the loop
        // tries the next one.
        if (jobs.getEngine().getTrackEngineState (t).sourceSampleRate > 0.0f && start (t))
            return true;
    }
    if (trackInProgress == -1)
        setRunningFlags (false);
    return false;
}

void ResampleJob::launch (std::uint32_t gen, int t, double sourceRate, double target, bool reverse, bool hd)
{
    // A cleanup, or a newer start, may have come between posting and running this.
    if (gen != generation.load())
        return;

    auto& engine = jobs.getEngine();
    auto& state = engine.getTrackEngineState (t);
    const auto* source = &state.originalBuffer;
    auto* destination = &resampledAudio (state);

    // Destroys the previous worker before the next is built; the assignment alone would do it
    // afterwards, with both existing for a moment.
    resampleThread.reset();
    resampleThread = jobs.makeWorker (
        "Resample Manager Thread", "The audio of track " + juce::String (t + 1), generation, gen,
        [=] (const std::function<bool()>& stop) {
            // Always converts originalBuffer rather than the audio being played, so repeated rate
            // changes do not add up their losses.
            return resampleAudioBuffer (*source, *destination, sourceRate, target, reverse,
                                        hd ? ParallelResampler::Quality::HD : ParallelResampler::Quality::Fast, stop);
        },
        [gen, t] (RealtimeManager& e, bool ok, bool reported) { e.jobs().resamples().handleResampleThreadComplete (gen, t, ok, reported); });
    resampleThread->startThread();
}

void ResampleJob::handleResampleThreadComplete (std::uint32_t gen, int track, bool success, bool failureReported) noexcept
{
    if (gen != generation.load() || trackInProgress != track)
        return;

    auto& engine = jobs.getEngine();
    if (success && ! engine.makeFreeBinRoom (engine.getTrackEngineState (track).countHeldAudioBuffers()))
        return;
    const auto t = trackInProgress.load();
    // Compared before targetRate is cleared. If the job converted to 48000 Hz and the engine now
    // runs at 96000, the result is installed all the same and the track queued again below.
    const auto rateChanged = targetRate != engine.sampleRate.load();
    trackInProgress = -1;
    targetRate = 0.0f;

    if (! success)
    {
        // Only this track stays at the old rate; the others waiting still get their turn.
        if (! failureReported)
        {
            const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), t] {
                if (const auto e = weak.lock())
                    e->jobs().reportFailure ("The audio of track " + juce::String (t + 1) + " could not be converted to the new sample rate.");
            });
            juce::ignoreUnused (posted);
        }
        startNextWaiting();
        return;
    }

    auto& state = engine.getTrackEngineState (t);
    // The exchange has to come before retire, as both use the same slot: retiring first would give
    // away the converted audio instead of what the exchange leaves there.
    exchangePlaybackAudio (state, jobs.publishedAudio[(size_t) t], resampledAudio (state));
    retire (engine.getFreeBin(), resampledAudio (state));
    // Records the orientation the worker was given at the start, not the switch's present
    // position; followReverseSwitch deals with the switch further down.
    jobs.audioReversed[(size_t) t].store (reverseInProgress);

    // Stays set when the rate has changed again, because the audio just installed is still at the
    // wrong rate.
    if (! rateChanged)
        state.resamplePending = false;
    jobs.resetTrackSound (state, t == engine.getActiveTrack());

    if (t == engine.getActiveTrack())
    {
        // Positions are fractions of the track, so a finished analysis still holds; one that was
        // under way restarts on the converted audio rather than being dropped.
        if (! engine.getProcessor().acquireChopPoints (t).analysisValid)
        {
            jobs.chopAnalysis().queueStopAllAnalysisThreads (t);
            jobs.chopAnalysis().queueStartChopAnalysis (t);
        }
    }
    jobs.resetTrackStems (t);
    jobs.commits().commitTrackAudio (t, true, {});

    jobs.reverses().followReverseSwitch (t);
    // Goes to the end of the queue: with 2 and 4 waiting, track 1 gives 2, 4, 1. The check keeps
    // each track in the queue at most once.
    if (rateChanged && ! isWaiting (t))
        waiting[(size_t) numWaiting++] = t;
    startNextWaiting();
}

void ResampleJob::cleanup() noexcept
{
    // Makes a posted launch or a result still on its way stale. The worker object is not touched
    // here; stopResampleThread ends it.
    generation.fetch_add (1);
    numWaiting = 0;
    trackInProgress = -1;
    targetRate = 0.0f;
    setRunningFlags (false);
}

void ResampleJob::stopResampleThread()
{
    if (resampleThread != nullptr)
        resampleThread->stop (stopLimitMs);
    resampleThread.reset();
}
