/*
 * Drives the engine through each audio block: MIDI is taken in, one synchronisation copies the
 * processor's settings and model into the engine, and the block is then rendered from those
 * copies. Interface requests do not change the engine directly; they are queued as tasks that the
 * next synchronisation drains before it reads its inputs. Work that the audio thread must leave
 * alone goes the other way, as callbacks posted to the message thread. The synchronisation depends
 * on its order: inputs, model copies, tuning, reconfiguration, job steps, stops and finally
 * triggers. When blocks stop arriving, an idle turn runs the same synchronisation instead.
 */
#include "plugin/engine/RealtimeManager.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/EngineFactories.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/engine/ScopedAudioThreadId.h"
#include "plugin/engine/triggers/TriggerCode.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/import/ImportJob.h"
#include "plugin/jobs/resampling/ResampleJob.h"
#include "plugin/jobs/ReverseJob.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/TrackAudioOperations.h"
#include "plugin/jobs/stems/StemCacheFolders.h"
#include "plugin/jobs/stems/StemJobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// These are the raw integers the processor stores: a stem job's state is compared with the first,
// a track's trigger mode with the other two.
constexpr std::int32_t stemJobProcessing = 1;
constexpr std::int32_t gateMode = 1;
constexpr std::int32_t holdMode = 2;
// A track plays its audio as mono or stereo.
constexpr int maxTrackChannels = 2;

int clampTrack (int index) noexcept
{
    return TrackState::clampTrackIndex (index);
}

} // namespace

RealtimeManager::RealtimeManager (PluginProcessor& p) : primedStates (p.runtimeStatus), processor (p)
{
    initialiseNoteSlots (noteSlots);
    // Owns nothing: the processor owns the engine, the reference only hands out weak pointers.
    selfReference = std::shared_ptr<RealtimeManager> (this, [] (RealtimeManager*) {});
    backgroundJobs = std::make_unique<BackgroundJobs> (*this);
    stemJobs = std::make_unique<StemJobs> (*this);
    freeBinReaper.start();
    // The drainer starts once both job owners exist, because its idle turn runs a whole
    // synchronisation and that uses backgroundJobs and stemJobs.
    queueDrainer.setIdleTurn ([this] { return takeIdleTurn(); });
    queueDrainer.start();
}

// Runs a synchronisation without an audio block, so that queued tasks and job steps still make
// progress while the host sends none. It returns true only when a turn was really taken. Being due
// is not enough: the turn gate can still refuse, and a turn that it grants must be closed with
// endTurn.
bool RealtimeManager::takeIdleTurn()
{
    auto& status = processor.runtimeStatus;
    if (! status.ready.load())
        return false;
    const auto now = juce::Time::getMillisecondCounter();
    const auto rate = (double) status.sampleRate.load();
    // The length of one block in seconds: 512 samples at 48000 Hz are about 0.0107 s. An unset
    // rate gives 0 rather than a division by zero.
    const auto blockSeconds = rate > 0.0 ? (double) status.currentBlockSize.load() / rate : 0.0;
    if (! idleTurns.isTurnDue (turnGate.getBlocksBegun(), now, blockSeconds, taskScheduler.getNumWaiting() > 0))
        return false;
    if (! turnGate.tryBeginTurn())
        return false;
    syncFromProcessor();
    turnGate.endTurn();
    idleTurns.turnTaken (now);
    return true;
}

RealtimeManager::~RealtimeManager()
{
    // Workers read the engine's buffers: they end before anything else goes.
    stemJobs->shutdown();
    // Cached stems of tracks that play none would only take space.
    clearStemCacheFolders (true);
    backgroundJobs->shutdown();
    queueDrainer.stop();
    freeBinReaper.stop();
    freeBin.reap();
    messageThreadCallbacks.discardMessageThreadCallbacks();
    // Tasks still in the ring hold weak references; once this is gone they do nothing.
    selfReference.reset();
    // Both objects were built on a reference to this engine, so they are destroyed here, while the
    // other members still stand, and not left to the order of member destruction.
    stemJobs.reset();
    backgroundJobs.reset();
}

// Wraps the task so that it locks a weak reference when it runs and does nothing if the engine has
// gone by then. The work happens in a later synchronisation, so a caller cannot rely on its effect
// after this returns. The result is the scheduler's answer to taking the task.
bool RealtimeManager::queueTask (std::function<void (RealtimeManager&)> task)
{
    return taskScheduler.addTask ([weak = weakSelf(), body = std::move (task)] {
        if (const auto engine = weak.lock())
            body (*engine);
    });
}

// Called before buffers are retired, to make sure the bin can take them. With enough free slots it
// returns true at once. Otherwise it defers the running task, asks the message thread for an early
// reap and returns false, and the caller must leave without retiring anything.
bool RealtimeManager::makeFreeBinRoom (int slots) noexcept
{
    if (freeBin.getNumFree() >= slots)
        return true;

    taskScheduler.deferRunningTask();
    // The flag allows one early reap in the queue at a time. The callback clears it just before it
    // reaps, so that a shortage noticed during the reap can ask again. It is also cleared when the
    // queue refuses the callback, since otherwise no early reap could be posted after that.
    if (! earlyReapPosted.exchange (true))
    {
        const auto posted = messageThreadCallbacks.post ([weak = weakSelf()] {
            if (const auto engine = weak.lock())
            {
                engine->earlyReapPosted.store (false);
                engine->freeBin.reap();
            }
        });
        if (! posted)
            earlyReapPosted.store (false);
    }
    return false;
}

// Tracks -------------------------------------------------------------------------------------------

TrackEngineState& RealtimeManager::getTrackEngineState (int index) noexcept
{
    return tracks[(size_t) clampTrack (index)];
}

const TrackEngineState& RealtimeManager::getTrackEngineState (int index) const noexcept
{
    return tracks[(size_t) clampTrack (index)];
}

// Gathers the reasons why the active track may not play now: it holds no audio, an export, import
// or resample is active or being cancelled, a reverse is running, or playback is stopped.
bool RealtimeManager::isActiveTrackBlocked() const noexcept
{
    const auto& state = getTrackEngineState (activeTrack.load());
    if (state.recordedLength.load() == 0)
        return true;
    if (exportActive.load() || exportCancelRequested.load() || importActive.load() || importCancelRequested.load()
        || resampleActive.load() || resamplePending.load())
        return true;
    // A running reverse job blocks the track except when its free playback is already being
    // carried through the reverse and reads the old audio backward.
    if (reverseActive.load() && ! state.slice.reverseInProgress)
        return true;
    return playbackStopped.load();
}

// The performance switch can only add polyphony: while it is on, a track set to monophonic counts
// as polyphonic too.
bool RealtimeManager::isTrackPolyphonic (int track) const noexcept
{
    return performancePolyphonyOn || trackPolyphonic[(size_t) clampTrack (track)];
}

bool RealtimeManager::isTrackVelocityToVolume (int track) const noexcept
{
    return trackVelocityToVolume[(size_t) clampTrack (track)];
}

// Interface requests -------------------------------------------------------------------------------

bool RealtimeManager::seekToPercent (float percent)
{
    return queueTask ([percent] (RealtimeManager& engine) {
        engine.resetPlaybackState();
        auto& state = engine.activeTrackEngineState();
        const auto target = percentToSampleIndex (percent, state.recordedBuffer.getNumSamples());

        // A sounding playback is not moved here. The target is recorded as a pending seek for the
        // playback to take up, and the stretcher keeps the material it still holds.
        if (engine.mainPlayback.running.load())
        {
            engine.mainPlayback.pendingSeek = true;
            engine.mainPlayback.pendingSeekPosition = target;
            return;
        }

        // With nothing running, the playhead moves at once. The stretcher and the limiter are
        // reset so that audio they still hold from the old place does not come out in front of the
        // new one.
        engine.setPlaybackPosition (target, false);
        if (state.stretcher != nullptr)
            state.stretcher->reset();
        if (engine.outputLimiter != nullptr)
            engine.outputLimiter->reset();
        engine.mainPlayback.clearRunning();
    });
}

bool RealtimeManager::killAllChopPlayback()
{
    return queueTask ([] (RealtimeManager& engine) {
        // The order matters. Playing voices are first put into release so that they fade, then the
        // note slots, waiting releases and loops are cleared, and last the main playback forgets
        // its chop. The held notes are cleared as well, so no key still counts as pressed.
        engine.promotePendingVoices();
        engine.clearAllVoices();
        for (auto& note : engine.processor.runtimeStatus.heldNotes)
            note.store (false);
        engine.resetPlaybackState();
    });
}

bool RealtimeManager::queueKillSavedChopPlayback (int track, int savedChop)
{
    return queueTask ([track, savedChop] (RealtimeManager& engine) {
        engine.releaseMatchingVoices (track, true, savedChop, 0);

        // The main playback is stopped only when it belongs to this track and plays exactly this
        // saved chop; another chop or free playback goes on.
        const auto& state = engine.activeTrackEngineState();
        if (engine.activeTrack.load() == track && state.recordedLength.load() != 0 && state.slice.monoSliceActive
            && state.slice.currentSavedChop == savedChop)
        {
            // Both flags have to be set. readBlockInputs refreshes the engine's copy from the
            // status later in the same synchronisation, so a stop written to the copy alone would
            // be lost.
            engine.processor.runtimeStatus.playbackStopped.store (true);
            engine.playbackStopped.store (true);
            engine.resetPlaybackState();
        }
    });
}

// An index out of range is refused rather than clamped, because clamping would play a different
// chop.
bool RealtimeManager::queueTriggerChop (int track, int chop)
{
    if (track < 0 || track >= numTracks || chop < 0 || chop >= TrackEngineState::maxChopPositions)
        return false;
    const auto code = makeTriggerCode (track, false, chop, 0);
    // The note and the track's polyphony are looked up when the task runs, as the page, the number
    // of saved chops or the switches may have changed since the request was made.
    return queueTask ([code, chop] (RealtimeManager& engine) {
        const auto codeTrack = triggerTrack (code);
        const PendingTrigger trigger { code, engine.chopNote (codeTrack, chop), 1.0f, 0 };
        engine.routeTrigger (trigger, ! engine.isTrackPolyphonic (codeTrack));
    });
}

