/*
 * Runs one track import at a time across three threads. Requests wait in a fixed ring;
 * startNextWaiting takes the oldest and posts launch to the message thread, which starts a worker
 * that loads the file and computes its waveform peaks. The result returns through the message
 * thread to handleImportingThreadComplete on the audio thread, which swaps the buffers in and
 * queues the follow-up jobs, while applyImportToModel updates the model on the message thread. A
 * generation number ties these steps together: a start or a cancel raises it, and launch, the
 * worker and the completion give up when theirs is out of date.
 */
#include "plugin/jobs/import/ImportJob.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/core/WorkerBoundary.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/TrackModelMirror.h"
#include "plugin/jobs/analysis/ChopAnalysisQueue.h"
#include "plugin/jobs/import/StudioImportingManager.h"
#include "plugin/jobs/resampling/ResampleJob.h"

#include <utility>

using namespace TrackAudioAccess;

ImportJob::ImportJob (BackgroundJobs& owner) : jobs (owner)
{
}

ImportJob::~ImportJob()
{
    // The worker holds raw pointers to generation, the runtime status and the track's import
    // buffers, so it has to end before they go.
    stopImportingThread();
}

juce::String ImportJob::displayNameFor (const juce::String& path)
{
    const auto name = juce::File::createFileWithoutCheckingPath (path).getFileName();
    // Only the last extension is cut: "take.one.wav" becomes "take.one". A name whose only dot
    // comes first, such as ".wav", stays whole, so cutting never leaves an empty name.
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

bool ImportJob::queueHandleFileDialogImport (const juce::String& path, int track, bool keepTrackState)
{
    // The import starts when the engine runs this task, so the return value tells only about the
    // queueing, not about the import.
    return jobs.getEngine().queueTask ([request = Request { path, TrackState::clampTrackIndex (track), keepTrackState }] (
                                           RealtimeManager& engine) mutable {
        engine.jobs().imports().handleFileDialogImport (std::move (request));
    });
}

// Appends behind the last waiting request and wraps at the end of the ring: with firstWaiting at
// maxWaiting - 1 and one request waiting, the new one lands in slot 0. A full ring returns false
// and leaves the request untouched, so the caller still has its path.
bool ImportJob::push (Request&& request) noexcept
{
    if (numWaiting == maxWaiting)
        return false;
    // Moves only: the slot's old text is empty, so nothing is freed here.
    std::swap (waiting[(size_t) ((firstWaiting + numWaiting) % maxWaiting)], request);
    ++numWaiting;
    return true;
}

void ImportJob::handleFileDialogImport (Request&& request) noexcept
{
    request.track = TrackState::clampTrackIndex (request.track);
    // Starts at once only when nothing runs and nothing waits. Otherwise the request joins the end
    // of the ring, which keeps imports in order of arrival, and a later startNextWaiting call
    // picks it up.
    if (! running && ! jobs.isExclusiveJobBusy() && numWaiting == 0)
    {
        push (std::move (request));
        startNextWaiting();
        return;
    }

    if (! push (std::move (request)))
    {
        // A refused capture take goes back to being held, so that it can be imported again.
        const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), path = std::move (request.path)] {
            if (const auto engine = weak.lock())
            {
                engine->getProcessor().onCaptureTakeImportFinished (path, false);
                engine->jobs().reportFailure ("Too many imports are waiting; try again when they have finished.");
            }
        });
        juce::ignoreUnused (posted);
    }
}

