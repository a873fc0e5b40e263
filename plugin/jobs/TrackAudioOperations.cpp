/*
 * Carries out track edits in two halves: the message thread checks and claims, then a queued task
 * changes the audio on the audio thread. A claim is a raised flag in runtimeStatus, which makes
 * isBusy true and keeps other edits out. Once the task is queued, the flag belongs to it and is
 * lowered as its last step; if queueing fails, the message thread lowers it. Duplication also
 * stages its copies in the destination's import buffers beforehand, so the audio thread exchanges
 * buffers instead of copying samples.
 */
#include "plugin/jobs/TrackAudioOperations.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/import/ImportJob.h"
#include "plugin/jobs/resampling/ResampleJob.h"

using namespace TrackAudioAccess;

namespace
{
bool validTrack (int track) noexcept
{
    return track >= 0 && track < BackgroundJobs::numTracks;
}
} // namespace

TrackAudioOperations::TrackAudioOperations (BackgroundJobs& owner) : jobs (owner)
{
}

bool TrackAudioOperations::isBusy() const
{
    return isBusyApartFrom (nullptr);
}

bool TrackAudioOperations::isBusyApartFrom (const std::atomic<bool>* own) const
{
    const auto& status = jobs.getEngine().getProcessor().runtimeStatus;
    // The caller's own flag is recognised by its address, so claim can raise it and still ask
    // whether anything else is running. With nullptr no flag is left out, which is what isBusy
    // needs.
    const auto raised = [own] (const std::atomic<bool>& flag) { return &flag != own && flag.load(); };
    return raised (status.importActive) || status.importingTrack.load() != -1 || raised (status.reverseActive)
        || raised (status.resampleActive) || raised (status.chopAnalysisRunning) || raised (status.trackDuplicateActive)
        || raised (status.trackClearActive) || jobs.isWorkerAlive();
}

bool TrackAudioOperations::claim (std::atomic<bool>& flag) const
{
    // exchange returns the earlier value, so a flag that was already up belongs to another edit
    // and is left as it is.
    if (flag.exchange (true))
        return false;
    if (isBusyApartFrom (&flag))
    {
        // Withdraws the claim. If two edits raise different flags at the same moment, each may see
        // the other and both are refused, but they cannot both be accepted.
        flag.store (false);
        return false;
    }
    return true;
}

bool TrackAudioOperations::duplicateTrackAudio (int from, int to, std::function<void()> onStarted)
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    // These tests come before the claim, so a refusal here has no flag to lower.
    if (! validTrack (from) || ! validTrack (to) || from == to || engine.getTrackEngineState (from).recordedLength.load() <= 0)
        return false;
    if (! claim (status.trackDuplicateActive))
        return false;

    auto& source = engine.getTrackEngineState (from);
    auto& destination = engine.getTrackEngineState (to);
    AudioView view;
    if (! viewPlaybackAudio (jobs.publishedAudio[(size_t) from], view))
    {
        status.trackDuplicateActive.store (false);
        return false;
    }

    // Nothing replaces the source's audio while the flag is up, and the destination's spare
    // buffers belong to no one else meanwhile.
    importDecodeAudio (destination).makeCopyOf (source.originalBuffer);
    // The destination's import buffers hold the staged copies: the original audio in
    // importDecodeAudio and the playing audio in importResultAudio. The destination's own audio is
    // untouched until finalizeDuplicateTrackAudio exchanges them, so a failure up to then needs
    // just the staging emptied.
    auto& staged = importResultAudio (destination);
    staged.setSize (view.channels, view.samples);
    for (int c = 0; c < view.channels; ++c)
        staged.copyFrom (c, 0, view.data[(size_t) c], view.samples);

    const auto queued = engine.queueTask ([from, to] (RealtimeManager& e) { e.jobs().operations().finalizeDuplicateTrackAudio (from, to); });
    if (! queued)
    {
        importDecodeAudio (destination).setSize (0, 0);
        staged.setSize (0, 0);
        status.trackDuplicateActive.store (false);
        return false;
    }
    // The task is already queued here, so its audio-thread half may run before or during this
    // callback.
    if (onStarted != nullptr)
        onStarted();
    return true;
}