bool RealtimeManager::queueTriggerSavedChop (int track, int savedChop)
{
    if (track < 0 || track >= numTracks || savedChop < 0 || savedChop >= TrackEngineState::maxSavedChops)
        return false;
    const auto code = makeTriggerCode (track, true, savedChop, 0);
    return queueTask ([code] (RealtimeManager& engine) {
        const auto codeTrack = triggerTrack (code);
        const PendingTrigger trigger { code, engine.savedChopNote (codeTrack, triggerChop (code)), 1.0f, 0 };
        // While the explore override is active, a saved chop takes the monophonic way even on a
        // polyphonic track.
        const auto monophonic = engine.processor.runtimeStatus.exploreOverride.active.load()
                             || ! engine.isTrackPolyphonic (codeTrack);
        engine.routeTrigger (trigger, monophonic);
    });
}

bool RealtimeManager::queueTriggerGapSpan (int track, double startPercent, double endPercent)
{
    // Unlike the chop triggers, this one clamps the track index instead of refusing it.
    const auto k = clampTrack (track);
    auto& status = processor.runtimeStatus;
    // The trigger code for a gap, -4, carries no positions, so the span is left in the status
    // before the trigger is queued. copyModelSnapshots brings it into the track after the task has
    // run and before the triggers are handled. Each track has room for one gap span, so a second
    // request made before then replaces the first one's ends.
    status.lastGapStart[(size_t) k].exchange (std::clamp (startPercent, 0.0, 100.0));
    status.lastGapEnd[(size_t) k].exchange (std::clamp (endPercent, 0.0, 100.0));
    return queueSpanTrigger (makeTriggerCode (k, false, -4, 0));
}

bool RealtimeManager::queueTriggerFrameSpan (int track, int frame)
{
    if (track < 0 || track >= numTracks || frame < 0 || frame >= TrackEngineState::maxFrames)
        return false;
    // A frame span is coded as chop -3, with the frame's index in the last field.
    return queueSpanTrigger (makeTriggerCode (track, false, -3, frame));
}

bool RealtimeManager::queueSpanTrigger (TriggerCode code)
{
    // Spans have no key, hence note -1. Their release therefore does not come as a note-off but
    // through the frame and gap release requests.
    return queueTask ([code] (RealtimeManager& engine) {
        engine.routeTrigger ({ code, -1, 1.0f, 0 }, ! engine.isTrackPolyphonic (triggerTrack (code)));
    });
}

// Releases a chop by adding a note-off for the key that would play it, so a release from the
// interface takes the same path as one from the keyboard. On the record page, page 0, nothing is
// released here, and neither is a chop that no key reaches.
bool RealtimeManager::queueReleaseChop (int chop)
{
    return queueTask ([chop] (RealtimeManager& engine) {
        const auto page = engine.activePage.load();
        if (page < 1)
            return;
        const auto note = engine.chopNote (clampTrack (page - 1), chop);
        if (note >= 0)
            engine.triggerInputs.appendNoteOff ({ note, 0 });
    });
}

bool RealtimeManager::queueReleaseSavedChop (int track, int savedChop)
{
    // The note is worked out when the task runs. If the page or bank has changed since the
    // trigger, it can differ from the note the chop was started with.
    return queueTask ([track, savedChop] (RealtimeManager& engine) {
        const auto note = engine.savedChopNote (track, savedChop);
        if (note >= 0)
            engine.triggerInputs.appendNoteOff ({ note, 0 });
    });
}

bool RealtimeManager::queueReleaseFrameSpan (bool stopNow)
{
    return queueTask ([stopNow] (RealtimeManager& engine) { engine.triggerInputs.requestFrameRelease (stopNow); });
}

bool RealtimeManager::queueReleaseGapSpan (bool flag)
{
    return queueTask ([flag] (RealtimeManager& engine) {
        engine.triggerInputs.gapReleaseRequested = true;
        // Requests that meet before they are handled are merged, and the flag stays set if one of
        // them carried it.
        engine.triggerInputs.gapReleaseFlag = engine.triggerInputs.gapReleaseFlag || flag;
    });
}

// The key that plays a chop or saved chop from MIDI, so that its release can name the same note;
// -1 when no key on the keyboard plays it.
int RealtimeManager::chopNote (int track, int chop) const noexcept
{
    const auto page = activePage.load();
    if (page < 1 || chop < 0 || clampTrack (page - 1) != track)
        return -1;
    // The saved chops take the keys from 60 upward and the plain chops follow them: with 5 saved
    // chops, chop 2 is key 67. A result above 127 lies outside the MIDI range and counts as having
    // no key.
    const auto note = 60 + getTrackEngineState (track).numSavedChops + chop;
    return note <= 127 ? note : -1;
}

int RealtimeManager::savedChopNote (int track, int savedChop) const noexcept
{
    const auto page = activePage.load();
    if (page >= 1)
    {
        // A track page shows a single track, so its saved chops start at key 60, and a chop of
        // another track has no key there.
        const auto note = 60 + savedChop;
        return clampTrack (page - 1) == track && note <= 127 ? note : -1;
    }

    // The record page plays the pool of all tracks in banks of 64 keys.
    auto poolPosition = savedChop;
    // Adds the saved chops of the tracks in front. With 40 and 30 on the first two tracks, chop 5
    // of the third is at pool position 75. In bank 1 that is 75 - 64 = 11 and so key 71; in bank 0
    // it has no key.
    for (int t = 0; t < std::min (track, numTracks); ++t)
        poolPosition += tracks[(size_t) t].numSavedChops;
    const auto key = poolPosition - performanceBank.load() * 64;
    return key >= 0 && key < 64 ? 60 + key : -1;
}

// There is a single place for a monophonic trigger, so a later one replaces an earlier one that
// has not been handled yet. Polyphonic triggers are collected and can all sound.
void RealtimeManager::routeTrigger (const PendingTrigger& trigger, bool monophonic) noexcept
{
    if (monophonic)
        triggerInputs.monoTrigger = trigger;
    else
        triggerInputs.appendTrigger (trigger);
}

bool RealtimeManager::clearAllTrackAudio (std::function<void()> onStarted)
{
    return backgroundJobs->operations().clearAllTrackAudio (std::move (onStarted));
}

// Empties one track in the engine: its buffers, generation, stems, playhead and effect tails. The
// steps run from the readers to the data, so the voices let go of the buffers before these are
// retired.
void RealtimeManager::clearTrackEngineAudio (int track) noexcept
{
    const auto t = clampTrack (track);
    auto& state = tracks[(size_t) t];
    // One occupied slot on this track is enough to reset all voices and stretchers, since such a
    // voice may still read the buffers retired below. Voices that play only other tracks do not
    // cause a reset.
    for (const auto& slot : voiceSlots)
        if (slot.state.load() != VoiceSlot::free && slot.voice.track == t)
        {
            noteReleases.resetAllVoicesAndStretchers();
            break;
        }
    TrackAudioAccess::retire (freeBin, state.originalBuffer);
    TrackAudioAccess::retire (freeBin, state.recordedBuffer);
    // A new generation makes the stamps held by voices out of date. The voice updates compare the
    // two and leave a voice alone when its stamp belongs to earlier audio.
    state.audioGeneration.fetch_add (1);
    // A length of 0 is what marks the track as empty for the rest of the engine, for instance in
    // isActiveTrackBlocked. It is stored before the audio is published for the message thread.
    state.recordedLength.store (0);
    TrackAudioAccess::publish (state, backgroundJobs->publishedAudio[(size_t) t]);
    backgroundJobs->audioReversed[(size_t) t].store (processor.trackIsReversed (t).load());
    backgroundJobs->resetTrackStems (t);
    state.playhead.store (0);
    state.sourceSampleRate = 0.0f;
    state.resamplePending = false;
    state.isReversed.store (processor.trackIsReversed (t).load());
    state.requestedStemMode = processor.trackStemMode (t).load();
    processor.runtimeStatus.stemUsed[(size_t) t].store (false);
    state.chopCount = processor.trackChopCount (t).load();
    for (auto* chain : { state.effectsChain.get(), voiceEffectsChains[(size_t) t].get() })
        if (chain != nullptr)
            chain->reset();

    // The shown bit depth and sample rate and the main playback belong to the active track, so
    // clearing another track leaves them as they are.
    if (t == activeTrack.load())
    {
        processor.runtimeStatus.activeTrackBitDepth.store (0);
        processor.runtimeStatus.activeTrackSampleRate.store (0.0f);
        backgroundJobs->resetTrackSound (state, true);
        resetPlaybackState();
    }

    // The overview's lock belongs to the message thread: it empties it there. A full queue leaves
    // the old overview until the track's next audio replaces it.
    const auto posted = messageThreadCallbacks.post ([weak = weakSelf(), t] {
        if (const auto engine = weak.lock())
            if (auto* peaks = engine->processor.getWaveformPeakSource (t))
                peaks->clear();
    });
    juce::ignoreUnused (posted);
}

// Works in two ways. With onlyUnused it empties the folders of tracks that play no stems and have
// no stem job processing. Without it the whole stem folder of the session is deleted, after checks
// on its name, its place and that it is no symbolic link.
void RealtimeManager::clearStemCacheFolders (bool onlyUnused)
{
    const auto stems = processor.getSessionChild ("Stems");
    // Without a session folder there is nothing to clear.
    if (stems == juce::File())
        return;

    if (onlyUnused)
    {
        const auto table = processor.copyStemCacheTable();
        const auto& status = processor.runtimeStatus;
        for (int t = 0; t < numTracks; ++t)
        {
            // A track is passed over while it plays stems or a job is still producing them,
            // because its files are in use or about to be.
            if (processor.trackStemMode (t).load() != 0 || status.stemJobState[(size_t) t].load() == stemJobProcessing)
                continue;
            auto folder = table.tracks[(size_t) t].trustedFolder (stems, t);
            // A track whose write still runs has no entry yet: its folder is the write's.
            if (table.tracks[(size_t) t].folderPath.isEmpty() && stemJobs->cacheWrites().getRunningTrack() == t)
            {
                const juce::File writing (stemJobs->cacheWrites().getRunningFolder());
                if (StemCacheFolders::isTrackFolderOf (writing, stems))
                    folder = writing;
            }
            // This also ends the turn of a track for which no folder was accepted above.
            if (! folder.isDirectory())
                continue;
            // The contents are deleted and the track's folder itself stays.
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                child.deleteRecursively (false);
        }
        stemJobs->cacheWrites().forgetRunningFolder();
        return;
    }

    // Deletes only what has the shape of a session's stem cache inside the user-data folder.
    const auto session = stems.getParentDirectory();
    if (stems.getFileName() == "Stems" && session.getFileName().startsWith ("Session ")
        && session.getParentDirectory() == FileLocations::getUserDataFolder() && ! stems.isSymbolicLink())
        stems.deleteRecursively (false);
    stemJobs->cacheWrites().forgetRunningFolder();
}