bool ImportJob::startNextWaiting() noexcept
{
    if (running || numWaiting == 0)
        return false;

    Request request;
    // Swapping with a fresh Request leaves the slot empty, which push counts on when it reuses the
    // slot.
    std::swap (request, waiting[(size_t) firstWaiting]);
    firstWaiting = (firstWaiting + 1) % maxWaiting;
    --numWaiting;

    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    // fetch_add returns the old value, so the added 1 makes gen the number now stored: 4 becomes 5
    // and gen is 5. The result of an earlier worker no longer matches.
    const auto gen = generation.fetch_add (1) + 1;
    running = true;
    trackInProgress = request.track;
    keepsTrackState = request.keepTrackState;
    // Rate, direction and speed setting are fixed here for the whole import, as the live values
    // may change meanwhile. An import begun at 44100 Hz that completes with the engine at 48000 Hz
    // is seen by comparing with this copy, and the track is then resampled.
    targetRateInProgress = (double) engine.sampleRate.load();
    reverseInProgress = engine.getProcessor().trackIsReversed (request.track).load();
    fastInProgress = engine.fastResampleOnImport;

    status.importingTrack.exchange (request.track);
    status.importHdResample.exchange (false);
    status.importActive.exchange (true);
    status.importCancelRequested.exchange (false);
    status.importPercent.exchange (0);
    engine.importActive.store (true);
    engine.importCancelRequested.store (false);

    const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), gen, path = std::move (request.path), track = request.track,
                                                   rate = targetRateInProgress, fast = fastInProgress, reverse = reverseInProgress] {
        if (const auto e = weak.lock())
            e->jobs().imports().launch (gen, path, track, rate, fast, reverse);
    });

    if (! posted)
    {
        // The request is lost with the post; the ones behind it still run.
        generation.fetch_add (1);
        // Without a launch no completion would ever arrive to clear the flags set above, and the
        // job would look busy for good.
        clearRunningFlags();
    }
    return posted;
}

// Puts the job back to idle in its own fields, the runtime status and the engine. The ring and the
// generation are left alone, so a caller that must outdate a worker raises the generation itself.
void ImportJob::clearRunningFlags() noexcept
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    running = false;
    trackInProgress = -1;
    status.importActive.exchange (false);
    status.importCancelRequested.exchange (false);
    status.importHdResample.exchange (false);
    status.importingTrack.exchange (-1);
    engine.importActive.store (false);
    engine.importCancelRequested.store (false);
}

void ImportJob::cancelImport() noexcept
{
    // The worker sees the new generation at its next block and posts nothing; the thread object
    // is stopped and deleted on the message thread, so the audio thread never waits for it.
    generation.fetch_add (1);
    // Read before clearRunningFlags resets it. With nothing running there is no thread to stop and
    // no take to give back. Requests waiting in the ring stay there in both cases.
    const auto wasRunning = running.load();
    clearRunningFlags();
    if (! wasRunning)
        return;

    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf()] {
        if (const auto engine = weak.lock())
        {
            auto& imports = engine->jobs().imports();
            imports.stopImportingThread();
            // A cancelled capture take goes back to being held.
            engine->getProcessor().onCaptureTakeImportFinished (imports.launchedPath, false);
        }
    });
    juce::ignoreUnused (posted);
}

// Gives the worker up to stopLimitMs to end, then deletes its object; with no thread it does
// nothing. Like launch, it changes importingThread without a lock, so both belong on the message
// thread.
void ImportJob::stopImportingThread()
{
    if (importingThread != nullptr)
        importingThread->stop (stopLimitMs);
    importingThread.reset();
}

bool ImportJob::isWorkerAlive() const
{
    return importingThread != nullptr && importingThread->isThreadRunning();
}

