/*
 * Reverses a track's playing audio on a worker and swaps the result in on the audio thread. A
 * request reaches start directly or through the wanted flags; start raises the generation and
 * posts launch to the message thread, the worker fills the track's spare buffer, and
 * handleReverseThreadComplete lands it. The generation ties these steps together: one that carries
 * an older number does nothing. trackInProgress stays set from start to clearRunning, which keeps
 * the other exclusive jobs from starting while the audio is being read.
 */
#include "plugin/jobs/ReverseJob.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/TrackModelMirror.h"
#include "plugin/jobs/resampling/ResampleAudioBuffer.h"

#include <algorithm>

using namespace TrackAudioAccess;

ReverseJob::ReverseJob (BackgroundJobs& owner) : jobs (owner)
{
}

ReverseJob::~ReverseJob()
{
    stopReverseThread();
}

bool ReverseJob::needsReverse (int t) const noexcept
{
    auto& engine = jobs.getEngine();
    // Compares the switch with the direction of the audio held, not with the last request: a
    // switch moved twice matches again and needs no work.
    return engine.getTrackEngineState (t).recordedLength.load() > 0
        && engine.getProcessor().trackIsReversed (t).load() != jobs.audioReversed[(size_t) t].load();
}

bool ReverseJob::hasWaiting() const noexcept
{
    return std::find (wanted.begin(), wanted.end(), true) != wanted.end();
}

bool ReverseJob::handleReverse (int track) noexcept
{
    auto& engine = jobs.getEngine();
    const auto t = TrackState::clampTrackIndex (track);
    if (engine.getTrackEngineState (t).recordedLength.load() == 0 || trackInProgress != -1)
        return false;

    if (jobs.isExclusiveJobBusy())
    {
        // One flag per track, so repeated requests become one. Whether the turn is still needed is
        // decided when its time comes.
        wanted[(size_t) t] = true;
        return true;
    }
    if (! needsReverse (t))
    {
        // The audio already matches the switch, so the request counts as done and the slice must
        // not go on waiting for a landing.
        engine.getTrackEngineState (t).slice.reverseInProgress = false;
        return true;
    }
    return start (t);
}

void ReverseJob::followReverseSwitch (int track) noexcept
{
    const auto t = TrackState::clampTrackIndex (track);
    if (needsReverse (t))
        wanted[(size_t) t] = true;
}

bool ReverseJob::startNextWaiting() noexcept
{
    if (trackInProgress != -1 || jobs.isExclusiveJobBusy())
        return false;

    for (int t = 0; t < (int) wanted.size(); ++t)
    {
        if (! wanted[(size_t) t])
            continue;
        // Lowered before the check, so a request that is no longer needed is dropped and not
        // looked at again in each block.
        wanted[(size_t) t] = false;
        if (needsReverse (t) && start (t))
            return true;
        jobs.getEngine().getTrackEngineState (t).slice.reverseInProgress = false;
    }
    return false;
}

bool ReverseJob::start (int t) noexcept
{
    auto& engine = jobs.getEngine();
    auto& status = engine.getProcessor().runtimeStatus;
    // The worker's stop test compares against this number, so raising it also stops a worker left
    // over from an earlier start.
    const auto gen = generation.fetch_add (1) + 1;
    trackInProgress = t;
    status.reverseActive.exchange (true);
    engine.reverseActive.store (true);

    const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), gen, t] {
        if (const auto e = weak.lock())
            e->jobs().reverses().launch (gen, t);
    });
    if (! posted)
    {
        // No launch will come, so the number is retired and the busy flags are lowered here;
        // otherwise they would block each later exclusive job.
        generation.fetch_add (1);
        clearRunning (t);
    }
    return posted;
}

void ReverseJob::clearRunning (int t) noexcept
{
    auto& engine = jobs.getEngine();
    trackInProgress = -1;
    engine.getProcessor().runtimeStatus.reverseActive.exchange (false);
    engine.reverseActive.store (false);
    engine.getTrackEngineState (t).slice.reverseInProgress = false;
    if (t == engine.getActiveTrack())
        engine.mainPlayback.reverseRequested = false;
}