// Main playback and voices ------------------------------------------------------------------------

void RealtimeManager::resetPlaybackState() noexcept
{
    // Forgets the active track's chop and its armed release. The running flag is not touched, so a
    // caller that wants the playback to end has to stop it or clear that flag as well.
    auto& state = activeTrackEngineState();
    state.slice.clearChop();
    mainPlayback.releaseArmed = false;
    mainPlayback.releaseOffset = mainPlayback.releaseRemaining = mainPlayback.releaseLength = 0;

    // The old material still leaving the stretcher keeps its gain until it has come out.
    if (mainPlayback.outputGain != 1.0f && mainPlayback.outputGainCountdown <= 0 && state.stretcher != nullptr)
        mainPlayback.outputGainCountdown = state.stretcher->getTotalLatency();

    processor.runtimeStatus.clearNowPlaying();
}

// Moves the active track's playhead. With quiet set, the waveform is not told about the move.
void RealtimeManager::setPlaybackPosition (int position, bool quiet) noexcept
{
    const auto track = activeTrack.load();
    auto& state = getTrackEngineState (track);
    state.playhead.store (position);
    state.slice.positionExact = false;
    if (quiet)
        return;

    if (auto* peaks = processor.getWaveformPeakSource (track))
        peaks->postPlayhead ((double) position, (double) state.recordedBuffer.getNumSamples());
}

void RealtimeManager::releaseVoice (int slot, int offset) noexcept
{
    // An index outside the slots names no voice; clamping it would release another one.
    if (slot < 0 || slot >= numVoices)
        return;
    auto& voiceSlot = voiceSlots[(size_t) slot];
    // Only a playing voice can be released. A second release of a voice that is already fading
    // would start the fade again from its full length.
    if (voiceSlot.state.load() != VoiceSlot::playing)
        return;

    auto& voice = voiceSlot.voice;
    // The offset is held within the current block, and a negative block length counts as 0.
    voice.releaseOffset = std::clamp (offset, 0, std::max (0, blockLength.load()));
    // The fade lasts 10 ms, which is 480 samples at 48000 Hz. The lower limit of one sample keeps
    // the length usable as a divisor when the rate is still 0.
    voice.releaseLength = std::max (1, (int) std::lround (sampleRate.load() * 0.01));
    voice.releaseRemaining = voice.releaseLength;
    voiceSlot.state.store (VoiceSlot::releasing);
}

void RealtimeManager::releaseTrackVoices (int track, int offset) noexcept
{
    // releaseVoice passes over slots that are not playing, so a track number left behind in a free
    // slot has no effect here.
    for (int slot = 0; slot < numVoices; ++slot)
        if (voiceSlots[(size_t) slot].voice.track == track)
            releaseVoice (slot, offset);
}

void RealtimeManager::releaseOtherTrackVoices (int track, int offset) noexcept
{
    for (int slot = 0; slot < numVoices; ++slot)
        if (voiceSlots[(size_t) slot].voice.track != track)
            releaseVoice (slot, offset);
}

// Releases the playing voices of one track that sound the same saved chop or the same plain chop,
// judged by identity and not by the key that started them.
void RealtimeManager::releaseMatchingVoices (int track, bool isSaved, int index, int offset) noexcept
{
    for (int slot = 0; slot < numVoices; ++slot)
    {
        const auto& voice = voiceSlots[(size_t) slot].voice;
        if (voice.track != track || voice.isSaved != isSaved)
            continue;
        // For a voice that is not saved, an index such as -3 is compared as -1, while a saved
        // index is compared exactly as given.
        const auto identity = isSaved ? voice.savedIndex : voice.chopIndex;
        // -2 and the spans play without a chop identity; matching them all keeps a retriggered
        // looping frame from leaving its previous voice looping with no slot to release it.
        if (identity == (! isSaved && index < 0 ? -1 : index))
            releaseVoice (slot, offset);
    }
}

// Puts all playing voices into release from the first sample of the block. Voices that are already
// releasing keep the fade they have begun.
void RealtimeManager::promotePendingVoices() noexcept
{
    // No fade length: the release takes its 10 ms default when it is first applied.
    for (auto& slot : voiceSlots)
    {
        if (slot.state.load() != VoiceSlot::playing)
            continue;
        slot.voice.releaseOffset = slot.voice.releaseRemaining = slot.voice.releaseLength = 0;
        slot.state.store (VoiceSlot::releasing);
    }
}

// Frees no voice and silences nothing by itself. It forgets which notes drive which playback,
// drops waiting releases and switches looping off, so that what still sounds can run to its end.
// Callers that want a quick stop promote the voices to release first.
void RealtimeManager::clearAllVoices() noexcept
{
    initialiseNoteSlots (noteSlots);
    triggerInputs.clearReleases();
    for (auto& state : tracks)
        state.slice.loop = false;
    for (auto& slot : voiceSlots)
        if (slot.state.load() != VoiceSlot::free)
            slot.voice.loop = false;
}

void RealtimeManager::applyStretchHeadroom (juce::AudioBuffer<float>& stretcherInput) const noexcept
{
    constexpr float headroomGain = 0.84139514f; // 10^(-0.075), -1.5 dB
    // A full-scale sample of 1.0 enters the stretcher at about 0.84, unless the reduction has been
    // switched off.
    if (! disableGainReduction)
        stretcherInput.applyGain (headroomGain);
}

// Diagnostics --------------------------------------------------------------------------------------

void RealtimeManager::appendDebugStatus (juce::String& out) const
{
    // Message thread: only what the audio thread publishes is read here, never its own fields.
    const auto t = activeTrack.load();
    const auto& state = getTrackEngineState (t);
    const auto& published = backgroundJobs->publishedAudio[(size_t) t];
    const auto rate = sampleRate.load();

    // Lengths are turned into seconds at the engine's current rate: 96000 samples at 48000 Hz are
    // shown as 2.00s, and an unset rate gives 0.00s.
    const auto describe = [rate] (int channels, int samples) {
        const auto seconds = rate > 0.0f ? (double) samples / (double) rate : 0.0;
        return "\n  Number of Channels: " + juce::String (channels) + "\n  Number of Samples: " + juce::String (samples)
             + "\n  Number of Seconds: " + juce::String (seconds, 2) + "s";
    };

    // The voice's track is read from the status, because the voice's own fields belong to the
    // audio thread. Releasing voices are not listed.
    juce::StringArray playing;
    const auto& status = processor.runtimeStatus;
    for (int slot = 0; slot < numVoices; ++slot)
        if (voiceSlots[(size_t) slot].state.load() == VoiceSlot::playing)
            playing.add ("slot " + juce::String (slot) + " (track " + juce::String (status.voiceTrack[(size_t) slot].load()) + ")");

    const auto log = backgroundJobs->getLog();
    juce::String text ("-- Manager --");
    text << "\nSample Rate: " << juce::String (rate)
         << "\nMessage Thread Queue Pending: " << messageThreadCallbacks.getNumPending()
         << "\nMessage Thread Callback Exceptions Discarded: " << messageThreadCallbacks.getNumDiscardedExceptions()
         << "\nNum Channels (Input): " << hostChannels.load()
         << "\nNum Channels (Recorded): " << published.channels.load()
         << "\nNum Channels (Sounding Track Render): " << soundingChannels.load()
         << "\nRecorded Buffer Read Position: " << state.playhead.load()
         << "\nInitial Recorded Buffer Size (seconds): " << initialRecordedBufferSeconds
         << "\nRecorded Position: " << state.recordedLength.load()
         << "\nOriginal Buffer:" << describe (published.originalChannels.load(), published.originalSamples.load())
         << "\nRecorded Buffer:" << describe (published.channels.load(), published.bufferSamples.load())
         << "\nMono Chop Slice Active: " << (monoSliceActive.load() ? "yes" : "no")
         << "\nActive Poly Voices: " << (playing.isEmpty() ? juce::String ("none") : playing.joinIntoString (", "))
         << "\n\n-- Debug Log --" << (log.isEmpty() ? juce::String ("\nNo log data available.") : "\n" + log.trimEnd());
    // The report replaces what the string held; earlier text is not kept.
    out = text;
}

// Audio-thread entries ----------------------------------------------------------------------------

void RealtimeManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // The stamp lasts until the end of the call, so it covers the handler and the callback posted
    // after it.
    const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
    midiHandler.process (midi);
    postMappedModelChanges();
}

// Mapped controllers edit the model on the audio thread, where nothing may serialise it: the
// message thread refreshes the saved state, at most every quarter second of audio during a sweep
// and once after its last change, so a host's save off the message thread keeps the new values.
std::array<TrackStretcher*, PrimedStatePool::numClaims> RealtimeManager::primedClaimStretchers() const noexcept
{
    // The position in the array names the claim: tracks come first from 0, and voices follow from
    // firstVoiceClaim. Entries without a stretcher stay null. The pointers are borrowed from the
    // tracks and voices, which keep the ownership.
    std::array<TrackStretcher*, PrimedStatePool::numClaims> stretchers {};
    for (int t = 0; t < numTracks; ++t)
        stretchers[(size_t) t] = tracks[(size_t) t].stretcher.get();
    for (int v = 0; v < numVoices; ++v)
        stretchers[(size_t) (PrimedStatePool::firstVoiceClaim + v)] = voiceStretchers[(size_t) v].get();
    return stretchers;
}

// Shows a coming rack to the track's own chain and to the chain of its voices, so that both can
// get ready before a synchronisation hands them the rack through setRack. A track index out of
// range is ignored, as clamping would address another track's chains.
void RealtimeManager::offerEffectsStorage (int track, const Model::EffectsRack& upcoming)
{
    if (track < 0 || track >= numTracks)
        return;
    for (auto* chain : { tracks[(size_t) track].effectsChain.get(), voiceEffectsChains[(size_t) track].get() })
        if (chain != nullptr)
            chain->offerStorageFor (upcoming);
}