void ImportJob::launch (std::uint32_t gen, const juce::String& path, int track, double targetRate, bool fast, bool reverse)
{
    // A launch that is stale was cancelled before it began.
    if (gen != generation.load())
    {
        jobs.getEngine().getProcessor().onCaptureTakeImportFinished (path, false);
        return;
    }
    launchedPath = path;

    auto& engine = jobs.getEngine();
    auto& state = engine.getTrackEngineState (track);
    auto* peakSource = engine.getProcessor().getWaveformPeakSource (track);
    // Read here so that the worker needs only a number; 0 stands for a track without a peak
    // source.
    const auto numPeakBins = peakSource != nullptr ? peakSource->getNumBins() : 0;
    auto decoder = jobs.getDecoder();
    auto* status = &engine.getProcessor().runtimeStatus;
    auto* decodeBuffer = &importDecodeAudio (state);
    auto* resultBuffer = &importResultAudio (state);
    auto* currentGeneration = &generation;

    // Deleting the previous object joins its thread, which was cancelled and has ended or is
    // about to.
    importingThread.reset();
    importingThread = std::make_unique<JobThread> ("Studio Importing Thread", [=, weak = engine.weakSelf()] (JobThread& thread) {
        // Either signal ends the work: a stop request to the thread itself, or a changed
        // generation, which lets cancelImport reach the worker without touching the thread object.
        const auto stop = [&thread, currentGeneration, gen] { return thread.shouldStop() || currentGeneration->load() != gen; };
        const auto progress = [status] (int percent) { status->importPercent.exchange (percent); };

        Result result;
        result.path = path;
        DecodedAudioInfo info;
        result.ok = WorkerBoundary::run ("\"" + juce::File (path).getFileName() + "\"", result.error, [&] {
            if (decoder == nullptr)
            {
                result.error = "Audio files cannot be read in this session.";
                return false;
            }
            if (! StudioImportingManager::loadAudioFile (*decoder, *decodeBuffer, *resultBuffer, { path, true, targetRate, fast, reverse },
                                                         stop, progress, info, status->importHdResample, result.error))
                return false;
            // Computed on the worker so that the completion only has to pass the peaks on to
            // commitTrackAudio.
            result.peaks = computePeakPairs (*resultBuffer, numPeakBins);
            return true;
        });
        // Asked once more after loading: a cancelled import posts neither audio nor an error,
        // because cancelImport has already reset the flags and posted the follow-up.
        if (stop())
            return;

        // A failed import gives back what it held at once: after running out of memory, the
        // rest of the instance needs it.
        if (! result.ok)
        {
            *decodeBuffer = juce::AudioBuffer<float>();
            *resultBuffer = juce::AudioBuffer<float>();
        }
        result.sampleRate = info.sampleRate;
        result.bitsPerSample = info.bitsPerSample;

        // The result takes two hops, through the message thread to the audio thread. If the engine
        // is gone by the first one, the weak pointer fails to lock and the result is dropped. gen
        // travels along because a cancel can still happen between the hops.
        juce::MessageManager::callAsync ([weak, gen, result = std::move (result)] {
            if (const auto e = weak.lock())
                e->jobs().handToAudioThread ([gen, result] (RealtimeManager& target) mutable {
                    target.jobs().imports().handleImportingThreadComplete (gen, std::move (result));
                });
        });
    });
    importingThread->startThread();
}

// Path and error move into the post, and the text is put together on the message thread, where an
// empty error becomes a general sentence naming the file. The job goes idle even if the post
// fails.
void ImportJob::finishWithFailure (juce::String&& path, juce::String&& error) noexcept
{
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), path = std::move (path), error = std::move (error)] {
        if (const auto engine = weak.lock())
        {
            engine->getProcessor().onCaptureTakeImportFinished (path, false);
            engine->jobs().reportFailure (error.isNotEmpty() ? error : "\"" + displayNameFor (path) + "\" could not be imported.");
        }
    });
    juce::ignoreUnused (posted);
    clearRunningFlags();
}