void ReverseJob::launch (std::uint32_t gen, int t)
{
    if (gen != generation.load())
        return;

    auto& state = jobs.getEngine().getTrackEngineState (t);
    const auto* source = &state.recordedBuffer;
    auto* destination = &reversedAudio (state);

    // The destructor waits for the previous worker's body to return, so two workers never write
    // the same spare buffer.
    reverseThread.reset();
    reverseThread = jobs.makeWorker (
        "Reverse Manager Thread", "The audio of track " + juce::String (t + 1), generation, gen,
        [=] (const std::function<bool()>& stop) {
            return resampleAudioBuffer (*source, *destination, 1.0, 1.0, true, ParallelResampler::Quality::Fast, stop);
        },
        [gen, t] (RealtimeManager& e, bool ok, bool reported) { e.jobs().reverses().handleReverseThreadComplete (gen, t, ok, reported); });
    reverseThread->startThread();
}

void ReverseJob::handleReverseThreadComplete (std::uint32_t gen, int track, bool success, bool failureReported) noexcept
{
    if (gen != generation.load() || trackInProgress != track)
        return;

    auto& engine = jobs.getEngine();
    if (success && ! engine.makeFreeBinRoom (1))
        return;
    const auto t = track;
    auto& state = engine.getTrackEngineState (t);

    if (! success)
    {
        // The worker only fails on its own when it threw; the track keeps its direction.
        if (! failureReported)
        {
            const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), t] {
                if (const auto e = weak.lock())
                    e->jobs().reportFailure ("The audio of track " + juce::String (t + 1) + " could not be reversed.");
            });
            juce::ignoreUnused (posted);
        }
        clearRunning (t);
        return;
    }

    // After the exchange the spare buffer holds the old playing audio, and that is what the next
    // line retires.
    exchangePlaybackAudio (state, jobs.publishedAudio[(size_t) t], reversedAudio (state));
    retire (engine.getFreeBin(), reversedAudio (state));
    const auto reversed = ! jobs.audioReversed[(size_t) t].load();
    jobs.audioReversed[(size_t) t].store (reversed);
    state.isReversed.store (reversed);

    const auto posted = jobs.postToMessageThread ([weak = engine.weakSelf(), t, reversed] {
        if (const auto e = weak.lock())
            TrackModelMirror::reverseTrackModel (e->getProcessor(), t, reversed);
    });
    juce::ignoreUnused (posted);

    const auto active = t == engine.getActiveTrack();
    // Read before clearRunning, which lowers reverseInProgress.
    const auto crossfading = active && state.slice.reverseInProgress && engine.mainPlayback.running.load();
    const auto length = state.recordedBuffer.getNumSamples();

    // Voices keep playing the same sound from the mirrored place.
    for (auto& slot : engine.voiceSlots)
    {
        auto& voice = slot.voice;
        if (slot.state.load() == VoiceSlot::free || voice.track != t)
            continue;
        // In 1000 samples, a voice from 100 to 400 at position 150 becomes one from 600 to 900 at
        // 850. The old start is saved because the next line overwrites it.
        const auto start = voice.start;
        voice.start = length - voice.end;
        voice.end = length - start;
        voice.position = length - voice.position;
        voice.reversed = ! voice.reversed;
        // The exchange advanced the generation; without the new stamp these voices would count as
        // playing stale audio.
        voice.sourceStamp = state.audioGeneration.load();
        voice.crossfadeLength = voice.crossfadeDone = 0;
    }

    if (active)
    {
        if (crossfading)
        {
            state.slice.mirrorSourceSwitch (&state.recordedBuffer, length);
            // While crossfading, the playhead is mirrored as a boundary between samples: 250 of
            // 1000 goes to 750.
            if (length > 0)
                engine.setPlaybackPosition (std::clamp (length - state.playhead.load(), 0, length), false);
        }
        else
        {
            jobs.resetTrackSound (state, false);
            engine.mainPlayback.clearRunning();
            // Here it is mirrored as a sample index: 0 of 1000 goes to 999. A playhead at the very
            // end would give -1, which the clamp turns into 0.
            if (length > 0)
                engine.setPlaybackPosition (std::clamp (length - state.playhead.load() - 1, 0, length), false);
        }
        engine.getProcessor().runtimeStatus.activeTrackLength.store (length);
    }
    else
    {
        state.playhead.store (std::clamp (length - state.playhead.load() - 1, 0, length));
    }

    jobs.commits().requestFullPeaksRebuildForTrackAsync (t);
    clearRunning (t);

    // The switch may have moved again while the worker ran. This only raises the wanted flag; the
    // next start comes from startNextWaiting.
    followReverseSwitch (t);
}

void ReverseJob::stopReverseThread()
{
    // The limit bounds only this first wait. The reset below runs the destructor, which waits
    // until the body has returned, so no thread outlives this call.
    if (reverseThread != nullptr)
        reverseThread->stop (stopLimitMs);
    reverseThread.reset();
}