void RealtimeManager::postMappedModelChanges() noexcept
{
    // The handler is asked first, before the or, so its flag is taken in each call, even when an
    // earlier change is already waiting to be posted.
    mappedModelDirty = midiHandler.takeModelChanged() || mappedModelDirty;
    // The sum is made in 64 bits and capped at the largest 32-bit value, so a long time without
    // changes cannot make the count overflow.
    samplesSinceStateRefresh = std::min<std::int64_t> (samplesSinceStateRefresh + std::max (0, blockLength.load()),
                                                       std::numeric_limits<std::int32_t>::max());
    // At 48000 Hz this is 12000 samples. With blocks of 512 samples the refresh becomes due in the
    // 24th block, when 12288 have been counted. A first change after a long pause is therefore
    // posted at once.
    const auto quarterSecond = (std::int64_t) (sampleRate.load() * 0.25f);
    if (! mappedModelDirty || samplesSinceStateRefresh < quarterSecond)
        return;

    const auto posted = messageThreadCallbacks.post ([weak = weakSelf()] {
        if (const auto engine = weak.lock())
            engine->processor.refreshSerializedInternalState();
    });
    // The flag and the count are cleared only when the queue took the callback. After a refusal
    // both stay as they are and the next block tries again.
    if (posted)
    {
        mappedModelDirty = false;
        samplesSinceStateRefresh = 0;
    }
}

// Brings the engine up to date with the processor once per block, or once per piece when a block
// is split. The copies made here are what the following render works from.
void RealtimeManager::syncFromProcessor() noexcept
{
    const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
    auto& status = processor.runtimeStatus;
    // On the first call there are no earlier values to compare with: the comparisons are skipped
    // and reconfigureProcessing creates everything instead. The flag is cleared at the end of the
    // synchronisation.
    const auto firstCall = needsFullReconfigure;

    stretcherSplit = ! status.stretchSpreadBypass.load();
    voicesStartedThisBlock = 0;
    activePage.store (processor.activePage.activePage.load());
    performanceBank.store (status.performanceBank.load());

    // A stopped engine follows the shown track page; the record page keeps the sounding track.
    const auto page = activePage.load();
    if (! firstCall && page >= 1 && ! mainPlayback.running.load() && playbackStopped.load())
    {
        const auto target = clampTrack (page - 1);
        if (target != activeTrack.load())
            triggerEngine.switchActiveTrack (target);
    }

    // Tasks act before anything of this block is read.
    ++blockCounter;
    // Tasks write status flags, trigger inputs and releases. Drained at this point, they are seen
    // by readBlockInputs and runBlockTriggers in the same synchronisation, so a click in the
    // interface acts without waiting for another block.
    taskScheduler.drain();
    ++syncCount;
    inSync = true;

    // The next steps build on each other. The copies need the trigger modes read here, the voice
    // update needs the copied saved chops, and updateSoundingTransform adds the pitch and ratio
    // changes that reconfigureProcessing then passes to the stretcher.
    auto changes = readBlockInputs (firstCall);
    copyModelSnapshots();
    updateVoiceParameters();
    // A start waiting for the rest of its pre-roll takes changes once it sounds.
    if (! mainPlayback.waitsForPreroll())
        updateSoundingTransform (changes);
    // On the first call this creates the stretchers, chains and limiters, so it has to come before
    // the job steps and triggers that may use them.
    reconfigureProcessing (changes, firstCall);
    runJobSteps (changes);
    applyStopRequests (changes);
    primedStates.requestPreparation (messageThreadCallbacks, weakSelf(), sampleRate.load());
    primedBuilder.step (blockLength.load());
    // Triggers come after the stop requests, so a start that arrives together with a stop is
    // handled after it and is not cut off by it.
    triggerEngine.runBlockTriggers();

    // Published as an atomic for the status report, which runs on the message thread and must not
    // read the slice itself.
    monoSliceActive.store (activeTrackEngineState().slice.monoSliceActive);
    inSync = false;
    needsFullReconfigure = false;
}

// Copies the processor's settings into the engine and reports what differs from the previous
// block. New values are read first, then compared with the old copies and only then stored;
// storing them earlier would hide the change from the later steps.
RealtimeManager::SyncChanges RealtimeManager::readBlockInputs (bool firstCall) noexcept
{
    auto& status = processor.runtimeStatus;
    const auto t = activeTrack.load();
    auto& sounding = tracks[(size_t) t];
    SyncChanges changes;

    sounding.speedSemitone.store (processor.trackSpeed (t).load());
    sounding.pitchSemitone.store (processor.trackPitch (t).load());
    sounding.originalTempo.store (processor.trackOriginalTempo (t).load());
    sounding.bpmPlusMinus.store (processor.trackTempoOffset (t).load());

    const auto newRate = status.sampleRate.load();
    const auto newChannels = status.numChannels.load();
    // While a host block is handled in pieces, the length is that of the current piece. A split
    // alone can therefore report a changed block length.
    const auto newBlock = hostPieceLength > 0 ? hostPieceLength : status.currentBlockSize.load();
    const auto newMaxBlock = status.maxBlockSize.load();
    const auto newExportCancel = status.exportCancelRequested.load();
    const auto newImportCancel = status.importCancelRequested.load();
    const auto newReverbType = processor.trackReverb (t).ReverbType.load();
    const auto newPlaybackMode = processor.playbackMode.playbackMode.load();
    const auto newReversed = processor.trackIsReversed (t).load();

    for (int n = 0; n < numTracks; ++n)
    {
        auto& state = tracks[(size_t) n];
        // An empty track keeps its last channel count, so clearing a track does not reshape its
        // stretcher.
        if (state.recordedLength.load() == 0)
            continue;
        // A buffer with more than two channels counts as stereo, and one with none counts as mono.
        const auto channels = std::clamp (state.recordedBuffer.getNumChannels(), 1, maxTrackChannels);
        if (channels != state.channels)
        {
            state.channels = channels;
            changes.someTrackChannels = true;
            changes.soundingChannels = changes.soundingChannels || n == t;
        }
    }

    // The members still hold their starting values on the first call, and comparing with them
    // would report changes that did not happen.
    if (! firstCall)
    {
        changes.sampleRate = newRate != sampleRate.load();
        changes.hostChannels = newChannels != hostChannels.load();
        changes.blockLength = newBlock != blockLength.load();
        changes.maxBlockLength = newMaxBlock != maxBlockLength.load();
        changes.reverbType = newReverbType != sounding.reverbType.load();
        changes.exportCancelToggled = newExportCancel != exportCancelRequested.load();
        changes.importCancelToggled = newImportCancel != importCancelRequested.load();
        changes.playbackMode = newPlaybackMode != playbackModeCopy;
        changes.reverseToggled = newReversed != sounding.isReversed.load();
    }

    sampleRate.store (newRate);
    hostChannels.store (newChannels);
    soundingChannels.store (sounding.channels);
    status.soundingChannels.store (sounding.channels);
    nominalBlockLength.store (status.preparedBlockSize.load());
    blockLength.store (newBlock);
    maxBlockLength.store (newMaxBlock);
    exportCancelRequested.store (newExportCancel);
    exportActive.store (status.exportActive.load());
    importCancelRequested.store (newImportCancel);
    importActive.store (status.importActive.load());
    resamplePending.store (status.resamplePending.load());
    resampleActive.store (status.resampleActive.load());
    reverseActive.store (status.reverseActive.load());
    freePlaybackLoop.store (status.freePlaybackLoop.load());
    sounding.useReverb.store (processor.trackReverb (t).UseReverb.load());
    sounding.reverbType.store (newReverbType);

    // Per-track switches; their edges only count once there is a previous block.
    for (int n = 0; n < numTracks; ++n)
    {
        // Only the step from polyphonic to monophonic releases the track's voices; a track that
        // stays monophonic is not released again in each block.
        const auto polyphonic = processor.trackIsPolyphonic (n).load();
        if (! firstCall && trackPolyphonic[(size_t) n] && ! polyphonic)
            releaseTrackVoices (n, 0);
        trackPolyphonic[(size_t) n] = polyphonic;
    }
    performancePolyphonyOn = processor.performancePolyphony.isPolyphonic.load();
    // Switching force hold on acts on notes that already sound: on the record page, the saved-chop
    // voices of all tracks are marked for release. Later blocks with the switch still on do not
    // repeat this.
    const auto newForceHold = processor.performanceForceMidiHold.isEnabled.load();
    if (! firstCall && ! forceMidiHold && newForceHold && activePage.load() == 0)
        noteReleases.markVoicesForRelease (-1, true);
    forceMidiHold = newForceHold;
    playWithHost = processor.performancePlayWithDaw.isEnabled.load();
    // The previous value is kept so that applyStopRequests can tell the first armed block, in
    // which it clears the voices, from those that follow.
    playWithHostWasArmed = playWithHostArmed;
    // Armed means that the engine waits for the host: the option is on, the record page is shown,
    // and the host reports a position but is not playing.
    playWithHostArmed = playWithHost && activePage.load() == 0 && hostTransport.positionAvailable && ! hostTransport.playing;
    for (int n = 0; n < numTracks; ++n)
    {
        const auto mode = processor.trackTriggerMode (n).load();
        // A track that is changed to gate mode has its sounding voices marked, whether they play
        // saved chops or not.
        if (! firstCall && trackTriggerMode[(size_t) n] != gateMode && mode == gateMode)
            noteReleases.markVoicesForRelease (n, false);
        trackTriggerMode[(size_t) n] = mode;
        trackVelocityToVolume[(size_t) n] = processor.trackVelocityToVolume (n).load();
    }

    fastResampleOnImport = status.fastResampleOnImport.load();
    disableGainReduction = processor.processingEffects.disableGainReduction.load();
    disableLimiter = processor.processingEffects.disableLimiter.load();
    const auto& config = processor.samplerEngineConfig;
    chopFadeInSeconds = config.chopFadeInSeconds.load();
    chopFadeOutSeconds = config.chopFadeOutSeconds.load();
    declickFadeSeconds = config.declickFadeSeconds.load();
    loopCrossfadeSeconds = config.loopCrossfadeSeconds.load();
    retriggerCrossfadeSeconds = config.retriggerCrossfadeSeconds.load();
    clickEnabled = processor.clickTrack.enabled.load();
    clickTempo = processor.clickTrack.bpm.load();
    clickVolume = processor.clickTrack.volume.load();
    captureMonitorVolume = status.captureMonitorVolume.load();
    captureMonitorOn = status.captureMonitorEnabled.load();

    drumMachinePlayer.takeSettings (processor.acquireDrumMachine());
    drumMachinePlayer.updateRunState (clickEnabled, status.hostPositionAvailable.load(), status.hostPlaying.load(),
                                      status.drumCurrentStep);

    playbackStopped.store (status.playbackStopped.load());
    mainPlaybackRunning.store (status.mainPlaybackRunning.load());
    sounding.isReversed.store (newReversed);
    previousPlaybackMode = playbackModeCopy;
    playbackModeCopy = newPlaybackMode;
    restoreAudioRequested = status.restoringSessionAudio.load();
    return changes;
}