void ImportJob::handleImportingThreadComplete (std::uint32_t gen, Result&& result) noexcept
{
    // If import 5 was cancelled, generation is at least 6 and its late result stops here, before
    // it can touch buffers that a newer import may be filling.
    if (! running || gen != generation.load())
        return;

    if (! result.ok)
    {
        finishWithFailure (std::move (result.path), std::move (result.error));
        return;
    }

    auto& engine = jobs.getEngine();
    auto& processor = engine.getProcessor();
    auto& status = processor.runtimeStatus;
    // Copied because clearRunningFlags sets trackInProgress to -1 while later steps here still
    // need the track.
    const auto t = trackInProgress;
    const auto keep = keepsTrackState;
    auto& state = engine.getTrackEngineState (t);
    if (! engine.makeFreeBinRoom (state.countHeldAudioBuffers()))
        return;
    const auto weak = engine.weakSelf();

    // Follow-up on the message thread: the model takes the new file.
    const auto postedModel = jobs.postToMessageThread ([weak, path = result.path, t, keep] {
        if (const auto e = weak.lock())
            e->jobs().imports().applyImportToModel (path, t, keep);
    });
    juce::ignoreUnused (postedModel);

    // After this swap importDecodeAudio holds the track's previous original. The retire calls must
    // therefore stay below the exchanges: placed above them, they would give away the new audio.
    std::swap (state.originalBuffer, importDecodeAudio (state));
    exchangePlaybackAudio (state, jobs.publishedAudio[(size_t) t], importResultAudio (state));
    // isReversed takes the switch as it stands now, while audioReversed records the direction the
    // new audio was made in. They differ if the switch was flipped during the import, which is why
    // followReverseSwitch is called near the end.
    state.isReversed.store (processor.trackIsReversed (t).load());
    jobs.audioReversed[(size_t) t].store (reverseInProgress);
    jobs.importedHd[(size_t) t].store (! fastInProgress);
    jobs.resetTrackStems (t);
    // Both records of the stem mode go back to 0 together. With keep the chosen mode stays,
    // although the stems were reset just above.
    if (! keep)
    {
        processor.trackStemMode (t).store (0);
        state.requestedStemMode = 0;
        status.stemUsed[(size_t) t].store (false);
    }

    retire (engine.getFreeBin(), importDecodeAudio (state));
    retire (engine.getFreeBin(), importResultAudio (state));

    clearRunningFlags();
    status.importFinished.exchange (true);
    status.importCompletions.fetch_add (1);
    // Counts only imports that replace the track's state; importCompletions also counts those that
    // keep it.
    if (! keep)
        status.newAudioImportCompletions.fetch_add (1);

    state.sourceBitDepth.store (result.bitsPerSample);
    state.sourceSampleRate = (float) result.sampleRate;

    if (t == engine.getActiveTrack())
    {
        status.activeTrackBitDepth.store (result.bitsPerSample);
        status.activeTrackSampleRate.store ((float) result.sampleRate);
        const auto postedName = jobs.postToMessageThread ([weak, path = result.path] {
            if (const auto e = weak.lock())
                e->getProcessor().runtimeStatus.publishImportedFileInfo (juce::File (path).getFileName(), path);
        });
        juce::ignoreUnused (postedName);
        jobs.resetTrackSound (state, true);
        engine.resetPlaybackState();
    }

    // An analysis still under way would describe the audio just replaced, so it is stopped before
    // the commit and a new one is queued only after it.
    jobs.chopAnalysis().queueStopAllAnalysisThreads (t);
    if (status.alwaysPromptOriginalTempo.load())
        status.uiRequests.showTempoDialog.store (true);

    jobs.commits().commitTrackAudio (t, false, std::move (result.peaks));

    // Skipped only when the track's state is kept and its chop points are already valid. A fresh
    // import, or a kept track without a valid analysis, gets a new one.
    if (! (keep && processor.acquireChopPoints (t).analysisValid))
        jobs.chopAnalysis().queueStartChopAnalysis (t);

    if (keep)
    {
        const auto postedRestore = jobs.postToMessageThread ([weak, t] {
            if (const auto e = weak.lock())
                e->getProcessor().setSavedChops (t, e->getProcessor().copySavedChops (t));
        });
        juce::ignoreUnused (postedRestore);
        jobs.commits().postSnapshotRefresh();
    }
    else
    {
        const auto postedRestoreCheck = jobs.postToMessageThread ([weak] {
            if (const auto e = weak.lock())
                e->getProcessor().checkMissingImportsOnRestore = false;
        });
        juce::ignoreUnused (postedRestoreCheck);
        jobs.commits().postHostInternalStateChanged();
    }

    jobs.reverses().followReverseSwitch (t);

    // The rate moved while the file was converted: bring the track to the rate it plays at now.
    if (! approxEqual ((double) engine.sampleRate.load(), targetRateInProgress))
        jobs.resamples().handleResample (t);
}

// The model's side of a completed import, run on the message thread. A fresh import clears the
// saved chops and chop frames and takes its display name from the file; with keep they stay, and
// only their direction may need to change.
void ImportJob::applyImportToModel (const juce::String& path, int t, bool keep)
{
    auto& processor = jobs.getEngine().getProcessor();
    processor.setTrackLastImportPath (t, path);
    processor.addRecentImport (path);

    if (! keep)
    {
        auto saved = processor.copySavedChops (t);
        processor.setSavedChops (t, Model::SavedChops::clear (saved));
        processor.setTrackDisplayName (t, displayNameFor (path));
        juce::ignoreUnused (processor.queueReleaseFrameSpan (true));
        auto frames = processor.copyChopFrames (t);
        processor.setChopFrames (t, Model::ChopFrames::clear (frames));
    }
    else
    {
        // The switch may have moved since the kept points were laid out. If it is on and the
        // points are not mirrored, the model is turned to match; if both agree, nothing changes.
        const auto reversed = processor.trackIsReversed (t).load();
        if (reversed != processor.copyChopPoints (t).mirroredForReverse)
            TrackModelMirror::reverseTrackModel (processor, t, reversed);
    }

    // Comes last, so that success is reported only once the model names the new file.
    processor.onCaptureTakeImportFinished (path, true);
}