void TrackAudioOperations::finalizeDuplicateTrackAudio (int from, int to) noexcept
{
    auto& engine = jobs.getEngine();
    auto& processor = engine.getProcessor();
    auto& status = processor.runtimeStatus;
    const auto f = TrackState::clampTrackIndex (from);
    const auto t = TrackState::clampTrackIndex (to);
    auto& source = engine.getTrackEngineState (f);
    auto& destination = engine.getTrackEngineState (t);
    // Also enough for the two staged copies when there is nothing to install.
    if (! engine.makeFreeBinRoom (destination.countHeldAudioBuffers() + 2))
        return;

    if (importResultAudio (destination).getNumSamples() == 0)
    {
        retire (engine.getFreeBin(), importDecodeAudio (destination));
        retire (engine.getFreeBin(), importResultAudio (destination));
        status.trackDuplicateActive.store (false);
        return;
    }

    // After these two exchanges the import buffers hold what the destination had before, and that
    // old audio is what the retire calls pass to the free bin. Retiring before the exchange would
    // discard the new copy.
    std::swap (destination.originalBuffer, importDecodeAudio (destination));
    exchangePlaybackAudio (destination, jobs.publishedAudio[(size_t) t], importResultAudio (destination));
    retire (engine.getFreeBin(), importDecodeAudio (destination));
    retire (engine.getFreeBin(), importResultAudio (destination));

    destination.sourceBitDepth.store (source.sourceBitDepth.load());
    destination.sourceSampleRate = source.sourceSampleRate;
    destination.resamplePending = source.resamplePending;
    // The copy plays as the source's audio is held, whatever the source's switch says now.
    const auto reversed = jobs.audioReversed[(size_t) f].load();
    // The processor's switch, the engine's state and the record of how the audio is held must
    // agree, so one value is written to all three.
    processor.trackIsReversed (t).store (reversed);
    destination.isReversed.store (reversed);
    jobs.audioReversed[(size_t) t].store (reversed);
    jobs.importedHd[(size_t) t].store (jobs.importedHd[(size_t) f].load());
    jobs.resetTrackStems (t);
    const auto stemMode = processor.trackStemMode (f).load();
    processor.trackStemMode (t).store (stemMode);
    destination.requestedStemMode = stemMode;
    // The chop count is the destination's own, unlike the reverse state and stem mode, which are
    // taken from the source.
    destination.chopCount = processor.trackChopCount (t).load();
    engine.voices().applyTrackStretchSettings (t);
    for (auto* chain : { destination.effectsChain.get(), engine.voiceEffectsChains[(size_t) t].get() })
        if (chain != nullptr)
            chain->reset();

    // The runtime status describes the active track alone, so a copy into a background track
    // leaves it and the playback state as they are.
    if (t == engine.getActiveTrack())
    {
        status.activeTrackBitDepth.store (destination.sourceBitDepth.load());
        status.activeTrackSampleRate.store (destination.sourceSampleRate);
        jobs.resetTrackSound (destination, true);
        engine.resetPlaybackState();
    }

    // The empty peaks make the commit ask the message thread to compute them. The flag is lowered
    // after it, so no other edit can claim the audio while the commit is still under way.
    jobs.commits().commitTrackAudio (t, true, {});
    status.trackDuplicateActive.store (false);
}

bool TrackAudioOperations::deleteTrackAudio (int track, std::function<void()> onStarted)
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    // An invalid index is turned away before claim is evaluated, so it cannot leave the flag
    // raised. The task below can therefore use the track without clamping it.
    if (! validTrack (track) || ! claim (status.trackClearActive))
        return false;

    return runClaimed (status.trackClearActive, [track] (RealtimeManager& e) {
        if (! e.makeFreeBinRoom (e.getTrackEngineState (track).countHeldAudioBuffers()))
            return;
        // The reverse switch and stem mode go back to their defaults before the audio is cleared,
        // and the host is notified after both, so the saved state reflects the emptied track.
        auto& processor = e.getProcessor();
        processor.trackIsReversed (track).store (false);
        processor.trackStemMode (track).store (0);
        e.clearTrackEngineAudio (track);
        e.jobs().commits().postHostInternalStateChanged();
        processor.runtimeStatus.trackClearActive.store (false);
    }, std::move (onStarted));
}

bool TrackAudioOperations::clearAllTrackAudio (std::function<void()> onStarted)
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    if (! claim (status.trackClearActive))
        return false;

    return runClaimed (status.trackClearActive, [] (RealtimeManager& e) {
        // Track by track while the free bin has room; the rest follow once it has been emptied.
        e.releases().resetAllVoicesAndStretchers();
        for (int t = 0; t < RealtimeManager::numTracks; ++t)
        {
            // Tracks cleared before this return stay cleared, and trackClearActive stays up, so no
            // other edit gets in while the set is partly cleared.
            if (! e.makeFreeBinRoom (e.getTrackEngineState (t).countHeldAudioBuffers()))
                return;
            e.clearTrackEngineAudio (t);
        }
        e.resetPlaybackState();
        e.getProcessor().runtimeStatus.trackClearActive.store (false);
    }, std::move (onStarted));
}

bool TrackAudioOperations::runClaimed (std::atomic<bool>& flag, std::function<void (RealtimeManager&)> task, std::function<void()> onStarted)
{
    // A dropped task would leave the flag refusing every later edit, and the caller's model edit
    // must not run for an edit that will not happen.
    if (! jobs.getEngine().queueTask (std::move (task)))
    {
        flag.store (false);
        return false;
    }
    if (onStarted != nullptr)
        onStarted();
    return true;
}