// Combines the active track's speed, pitch and tempo settings with the offsets of the chop it
// plays. The resulting tempo and pitch are published, and a change is flagged only when the value
// differs, so the stretcher is not retuned without need.
void RealtimeManager::updateSoundingTransform (SyncChanges& changes) noexcept
{
    auto& status = processor.runtimeStatus;
    auto& state = activeTrackEngineState();
    const auto& slice = state.slice;

    auto speedOffset = slice.speedOffset;
    auto pitchOffset = slice.pitchOffset;
    auto tempoOffset = slice.tempoOffset;
    const auto ending = mainPlayback.ending.load();
    // The test that the end lies behind the start also keeps the division by the span away from
    // zero.
    if (slice.monoSliceActive && slice.automated && slice.chopEnd > slice.chopStart)
    {
        const auto span = (double) (slice.chopEnd - slice.chopStart);
        const auto position = (double) std::clamp (state.playhead.load(), slice.chopStart, slice.chopEnd);
        // Progress is counted from where the chop begins to sound. In a chop from 1000 to 5000
        // with the playhead at 2000, that is 25 percent forward and 75 percent reversed.
        const auto fromStart = slice.reversed ? (double) slice.chopEnd - position : position - (double) slice.chopStart;
        // Once the chop is ending, the lanes are held at their last point for the tail.
        const auto progress = ending ? 100.0f : (float) (fromStart / span * 100.0);
        speedOffset = evaluateAutomationLane (slice.speedLane, progress, speedOffset);
        pitchOffset = evaluateAutomationLane (slice.pitchLane, progress, pitchOffset);
        tempoOffset = evaluateAutomationLane (slice.tempoLane, progress, tempoOffset);
        state.slice.targetGain = gainFromDecibels (evaluateAutomationLane (slice.volumeLane, progress, slice.volumeDb));
    }
    else if (slice.monoSliceActive)
    {
        const auto t = activeTrack.load();
        // Previews of an edit are laid over the offsets of a saved chop only. A plain chop or a
        // span has a negative index here and keeps the slice's own values.
        if (slice.currentSavedChop >= 0)
        {
            triggerEngine.applyPrimaryEditPreview (t, slice.currentSavedChop, speedOffset, pitchOffset, tempoOffset);
            triggerEngine.applySecondaryEditPreview (t, slice.currentSavedChop, speedOffset, pitchOffset, tempoOffset);
        }
        const auto volume = slice.currentSavedChop < 0
                              ? slice.volumeDb
                              : triggerEngine.applySecondaryVolumePreview (t, slice.currentSavedChop, slice.volumeDb);
        state.slice.targetGain = gainFromDecibels (volume);
    }

    const auto speed = std::clamp (state.speedSemitone.load() + speedOffset, -48.0f, 48.0f);
    // A stored tempo of 0 would make the ratio infinite; playback takes 120 then, as for voices.
    const auto storedTempo = state.originalTempo.load();
    const auto originalTempo = storedTempo > 0.0f ? storedTempo : 120.0f;
    // Speed counts in semitones and acts as a factor, while the tempo offset is in BPM and is
    // added as a share of the original tempo. At 120 BPM, 12 semitones and +6 BPM give 2 + 0.05 =
    // 2.05, so an effective tempo of 246 BPM.
    const auto rate = std::pow (2.0f, speed / 12.0f) + (state.bpmPlusMinus.load() + tempoOffset) / originalTempo;
    // Speed moves the pitch as well, as on tape. A speed of +12 with a pitch of -12 therefore
    // doubles the tempo and leaves the pitch where it was.
    const auto totalPitch = std::clamp (state.pitchSemitone.load() + speed + pitchOffset, -48.0f, 48.0f);
    // A large negative tempo offset can push the rate below zero: -150 BPM at 120 gives 1 - 1.25 =
    // -0.25. The lower limit keeps the tempo positive and the division below finite.
    const auto effectiveTempo = atLeastHundredth (originalTempo * rate);

    status.effectiveTempo.store (effectiveTempo);
    status.totalPitch.store (totalPitch);
    status.sliceEnding.store (ending && slice.monoSliceActive);

    const auto timeRatio = originalTempo / effectiveTempo;
    // An exact comparison is enough, because unchanged inputs compute the same value again.
    if (totalPitch != state.totalPitch)
    {
        state.totalPitch = totalPitch;
        changes.pitch = true;
    }
    if (timeRatio != state.timeRatio)
    {
        state.timeRatio = timeRatio;
        changes.ratio = true;
    }
}

// Creates the processing objects on the first call and later adapts only what the reported changes
// affect. Stretchers come before the buffers, because some buffer lengths are taken from the
// latency of a stretcher that has already been configured.
void RealtimeManager::reconfigureProcessing (const SyncChanges& changes, bool firstCall) noexcept
{
    auto& status = processor.runtimeStatus;
    const auto t = activeTrack.load();
    auto& sounding = tracks[(size_t) t];
    const auto rate = sampleRate.load();
    const auto channels = hostChannels.load();
    const auto block = blockLength.load();
    const auto maxBlock = maxBlockLength.load();
    const auto needsResize = changes.sampleRate || changes.hostChannels || changes.maxBlockLength;

    if (firstCall)
        for (int n = 0; n < numTracks; ++n)
        {
            auto& state = tracks[(size_t) n];
            // This only sets room aside. The buffer's size does not make the track count as
            // filled, as recordedLength remains 0.
            state.recordedBuffer.setSize (std::max (1, soundingChannels.load()), (int) (rate * (float) initialRecordedBufferSeconds));
            TrackAudioAccess::publish (state, backgroundJobs->publishedAudio[(size_t) n]);
        }

    // Stretchers.
    if (firstCall)
    {
        for (int n = 0; n < numTracks; ++n)
        {
            auto& state = tracks[(size_t) n];
            // Each stretcher gets a seed of its own: the tracks count up from engineSeed, and the
            // voices continue at engineSeed + numTracks.
            state.stretcher = makeStretcher (TrackStretcher::engineSeed + (std::uint32_t) n, state.channels, rate);
            // New audio of the other channel count then reshapes the stretcher in the block that
            // takes it, without an allocation.
            state.stretcher->reserveChannels (maxTrackChannels);
            state.stretcher->setSplitComputation (stretcherSplit);
            state.stretcher->configure (state.channels, rate);
            state.stretcher->setPitchAndRate (sounding.totalPitch, stretcherTimeRate (sounding.timeRatio));
            state.stretcher->setPendingOutput (block);
        }
        for (int v = 0; v < numVoices; ++v)
        {
            auto& stretcher = voiceStretchers[(size_t) v];
            // Voice stretchers run on two channels whatever the track has, so a slot can change
            // from a mono track to a stereo one without being reshaped.
            stretcher = makeStretcher (TrackStretcher::engineSeed + (std::uint32_t) (numTracks + v), 2, rate);
            stretcher->setSplitComputation (stretcherSplit);
            stretcher->configure (2, rate);
            stretcher->setPendingOutput (block);
            // The voice only borrows the stretcher; voiceStretchers owns it.
            voiceSlots[(size_t) v].voice.stretcher = stretcher.get();
        }
        primedBuilder.configure (rate);
    }
    else if (changes.sampleRate || changes.someTrackChannels)
    {
        for (auto& state : tracks)
            if (state.stretcher != nullptr)
                state.stretcher->configure (state.channels, rate);

        if (changes.sampleRate)
        {
            // The voices are reset before their stretchers are configured, because what they hold
            // was made at the old rate.
            noteReleases.resetAllVoicesAndStretchers();
            for (auto& stretcher : voiceStretchers)
                if (stretcher != nullptr)
                    stretcher->configure (2, rate);
            for (int n = 0; n < numTracks; ++n)
            {
                auto& state = tracks[(size_t) n];
                // Marks the audio of the other tracks as still being at an old rate. runJobSteps
                // asks for the resamples later in this synchronisation, beginning with the active
                // track.
                if (n != t && state.recordedBuffer.getNumSamples() > 0 && state.sourceSampleRate > 0.0f)
                    state.resamplePending = true;
            }
            mainPlayback.clearRunning();
            primedBuilder.configure (rate);
            // The claims are released from the stretchers that hold them before the pool is
            // emptied. The primed states were made for the old rate and cannot be used at the new
            // one.
            primedStates.releaseAllClaims (primedClaimStretchers());
            primedStates.reset();
            processor.runtimeStatus.primedStatesHeld.exchange (0);
        }
        else if (changes.soundingChannels)
        {
            // The active track's stretcher has just been given another channel count, so its
            // playback has to start afresh. A changed count on another track leaves it running.
            mainPlayback.clearRunning();
        }
    }

    // When the playback mode changes during a running playback, the old material is still to be
    // heard until the restart. The retune is left out here and made up for below, once that
    // restart is no longer pending.
    if ((changes.pitch || changes.ratio) && ! (changes.playbackMode && mainPlayback.running.load()) && sounding.stretcher != nullptr)
        sounding.stretcher->setPitchAndRate (sounding.totalPitch, stretcherTimeRate (sounding.timeRatio));

    // A playback-mode change restarts a running playback; a stopped one only starts afresh.
    if (changes.playbackMode)
    {
        if (mainPlayback.running.load())
        {
            mainPlayback.playbackModeRestart = true;
            mainPlayback.restart.request (RestartState::waitingForStart);
        }
        else
        {
            mainPlaybackRenderer.dropWaitingStart();
            if (sounding.stretcher != nullptr)
            {
                sounding.stretcher->reset();
                sounding.stretcher->setPitchAndRate (sounding.totalPitch, stretcherTimeRate (sounding.timeRatio));
            }
            if (outputLimiter != nullptr)
                outputLimiter->reset();
            mainPlayback.ending.store (false);
            mainPlayback.tailRemaining.store (0);
            if (! isActiveTrackBlocked())
            {
                mainPlayback.running.store (false);
                mainPlayback.restart.take();
            }
        }
    }
    if (mainPlayback.playbackModeRestart && ! mainPlayback.restart.isPending())
    {
        if (sounding.stretcher != nullptr)
            sounding.stretcher->setPitchAndRate (sounding.totalPitch, stretcherTimeRate (sounding.timeRatio));
        mainPlayback.playbackModeRestart = false;
    }

    if (changes.blockLength && sounding.stretcher != nullptr)
        sounding.stretcher->setPendingOutput (block);
    // At least stereo, even when the host asks for a single channel.
    const auto mainChannels = std::max (channels, 2);
    if (changes.maxBlockLength)
        mainOutputBuffer.setSize (mainChannels, maxBlock, false, false, true);

    // Reverbs and effects chains, the tracks' own and their voices'.
    if (firstCall)
    {
        for (int n = 0; n < numTracks; ++n)
        {
            auto& state = tracks[(size_t) n];
            state.reverb = makeTrackReverb();
            state.filteredReverb = makeFilteredTrackReverb();
            voiceReverbs[(size_t) n] = makeTrackReverb();
            voiceFilteredReverbs[(size_t) n] = makeFilteredTrackReverb();
            state.effectsChain = makeEffectsChain();
            voiceEffectsChains[(size_t) n] = makeEffectsChain();
        }
    }
    // The first call reports no changes, so needsResize is false then and firstCall has to be
    // tested beside it.
    if (firstCall || needsResize)
    {
        for (int n = 0; n < numTracks; ++n)
        {
            auto& state = tracks[(size_t) n];
            for (auto* reverb : { state.reverb.get(), voiceReverbs[(size_t) n].get() })
                if (reverb != nullptr)
                {
                    reverb->prepare (rate, maxBlock, channels);
                    reverb->reset();
                }
            for (auto* reverb : { state.filteredReverb.get(), voiceFilteredReverbs[(size_t) n].get() })
                if (reverb != nullptr)
                {
                    reverb->prepare (rate, maxBlock, channels);
                    reverb->reset();
                }
            // Delay lines and reverb engines are made only for the units a rack switches on.
            const auto& upcoming = processor.acquireEffectsRack (n);
            for (auto* chain : { state.effectsChain.get(), voiceEffectsChains[(size_t) n].get() })
                if (chain != nullptr)
                {
                    chain->prepare (rate, maxBlock, channels, false);
                    chain->prepareStorageFor (upcoming);
                    chain->setCompressorActivity (&compressorMeters[(size_t) n]);
                }
            compressorMeters[(size_t) n].prepare (rate);
        }
        status.meterColumnMs.store (5.0f);
    }
    else if (changes.reverbType)
    {
        // Type 1 is played by the plain reverb and the other types by the filtered one. The newly
        // chosen reverb is reset so that it does not bring back a tail from its last use.
        if (sounding.reverbType.load() == 1)
        {
            if (sounding.reverb != nullptr)
                sounding.reverb->reset();
        }
        else if (sounding.filteredReverb != nullptr)
        {
            sounding.filteredReverb->reset();
        }
    }

    for (int n = 0; n < numTracks; ++n)
    {
        auto& state = tracks[(size_t) n];
        if (state.effectsChain == nullptr || voiceEffectsChains[(size_t) n] == nullptr)
            continue;
        // The revision tells whether the rack is new to the engine. Both chains take it before the
        // revision is stored, so the track and its voices have the same effects.
        const auto& rack = processor.acquireEffectsRack (n);
        if (rack.revision != state.rackRevision)
        {
            state.effectsChain->setRack (rack);
            voiceEffectsChains[(size_t) n]->setRack (rack);
            state.rackRevision = rack.revision;
        }
    }

    // Limiters.
    if (firstCall)
    {
        outputLimiter = makeOutputLimiter();
        voiceBusLimiter = makeOutputLimiter();
    }
    if (firstCall || changes.sampleRate || changes.hostChannels)
    {
        outputLimiter->prepare (rate, channels);
        voiceBusLimiter->prepare (rate, channels);
        voiceBusLimiterInUse = false;
    }

    // Buffers; a buffer keeps its allocation when it is large enough.
    const auto maxStretchInput = (int) std::ceil (semitoneRatio (-24.0f) * (float) maxBlock);
    if (firstCall || changes.maxBlockLength)
    {
        stretchScratch.setSize (16, maxStretchInput, false, false, true);
        // A voice reads up to one block at the fastest rate a stretcher takes, on two channels.
        const auto maxVoiceInput = (int) std::ceil ((float) maxBlock / StretchCore::minRate) + 2;
        for (auto index : { voiceOutputBuffer, voiceBusBuffer, fadeTailBuffer })
            mixBuffers[(size_t) index].setSize (16, maxBlock, false, false, true);
        for (int lane = VoiceRenderer::audioLane; lane < VoiceRenderer::numLanes; ++lane)
        {
            mixBuffers[(size_t) VoiceRenderer::inputBufferOf (lane)].setSize (2, maxVoiceInput, false, false, true);
            mixBuffers[(size_t) VoiceRenderer::outputBufferOf (lane)].setSize (16, maxBlock, false, false, true);
        }
        for (auto& trackChainBuffer : trackChainBuffers)
            trackChainBuffer.setSize (2, maxBlock, false, false, true);
    }
    if (firstCall || changes.sampleRate)
    {
        // Both windows are as long as a stretcher's latency. This is read after the stretchers
        // were configured above, so it belongs to the new rate.
        const auto* firstVoice = voiceStretchers[0].get();
        mixBuffers[seekWindowBuffer].setSize (2, firstVoice != nullptr ? firstVoice->getLatencySamples() : 0, false, false, true);
        mainSeekWindow.setSize (2, sounding.stretcher != nullptr ? sounding.stretcher->getLatencySamples() : 0, false, false, true);
    }
    if (firstCall || changes.maxBlockLength || changes.hostChannels || changes.sampleRate)
    {
        // The buffers must hold a whole block and also the limiter's latency. With blocks of 64
        // samples and a latency of 220, they get 220. This also replaces the plain block length
        // that mainOutputBuffer was given further up.
        const auto length = std::max (maxBlock, outputLimiter->getLatencySamples());
        renderAheadBuffer.setSize (channels, length, false, false, true);
        mainOutputBuffer.setSize (mainChannels, length, false, false, true);
        // Room for 50 ms and two blocks: 2400 + 1024 = 3424 samples at 48000 Hz with blocks of
        // 512.
        retriggerTailBuffer.setSize (channels, std::max (1, (int) std::ceil (rate * 0.05f) + 2 * std::max (maxBlock, 1)),
                                     false, false, true);
        handOverBuffer.setSize (channels, std::max (1, (int) std::ceil (rate * 0.05f) + std::max (maxBlock, 1)), false, false,
                                true);
        // The old contents do not count after a resize, so the positions that point into them are
        // cleared too.
        handOverLength = handOverPosition = 0;
        mainPlaybackRenderer.clearRetriggerTail();
    }
}

// Passes changed settings on to the background jobs: a cancelled import, resamples after a new
// rate, a turned reverse switch and a session's audio to restore.
void RealtimeManager::runJobSteps (const SyncChanges& changes) noexcept
{
    auto& imports = backgroundJobs->imports();
    if (changes.importCancelToggled && importCancelRequested.load())
        imports.cancelImport();

    if (changes.sampleRate)
    {
        // The active track is asked for first, and the others follow in their order.
        const auto t = activeTrack.load();
        if (tracks[(size_t) t].recordedLength.load() > 0)
            backgroundJobs->resamples().handleResample (t);
        for (int n = 0; n < numTracks; ++n)
            if (n != t && tracks[(size_t) n].recordedLength.load() > 0)
                backgroundJobs->resamples().handleResample (n);
    }

    // A restart dropped before it took its reverse request (a start on another track took the
    // restart over) must not strand the switch: the request is settled here instead.
    const auto t = activeTrack.load();
    auto orphanedReverse = false;
    if (mainPlayback.reverseRequested && mainPlayback.restart.state.load() == RestartState::idle)
    {
        // For the active track the request goes on to the choice below, which looks at what is
        // playing now. Another track is not being heard as main playback and can be reversed
        // directly.
        mainPlayback.reverseRequested = false;
        if (mainPlayback.reverseRequestTrack == t)
            orphanedReverse = true;
        else
            startTrackReverse (mainPlayback.reverseRequestTrack);
    }

    // There are three ways. Free playback turns round by a crossfade, another running playback
    // fades out and the audio is reversed at its restart, and a stopped track is reversed right
    // away. A request that still waits for its restart blocks a second one, because the switch is
    // read again then.
    if ((changes.reverseToggled || orphanedReverse) && ! mainPlayback.reverseRequested)
    {
        if (freePlaybackCanCrossfadeReverse())
            crossfadeFreePlaybackIntoReverse();
        else if (mainPlayback.running.load())
            requestReverseAtRestart();
        else
            startTrackReverse (t);
    }

    if (restoreAudioRequested)
        requestSessionAudioRestore();

    // Called after the steps above, so that a job they have left waiting can start in this same
    // synchronisation.
    backgroundJobs->startWaitingJobs();
    stemJobs->pollStemModes();
}

// Two similar names differ here: mainPlayback.running is the engine's own running state, while
// mainPlaybackRunning is the copy of the processor's flag. The crossfade needs the first set and
// the second clear, with no chop, no ending and no reverse job under way.
bool RealtimeManager::freePlaybackCanCrossfadeReverse() noexcept
{
    return mainPlayback.running.load() && ! activeTrackEngineState().slice.monoSliceActive && ! mainPlaybackRunning.load()
        && ! mainPlayback.ending.load() && ! reverseActive.load();
}

// A chop, a single pass or a playback whose audio a job holds cannot turn round while it sounds:
// it fades out at the end of this block and the restart then reverses the audio, unless the
// switch was turned back by then.
void RealtimeManager::requestReverseAtRestart() noexcept
{
    const auto t = activeTrack.load();
    mainPlayback.reverseRequested = true;
    // readBlockInputs has already stored the turned switch, so its opposite is the direction the
    // audio still has: a switch just turned on gives false here. If the two agree at the restart,
    // there is nothing left to reverse.
    mainPlayback.requestedReversed = ! getTrackEngineState (t).isReversed.load();
    mainPlayback.reverseRequestTrack = t;
    mainPlayback.restart.request (RestartState::waitingForReverse);
}

// True means that the job took the track now. After false the reverse is still to come, so a
// caller has to take back only what relied on an immediate start.
bool RealtimeManager::startTrackReverse (int track) noexcept
{
    auto& reverses = backgroundJobs->reverses();
    if (reverses.handleReverse (track))
        return true;
    // Refused while another reverse runs: the track waits for its turn instead of keeping audio
    // that no longer matches its switch.
    reverses.followReverseSwitch (track);
    return false;
}

// Free playback keeps sounding through a reverse: while the job runs it reads the old audio
// backward from the playhead, fading in over the forward read it leaves; the job's commit then
// carries it on from the mirrored place in the reversed audio.
void RealtimeManager::crossfadeFreePlaybackIntoReverse() noexcept
{
    auto& track = activeTrackEngineState();
    auto& slice = track.slice;
    const auto playhead = track.playhead.load();
    const auto wasReversing = slice.reverseInProgress;
    // The switch is armed before the slice's direction fields change, because it records the read
    // being left: its buffer, its place and whether it ran backward.
    slice.armSourceSwitch (&track.recordedBuffer, playhead, wasReversing, playhead, 1.0f, reverseCrossfadeSeconds, false);
    slice.reverseInProgress = true;
    slice.inLoopCrossfade = false;
    slice.reversePoint = playhead;
    slice.directionChangeRequested = true;

    // Without a running job there will be no commit soon to carry the playback over to the
    // reversed audio, so the backward read and the armed switch are taken back.
    if (! startTrackReverse (activeTrack.load()))
    {
        slice.reverseInProgress = false;
        mainPlaybackRenderer.clearTriggerState (track);
    }
}

// The paths come from a stored session: the message thread reads them, checks that each names a
// regular file and queues the imports, so the audio thread neither reads texts nor touches files.
void RealtimeManager::requestSessionAudioRestore() noexcept
{
    const auto posted = messageThreadCallbacks.post ([weak = weakSelf()] {
        const auto engine = weak.lock();
        if (engine == nullptr)
            return;
        for (int t = 0; t < numTracks; ++t)
        {
            const auto path = engine->processor.getTrackLastImportPath (t);
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;
            const juce::File file (path);
            if (file.existsAsFile() && ! file.isSymbolicLink())
                juce::ignoreUnused (engine->backgroundJobs->imports().queueHandleFileDialogImport (path, t, true));
        }
    });
    // The request is cleared only when the callback was queued. Otherwise the status keeps it, and
    // the next synchronisation reads it and tries again.
    if (posted)
    {
        processor.runtimeStatus.restoringSessionAudio.exchange (false);
        restoreAudioRequested = false;
    }
}

// Carries out the stops of this block: a request from the interface, waiting for the host to play,
// and a turned reverse switch, which ends whatever cannot go on through a reverse.
void RealtimeManager::applyStopRequests (const SyncChanges& changes) noexcept
{
    auto& status = processor.runtimeStatus;
    const auto stopAll = [this, &status] {
        status.playbackStopped.store (true);
        playbackStopped.store (true);
    };

    // exchange takes the request exactly once. Beginning to wait for the host counts as the same
    // stop, but only in the first armed block.
    if (status.stopRequested.exchange (false) || (playWithHostArmed && ! playWithHostWasArmed))
    {
        stopAll();
        promotePendingVoices();
        clearAllVoices();
        for (auto& note : status.heldNotes)
            note.store (false);
    }
    // While the engine waits for the host, the stop is renewed in each synchronisation.
    if (playWithHostArmed)
        stopAll();

    const auto t = activeTrack.load();
    // A single pass ends on a stop and on a turned reverse switch. In the second case everything
    // is stopped and the track's voices are released too, since the audio they read is about to be
    // reversed.
    if (mainPlaybackRunning.load() && (playbackStopped.load() || changes.reverseToggled))
    {
        status.mainPlaybackRunning.store (false);
        mainPlaybackRunning.store (false);
        if (changes.reverseToggled)
        {
            stopAll();
            releaseTrackVoices (t, 0);
        }
    }
    else if (changes.reverseToggled)
    {
        // Without a single pass only the voices are released, so that free playback can go on
        // sounding through the reverse.
        releaseTrackVoices (t, 0);
    }

    if (activeTrackEngineState().slice.monoSliceActive && (playbackStopped.load() || changes.reverseToggled))
    {
        stopAll();
        resetPlaybackState();
    }
}

// Copies frames, gap spans, chop positions and saved chops from the model into the tracks. Most of
// it is skipped while the model's revision equals the one copied last, so an unchanged model costs
// little per block. Counts and offsets are limited here, so readers of the copies find them in
// range.
void RealtimeManager::copyModelSnapshots() noexcept
{
    auto& status = processor.runtimeStatus;
    for (int n = 0; n < numTracks; ++n)
    {
        auto& state = tracks[(size_t) n];

        const auto& frames = processor.acquireChopFrames (n);
        if (frames.revision != state.framesRevision)
        {
            // Entries past the count are written back to empty, so a shortened list leaves no old
            // frame behind.
            const auto count = std::clamp (frames.count, 0, TrackEngineState::maxFrames);
            for (int i = 0; i < TrackEngineState::maxFrames; ++i)
            {
                const auto& frame = frames.frames[(size_t) i];
                state.frames[(size_t) i] = i < count ? EngineChopFrame { frame.startPercent, ChopFrame::endPercent (frame) }
                                                     : EngineChopFrame {};
            }
            state.numFrames = count;
            state.framesRevision = frames.revision;
        }

        state.gapStartPercent = status.lastGapStart[(size_t) n].load();
        state.gapEndPercent = status.lastGapEnd[(size_t) n].load();
        state.chopCount = processor.trackChopCount (n).load();

        const auto& points = processor.acquireChopPoints (n);
        const auto& saved = processor.acquireSavedChops (n);
        // The positions are worked out from the chop points, the chop count and the saved chops,
        // so a change in one of the three rebuilds them.
        if (points.revision != state.positionsChopPointsRevision || state.chopCount != state.positionsChopCount
            || saved.revision != state.positionsSavedChopsRevision)
        {
            state.numChopPositions = collectActiveChopPositions (points, saved, state.chopCount, state.chopPositions);
            state.positionsChopPointsRevision = points.revision;
            state.positionsChopCount = state.chopCount;
            state.positionsSavedChopsRevision = saved.revision;
        }

        if (saved.revision != state.savedChopsRevision)
        {
            const auto count = std::clamp (saved.count, 0, TrackEngineState::maxSavedChops);
            for (int i = 0; i < count; ++i)
            {
                auto& copy = state.savedChops[(size_t) i];
                copy.chop = saved.chops[(size_t) i];
                // The limits are 24 semitones either way, 120 BPM either way, and -24 to +12 dB.
                // An effective volume offset of +20 dB is therefore taken as +12.
                copy.chop.speedSemitoneOffset = std::clamp (effectiveSpeedOffset (copy.chop), -24.0f, 24.0f);
                copy.chop.pitchSemitoneOffset = std::clamp (copy.chop.pitchSemitoneOffset, -24.0f, 24.0f);
                copy.chop.bpmPlusMinusOffset = std::clamp (copy.chop.bpmPlusMinusOffset, -120.0f, 120.0f);
                copy.chop.volumeDbOffset = std::clamp (effectiveVolumeOffset (copy.chop), -24.0f, 12.0f);
                copy.automated = copy.chop.playbackMode == 2;
            }
            // Entries past the count keep their old contents, so readers must check an index
            // against numSavedChops before they use it.
            state.numSavedChops = count;
            state.savedChopsRevision = saved.revision;
        }

        // Runs in each synchronisation and not only after a new revision, because it also depends
        // on the trigger mode and on edit previews.
        followMovedSavedChops (n);
    }
}

// Lets playbacks that already sound follow an edit of their saved chop, first the main playback
// and then the voices, without starting them again.
void RealtimeManager::followMovedSavedChops (int n) noexcept
{
    auto& state = tracks[(size_t) n];
    auto& slice = state.slice;
    const auto mode = trackTriggerMode[(size_t) n];

    // The main playback of a saved chop follows an edit of that saved chop.
    if (slice.monoSliceActive && slice.currentSavedChop >= 0 && slice.currentSavedChop < state.numSavedChops)
    {
        const auto w = slice.currentSavedChop;
        const auto& copy = state.savedChops[(size_t) w];
        // One moved end counts as an edit and both moved ends as a different chop under the same
        // index. A change from 10-20 to 10-25 percent is followed; a change to 40-50 percent
        // leaves the playback with its old bounds and settings.
        const auto startMoved = copy.chop.startPercent != slice.startPercent;
        const auto endMoved = copy.chop.endPercent != slice.endPercent;
        if (! (startMoved && endMoved))
        {
            std::int32_t start = 0, end = 0;
            // If the bounds cannot be worked out, the slice keeps the old ones. Its stored
            // percentages stay old as well, so the next synchronisation sees the difference and
            // tries again.
            if ((startMoved || endMoved) && triggerEngine.getSegmentBounds (state, true, w, start, end, 0))
            {
                slice.chopStart = start;
                slice.chopEnd = end;
                const auto length = state.recordedBuffer.getNumSamples();
                const auto startShown = length < 1 ? 0.0f : (float) start * 100.0f / (float) length;
                const auto endShown = length < 1 ? 0.0f : (float) end * 100.0f / (float) length;
                // A reversed chop sounds from its end, so the shown start and end change places.
                processor.runtimeStatus.nowPlayingStart.store (slice.reversed ? endShown : startShown);
                processor.runtimeStatus.nowPlayingEnd.store (slice.reversed ? startShown : endShown);
                slice.startPercent = copy.chop.startPercent;
                slice.endPercent = copy.chop.endPercent;
            }
            // The stored settings are taken again before the previews are applied, so a preview
            // lies on the saved offsets and does not build up from block to block.
            takeSavedChopSettings (slice, copy);
            if (copy.chop.holdToSustain && ! slice.gated && mode == holdMode)
                noteReleases.markMainPlaybackForRelease();
            triggerEngine.applyPrimaryEditPreview (n, w, slice.speedOffset, slice.pitchOffset, slice.tempoOffset);
            triggerEngine.applySecondaryEditPreview (n, w, slice.speedOffset, slice.pitchOffset, slice.tempoOffset);

            // A turned direction is only taken up while the playback runs and is not ending. The
            // old direction and time ratio are saved before they are replaced, for the read that
            // is being left, and the turning point is the playhead held within the chop.
            if (copy.chop.isReversed != slice.reversed && mainPlayback.running.load() && ! mainPlayback.ending.load())
            {
                slice.previousReversed = slice.reversed;
                slice.previousTimeRatio = state.timeRatio;
                slice.reversed = copy.chop.isReversed;
                slice.inLoopCrossfade = false;
                slice.reversePoint = std::clamp (state.playhead.load(), slice.chopStart, slice.chopEnd);
                slice.directionChangeRequested = true;
            }
        }
    }

    // Voices of a moved saved chop keep playing when at least one of its ends stayed.
    for (int v = 0; v < numVoices; ++v)
    {
        auto& voiceSlot = voiceSlots[(size_t) v];
        auto& voice = voiceSlot.voice;
        // Passes over voices to which the edit does not apply, among them those whose stamp names
        // earlier audio, since positions in the new buffer mean nothing to them.
        if (voiceSlot.state.load() != VoiceSlot::playing || voice.track != n || ! voice.isSaved || voice.ended
            || voice.savedIndex < 0 || voice.savedIndex >= state.numSavedChops
            || voice.sourceStamp != state.audioGeneration.load())
            continue;

        const auto w = voice.savedIndex;
        std::int32_t start = 0, end = 0;
        // At least one end must have stayed. For a voice from 1000 to 5000, a move to 1000-6000 is
        // followed and a move to 2000-6000 is not.
        if (! triggerEngine.getSegmentBounds (state, true, w, start, end, 0) || (start != voice.start && end != voice.end))
            continue;

        const auto& copy = state.savedChops[(size_t) w];
        voice.start = start;
        voice.end = end;
        if (copy.chop.holdToSustain && ! voice.gated && mode == holdMode)
            noteReleases.markVoiceForRelease (v);

        // With the same direction the voice can take the new settings in place and goes on reading
        // where it is.
        if (copy.chop.isReversed == voice.reversed)
        {
            voice.automated = copy.automated;
            voice.lanes = { copy.chop.speedLane, copy.chop.pitchLane, copy.chop.tempoLane, copy.chop.volumeLane };
            voice.envelope = ChopEnvelopeGroup::fromSavedChop (copy.chop);
            voice.useTailFx = copy.chop.useTailFx;
            voice.volumeDb = triggerEngine.applySecondaryVolumePreview (n, w, copy.chop.volumeDbOffset);
            voice.targetGain = gainFromDecibels (voice.volumeDb);
            // An automated voice gets its tuning from its lanes in updateVoiceParameters, which
            // runs right after the copies.
            if (! voice.automated)
                retuneVoice (voice, copy.chop.speedSemitoneOffset, copy.chop.pitchSemitoneOffset, copy.chop.bpmPlusMinusOffset, true);
        }
        else
        {
            // The old direction's tail is rendered first, while the stretcher still has its old
            // setup. Only then is the stretcher configured from the current position and given its
            // pre-roll; the other way round, the tail would be lost.
            voiceRenderer.renderStolenVoiceTail (voice, 0);
            voiceRenderer.configureVoiceStretcher (voice, n, start, end, true, w, voice.position, true);
            voiceRenderer.prerollVoiceStretcher (voice);
        }
    }
}

// Copies the sound settings of a saved chop into the slice. Bounds, direction and gating are left
// out on purpose of the caller's own handling, as they need a crossfade or a release.
void RealtimeManager::takeSavedChopSettings (SoundingSlice& slice, const EngineSavedChop& copy) noexcept
{
    slice.speedOffset = copy.chop.speedSemitoneOffset;
    slice.pitchOffset = copy.chop.pitchSemitoneOffset;
    slice.tempoOffset = copy.chop.bpmPlusMinusOffset;
    slice.volumeDb = copy.chop.volumeDbOffset;
    slice.automated = copy.automated;
    slice.speedLane = copy.chop.speedLane;
    slice.pitchLane = copy.chop.pitchLane;
    slice.tempoLane = copy.chop.tempoLane;
    slice.volumeLane = copy.chop.volumeLane;
    slice.envelope = ChopEnvelopeGroup::fromSavedChop (copy.chop);
    slice.useTailFx = copy.chop.useTailFx;
}

void RealtimeManager::retuneVoice (Voice& voice, float speed, float pitch, float tempo, bool previews) noexcept
{
    // The offsets are passed by value, so the previews change this call's tuning and not the
    // voice's stored chop. Without previews the offsets count as given, as with lane values.
    if (previews && voice.isSaved)
    {
        triggerEngine.applyPrimaryEditPreview (voice.track, voice.savedIndex, speed, pitch, tempo);
        triggerEngine.applySecondaryEditPreview (voice.track, voice.savedIndex, speed, pitch, tempo);
    }
    const auto tuning = voiceRenderer.computeTrackPitchAndRate (voice.track, speed, pitch, tempo);
    if (voice.stretcher != nullptr)
        voice.stretcher->setPitchAndRate (tuning.pitchSemitones, stretcherTimeRate (tuning.timeRate));
}

// Tunes the playing voices again in each synchronisation, so that changes to the track's settings,
// edit previews and automation lanes reach notes that already sound.
void RealtimeManager::updateVoiceParameters() noexcept
{
    for (auto& voiceSlot : voiceSlots)
    {
        auto& voice = voiceSlot.voice;
        // A voice waiting for the rest of its pre-roll takes changes once it sounds.
        if (voiceSlot.state.load() != VoiceSlot::playing || voice.ended || voice.waitsForPreroll())
            continue;
        const auto& state = tracks[(size_t) clampTrack (voice.track)];
        if (voice.sourceStamp != state.audioGeneration.load())
            continue;

        if (voice.automated)
        {
            if (voice.end <= voice.start)
                continue;
            const auto position = (double) std::clamp (voice.position, voice.start, voice.end);
            // Progress runs from the place where the voice begins to sound, so a reversed voice
            // counts down from its end: in 1000-5000, position 4000 is 75 percent forward and 25
            // percent reversed.
            const auto fromStart = voice.reversed ? (double) voice.end - position : position - (double) voice.start;
            const auto progress = (float) (fromStart / (double) (voice.end - voice.start) * 100.0);
            // The lanes lie in the order speed, pitch, tempo, volume, the same order in which
            // followMovedSavedChops fills them.
            voice.targetGain = gainFromDecibels (evaluateAutomationLane (voice.lanes[3], progress, voice.volumeDb));
            retuneVoice (voice, evaluateAutomationLane (voice.lanes[0], progress, 0.0f),
                         evaluateAutomationLane (voice.lanes[1], progress, 0.0f),
                         evaluateAutomationLane (voice.lanes[2], progress, 0.0f), false);
            continue;
        }

        if (! voice.isSaved)
        {
            // Plain chops and spans have no offsets of their own, yet they are still tuned to
            // follow the track's settings.
            retuneVoice (voice, 0.0f, 0.0f, 0.0f, false);
            continue;
        }

        std::int32_t start = 0, end = 0;
        // followMovedSavedChops has already adapted the voices it could. Bounds that still differ
        // mean that the index now names another chop, so the voice keeps its last gain and tuning.
        if (voice.savedIndex < 0 || voice.savedIndex >= state.numSavedChops
            || ! triggerEngine.getSegmentBounds (state, true, voice.savedIndex, start, end, 0) || start != voice.start
            || end != voice.end)
            continue;
        const auto& copy = state.savedChops[(size_t) voice.savedIndex];
        voice.targetGain = gainFromDecibels (triggerEngine.applySecondaryVolumePreview (voice.track, voice.savedIndex, copy.chop.volumeDbOffset));
        retuneVoice (voice, copy.chop.speedSemitoneOffset, copy.chop.pitchSemitoneOffset, copy.chop.bpmPlusMinusOffset, true);
    }
}

void RealtimeManager::renderBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    blockRendering.renderBlock (buffer);
}

// Handles one host block. It is cut where MIDI starts the main playback, so that such a start
// falls on the beginning of a piece, and each piece goes through MIDI, synchronisation and
// rendering in that order. A block without such a cut goes through once as a whole.
void RealtimeManager::processHostBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const auto length = buffer.getNumSamples();
    auto end = midiHandler.nextMainStartPiece (midi, 0, length);
    if (end >= length)
    {
        processMidi (midi);
        syncFromProcessor();
        renderBlock (buffer);
        return;
    }

    const auto transport = hostTransport;
    // At 120 BPM and 48000 Hz a quarter note lasts 24000 samples, so a piece that begins at sample
    // 6000 sees a position 0.25 quarters later. An unknown tempo gives 0 and leaves the position
    // unmoved.
    const auto samplesPerQuarter = transport.bpm > 0.0 ? 60.0 / transport.bpm * (double) sampleRate.load() : 0.0;
    // The next end is looked up after from has moved on. Each end has to lie behind from, or the
    // loop would not advance.
    for (int from = 0; from < length; end = midiHandler.nextMainStartPiece (midi, from, length))
    {
        {
            const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
            // The last argument tells the handler whether this piece reaches the end of the host's
            // block.
            midiHandler.process (midi, from, end, end >= length);
            postMappedModelChanges();
        }
        // Each piece sees the host's position where it begins.
        hostTransport = transport;
        if (transport.musicalPositionKnown && samplesPerQuarter > 0.0)
            hostTransport.ppqPosition += (double) from / samplesPerQuarter;
        // readBlockInputs takes this as the block length, so it must be set before the
        // synchronisation.
        hostPieceLength = end - from;
        syncFromProcessor();
        // The piece refers to the host's own samples, so rendering into it writes straight to the
        // output.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), from, end - from);
        renderBlock (piece);
        from = end;
    }
    // A length of 0 makes the next whole block use the status's block size again, and the
    // transport gets back the position that the pieces had moved.
    hostPieceLength = 0;
    hostTransport = transport;
}
