/*
 * Turns triggers into sounding chops, either on the single main playback or on one of a fixed set
 * of voices. For each trigger it checks that the track can play, swaps a plain chop for the saved
 * chop with the same bounds, works out the sample range and derives looping and holding from the
 * trigger mode. It then releases whatever must give way, fills in the slice or voice, registers
 * the start for later release and publishes it for display. runBlockTriggers sets the order: the
 * main trigger, the queued triggers, then the releases. The state lives in the engine and in the
 * processor's runtime status.
 */
#include "plugin/engine/triggers/TriggerEngine.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/triggers/TriggerCode.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/resampling/ResampleJob.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// This index plays the range of chop 0 but skips the search for a matching saved chop, and it is
// published as -1.
constexpr int firstChopWithoutIdentity = -2;
// Gate and hybrid are the only modes told apart here; all other values behave alike.
constexpr int gateMode = 1;
constexpr int hybridMode = 2;

int clampTrack (int track) noexcept
{
    return TrackState::clampTrackIndex (track);
}

float percentOf (int sample, int length) noexcept
{
    // The product is formed in double, because sample * 100 would overflow an int from about 21.5
    // million samples on.
    return length > 0 ? (float) ((double) sample * 100.0 / (double) length) : 0.0f;
}

// Two percentages name the same point when they differ by no more than rounding: a chop cut at
// exactly a saved chop's bounds is that saved chop.
bool samePercent (double a, double b) noexcept
{
    // Infinities match only the same infinity, and NaN matches NaN, which plain comparison would
    // deny.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b || (std::isnan (a) && std::isnan (b));

    // The tolerance grows with the values: around 50 percent it is about 1.1e-14. The fixed floor
    // serves values next to zero, where a relative tolerance shrinks to nothing.
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

struct DecodedTrigger
{
    int track;
    bool isSaved;
    int index;
    int frameIndex;
};

// The code keeps four bits of track; only nine tracks exist.
DecodedTrigger decode (TriggerCode code) noexcept
{
    return { clampTrack (triggerTrack (code)), triggerIsSaved (code), triggerChop (code), triggerFrameIndex (code) };
}

void applyOverride (const ChopParameterOverride& preview, int track, int savedChop, float& speed, float& pitch,
                    float& tempo) noexcept
{
    // At most one of the three values is replaced, the one named by the preview's kind. The
    // preview stands in for the saved offset and is not added to it; a value that is not finite
    // leaves all three as they were.
    if (savedChop < 0 || ! preview.appliesTo (track, savedChop))
        return;

    const auto value = preview.value.load();
    if (! std::isfinite (value))
        return;

    switch (preview.kind.load())
    {
        case ChopParameterOverride::speedOffset: speed = std::clamp (value, -24.0f, 24.0f); break;
        case ChopParameterOverride::pitchOffset: pitch = std::clamp (value, -24.0f, 24.0f); break;
        case ChopParameterOverride::tempoOffset: tempo = std::clamp (value, -120.0f, 120.0f); break;
        default: break;
    }
}
} // namespace

// Bounds --------------------------------------------------------------------------------------------

bool TriggerEngine::chopPercentBounds (const TrackEngineState& state, int chop, double& start, double& end) const noexcept
{
    // Chops are the stretches between neighbouring positions, and the last one runs to 100
    // percent. With positions 25 and 60 and a leading chop, chops 0, 1 and 2 cover 0 to 25, 25 to
    // 60 and 60 to 100. Without the leading chop, 25 to 60 is chop 0.
    const auto count = std::clamp (state.numChopPositions, 0, TrackEngineState::maxChopPositions);
    if (count == 0)
        return false;

    const auto& positions = state.chopPositions;
    const auto lead = hasLeadingChop (positions[0]) ? 1 : 0;
    if (chop < 0 || chop >= count + lead)
        return false;

    // This is the position the chop starts at; -1 means the leading chop, which starts at 0.
    const auto first = chop - lead;
    start = first < 0 ? 0.0 : positions[(size_t) first];
    end = first + 1 < count ? positions[(size_t) (first + 1)] : 100.0;
    return true;
}

// Resolves a saved chop, a plain chop, a frame or the gap to percentages and then to samples of
// the recorded buffer. The frame index matters only for a frame. Callers may use start and end
// only when the result is true, as both can be written before the last check fails.
bool TriggerEngine::getSegmentBounds (const TrackEngineState& track, bool isSaved, int index, std::int32_t& start,
                                      std::int32_t& end, int frameIndex) const noexcept
{
    const auto length = track.recordedBuffer.getNumSamples();
    if (length <= 0)
        return false;

    double startPercent = 0.0, endPercent = 0.0;
    auto span = false;
    if (isSaved)
    {
        if (index < 0 || index >= std::clamp (track.numSavedChops, 0, TrackEngineState::maxSavedChops))
            return false;
        const auto& chop = track.savedChops[(size_t) index].chop;
        startPercent = chop.startPercent;
        endPercent = chop.endPercent;
    }
    else if (index >= 0 || index == firstChopWithoutIdentity)
    {
        // The maximum turns the index without identity, -2, into chop 0.
        if (! chopPercentBounds (track, std::max (0, index), startPercent, endPercent))
            return false;
    }
    else if (index == NoteReleases::frameIndexSpan)
    {
        if (frameIndex < 0 || frameIndex >= std::clamp (track.numFrames, 0, TrackEngineState::maxFrames))
            return false;
        startPercent = track.frames[(size_t) frameIndex].startPercent;
        endPercent = track.frames[(size_t) frameIndex].endPercent;
        span = true;
    }
    else if (index == NoteReleases::gapIndexSpan)
    {
        startPercent = track.gapStartPercent;
        endPercent = track.gapEndPercent;
        span = true;
    }
    else
    {
        return false;
    }

    // Written as a negated comparison so that a NaN bound is refused as well.
    if (span && ! (endPercent - startPercent > 0.0))
        return false;

    start = percentToSampleIndex (startPercent, length);
    end = percentToSampleIndex (endPercent, length);
    // A very short chop can have both ends on the same sample; it is refused here, so each start
    // that succeeds has at least one sample.
    return end > start;
}

// Both ends must match, and the lowest index wins when several saved chops share the same bounds.
int TriggerEngine::findSavedChopForChop (const TrackEngineState& track, int chop) const noexcept
{
    double start = 0.0, end = 0.0;
    if (chop < 0 || ! chopPercentBounds (track, chop, start, end))
        return -1;

    const auto count = std::clamp (track.numSavedChops, 0, TrackEngineState::maxSavedChops);
    for (int i = 0; i < count; ++i)
    {
        const auto& saved = track.savedChops[(size_t) i].chop;
        if (samePercent (start, saved.startPercent) && samePercent (end, saved.endPercent))
            return i;
    }
    return -1;
}

// Common gate for both kinds of start. isSaved and index are changed in place when a saved chop
// takes over, so callers must go on with the changed values.
bool TriggerEngine::prepareTrigger (int track, bool& isSaved, int& index, int frameIndex, bool polyphonic,
                                    std::int32_t& start, std::int32_t& end) const noexcept
{
    // A job owns the audio, or the record page waits for the host to play.
    if (engine.importActive.load() || engine.resampleActive.load() || engine.reverseActive.load()
        || engine.playWithHostArmed)
        return false;

    const auto& state = engine.getTrackEngineState (track);
    // A waiting resample stops only polyphonic starts. A monophonic start may pass, since
    // switchActiveTrack requests the resample when the track changes.
    if (state.recordedLength.load() == 0 || (polyphonic && state.resamplePending))
        return false;

    // A plain chop cut exactly at a saved chop's bounds plays as that saved chop, with its
    // offsets, envelope and loop settings. Special indices are negative and skip the search.
    if (! isSaved && index >= 0)
    {
        const auto saved = findSavedChopForChop (state, index);
        if (saved >= 0)
        {
            isSaved = true;
            index = saved;
        }
    }
    return getSegmentBounds (state, isSaved, index, start, end, frameIndex);
}

// Answers what a polyphonic start would play without starting it. It passes frame index -1, so a
// frame is always refused, and loop is written only on success.
bool TriggerEngine::predictVoiceStart (int track, bool& isSaved, int& index, std::int32_t& start, std::int32_t& end,
                                      bool& loop) const noexcept
{
    if (! prepareTrigger (clampTrack (track), isSaved, index, -1, true, start, end))
        return false;
    loop = modeFlags (clampTrack (track), isSaved, index).loop;
    return true;
}

// Derives how the chop repeats and responds to release. Plain chops have no settings of their own,
// so they get neither savedLoop nor a hold.
TriggerEngine::ModeFlags TriggerEngine::modeFlags (int track, bool isSaved, int index) const noexcept
{
    const auto& state = engine.getTrackEngineState (track);
    ModeFlags flags;
    flags.mode = engine.trackTriggerMode[(size_t) track];

    const auto* saved = isSaved && index >= 0 && index < std::clamp (state.numSavedChops, 0, TrackEngineState::maxSavedChops)
                          ? &state.savedChops[(size_t) index].chop
                          : nullptr;
    // The loop setting of a saved chop counts only in gate and hybrid mode, where a release can
    // end it.
    flags.savedLoop = saved != nullptr && saved->shouldLoop && (flags.mode == gateMode || flags.mode == hybridMode);
    // A chop frame repeats until it is released, whatever the mode.
    flags.loop = flags.savedLoop || (! isSaved && index == NoteReleases::frameIndexSpan);
    // The forced hold applies to saved chops on page 0 in any mode, while a chop's own hold
    // setting needs hybrid mode.
    flags.forcedHold = saved != nullptr && engine.forceMidiHold && engine.activePage.load() == 0;
    flags.hold = flags.forcedHold || (saved != nullptr && saved->holdToSustain && flags.mode == hybridMode);
    return flags;
}

// Monophonic start ----------------------------------------------------------------------------------

void TriggerEngine::startVoice (int track, bool isSaved, int index, int note, float gain, int frameIndex,
                                int sampleOffset) noexcept
{
    track = clampTrack (track);
    std::int32_t start = 0, end = 0;
    // Nothing has been touched up to here, so a refused trigger leaves the current sound alone.
    if (! prepareTrigger (track, isSaved, index, frameIndex, false, start, end))
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    auto& main = engine.mainPlayback;

    // Without performance polyphony only one track may sound, so voices of the other tracks are
    // released too. Voices of this track are released in either case.
    if (! engine.performancePolyphonyOn)
        engine.releaseOtherTrackVoices (track, sampleOffset);
    engine.releaseTrackVoices (track, sampleOffset);

    // The sounding track plays on through its own chain up to the start and fades out there.
    if (main.running.load() && track != engine.activeTrack.load())
    {
        // The handover has to come before switchActiveTrack, which resets the playback state the
        // old track still needs for its fade.
        engine.mainRenderer().handOverToAnotherTrack (sampleOffset);
        // A restart the old track waited for has nothing left to restart.
        main.restart.clear();
    }

    // A start still waiting for its pre-roll never sounds: this one replaces it.
    engine.mainRenderer().dropWaitingStart();
    // The settings are applied after the switch, so they are for the track that is now active.
    if (track != engine.activeTrack.load())
    {
        switchActiveTrack (track);
        engine.voices().applyTrackStretchSettings (track);
    }
    // On the same track the old sound, or what is left of its tail, crosses into the new one.
    if (main.running.load())
        engine.mainRenderer().captureTailForRetrigger (sampleOffset);

    auto& state = engine.getTrackEngineState (track);
    auto& slice = state.slice;
    ++engine.startCount;
    ++engine.voicesStartedThisBlock;
    main.releaseArmed = false;
    status.mainPlaybackRunning.store (false);
    engine.mainPlaybackRunning.store (false);
    slice.monoSliceActive = true;
    slice.chopStart = start;
    slice.chopEnd = end;
    slice.chopGain = gain;
    slice.envelopePosition = 0;
    // The stamp comes from a counter of the main playback, separate from the one that orders the
    // voices.
    main.startStamp = ++engine.mainStampCounter;

    const auto flags = modeFlags (track, isSaved, index);
    // The third value is the voice slot; -1 stands for the main playback. Saved chops are
    // registered with index 0, since a plain index would mean nothing for them.
    engine.releases().registerStart ({ note, isSaved ? 0 : index, -1, flags.mode, flags.savedLoop, flags.hold,
                                       flags.forcedHold, sampleOffset });
    // In gate mode, or with a hold, the sound depends on its note staying down.
    slice.gated = flags.mode == gateMode || flags.hold;
    slice.marked = false;
    slice.wrapped = false;
    slice.inLoopCrossfade = false;
    slice.loop = flags.loop;

    const auto length = state.recordedBuffer.getNumSamples();
    float speed = 0.0f, pitch = 0.0f, tempo = 0.0f, volumeDb = 0.0f;
    if (isSaved)
    {
        const auto& saved = state.savedChops[(size_t) index];
        const auto& chop = saved.chop;
        slice.reversed = chop.isReversed;
        slice.speedOffset = chop.speedSemitoneOffset;
        slice.pitchOffset = chop.pitchSemitoneOffset;
        slice.tempoOffset = chop.bpmPlusMinusOffset;
        slice.volumeDb = chop.volumeDbOffset;
        // Only one of the two indices is set: a saved chop clears the plain index, and a plain
        // chop clears the saved one.
        slice.currentSavedChop = index;
        slice.chopIndex = -1;
        slice.envelope = ChopEnvelopeGroup::fromSavedChop (chop);
        slice.speedLane = chop.speedLane;
        slice.pitchLane = chop.pitchLane;
        slice.tempoLane = chop.tempoLane;
        slice.volumeLane = chop.volumeLane;
        slice.automated = saved.automated;
        slice.useTailFx = chop.useTailFx;
        slice.startPercent = chop.startPercent;
        slice.endPercent = chop.endPercent;

        // The slice keeps the saved chop's own offsets; what plays now is the lanes' start or
        // the offsets with the edit previews on top, which the synchronisation applies again
        // every block.
        if (slice.automated)
        {
            // Lanes are read at 0, the start of the chop, with the chop's own offset passed along.
            // Automated chops do not take the edit previews here.
            speed = evaluateAutomationLane (slice.speedLane, 0.0f, slice.speedOffset);
            pitch = evaluateAutomationLane (slice.pitchLane, 0.0f, slice.pitchOffset);
            tempo = evaluateAutomationLane (slice.tempoLane, 0.0f, slice.tempoOffset);
            volumeDb = evaluateAutomationLane (slice.volumeLane, 0.0f, slice.volumeDb);
        }
        else
        {
            speed = slice.speedOffset;
            pitch = slice.pitchOffset;
            tempo = slice.tempoOffset;
            // The order decides conflicts: the live edit is applied second, so it wins when both
            // previews set the same parameter.
            applyPrimaryEditPreview (track, index, speed, pitch, tempo);
            applySecondaryEditPreview (track, index, speed, pitch, tempo);
            volumeDb = applySecondaryVolumePreview (track, index, slice.volumeDb);
        }
    }
    else
    {
        // The slice belongs to the track and is reused, so each setting a saved chop may have left
        // must be put back to neutral.
        slice.reversed = false;
        slice.speedOffset = slice.pitchOffset = slice.tempoOffset = slice.volumeDb = 0.0f;
        slice.currentSavedChop = -1;
        slice.chopIndex = index >= 0 ? index : -1;
        slice.envelope = ChopEnvelopeGroup {};
        slice.speedLane = slice.pitchLane = slice.tempoLane = slice.volumeLane = AutomationLane {};
        slice.automated = false;
        slice.useTailFx = false;
        // The percentages are taken from the sample bounds, so they show the range after
        // conversion to whole samples.
        slice.startPercent = percentOf (start, length);
        slice.endPercent = percentOf (end, length);
    }

    // Current and target gain are equal at the start, so the first samples need no ramp towards
    // the chop's volume.
    slice.targetGain = slice.currentGain = gainFromDecibels (volumeDb);

    const auto transform = engine.voices().computeTrackPitchAndRate (track, speed, pitch, tempo);
    state.totalPitch = transform.pitchSemitones;
    state.timeRatio = transform.timeRate;
    // The track's stretcher may not exist yet; the pitch and rate stored above are kept either
    // way.
    if (state.stretcher != nullptr)
        state.stretcher->setPitchAndRate (transform.pitchSemitones, stretcherTimeRate (transform.timeRate));

    const auto startPercent = percentOf (start, length);
    const auto endPercent = percentOf (end, length);
    // Frame and gap indices are published as they are, although slice.chopIndex holds -1 for them.
    const auto publishedChop = isSaved || index == firstChopWithoutIdentity ? -1 : index;
    status.nowPlayingChop.store (publishedChop);
    status.nowPlaying.store (true);
    status.nowPlayingTrack.store (track);
    status.nowPlayingSaved.store (isSaved ? 1 : 0);
    status.nowPlayingSavedIndex.store (isSaved ? index : -1);
    // The display gets the bounds in playing order, so for a reversed chop the start is the higher
    // percentage.
    status.nowPlayingStart.store (slice.reversed ? endPercent : startPercent);
    status.nowPlayingEnd.store (slice.reversed ? startPercent : endPercent);
    status.mainPathSliceTrack.store (track);
    status.mainPathSliceSaved.store (isSaved ? 1 : 0);
    status.mainPathSliceSavedIndex.store (isSaved ? index : -1);
    status.mainPathSliceChop.store (publishedChop);
    status.playStartSerial.fetch_add (1);
    publishPlayedChopPoint (track, isSaved, index);

    main.ending.store (false);
    main.tailRemaining.store (0);
    status.playbackStopped.store (false);
    engine.playbackStopped.store (false);
    // The offset delays the start inside the block; a negative one counts as the beginning.
    main.startOffset = std::max (0, sampleOffset);
    // The next render seeds the stretcher at the new start.
    main.running.store (false);
    // A reversed chop begins at its end and runs towards its start.
    engine.setPlaybackPosition (slice.reversed ? end : start, false);
}

// Polyphonic start ----------------------------------------------------------------------------------

int TriggerEngine::allocateVoiceSlot() const noexcept
{
    // A free slot is taken at once. Otherwise the oldest releasing voice goes before any playing
    // one: with stamps 3 playing, 9 releasing and 5 playing, the slot with stamp 9 is chosen
    // because it is already fading. The oldest playing voice is the last resort, so a slot is
    // always found.
    int oldestReleasing = -1, oldestPlaying = -1;
    for (int slot = 0; slot < RealtimeManager::numVoices; ++slot)
    {
        const auto& voiceSlot = engine.voiceSlots[(size_t) slot];
        const auto state = voiceSlot.state.load();
        if (state == VoiceSlot::free)
            return slot;

        auto& oldest = state == VoiceSlot::releasing ? oldestReleasing : oldestPlaying;
        if (oldest < 0 || voiceSlot.startStamp < engine.voiceSlots[(size_t) oldest].startStamp)
            oldest = slot;
    }
    return oldestReleasing >= 0 ? oldestReleasing : oldestPlaying;
}

// Starts a chop on a voice of its own, or passes it to startVoice when the track has to use the
// main playback. The checks come first, so a refused trigger releases nothing.
void TriggerEngine::startPolyVoice (int track, bool isSaved, int index, int note, float gain, int frameIndex,
                                    int sampleOffset) noexcept
{
    track = clampTrack (track);
    std::int32_t start = 0, end = 0;
    if (! prepareTrigger (track, isSaved, index, frameIndex, true, start, end))
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    const auto activeTrack = engine.activeTrack.load();
    const auto trackPolyphonic = engine.trackPolyphonic[(size_t) track];

    if (! trackPolyphonic)
    {
        // A monophonic track uses a voice only under performance polyphony, and not while its own
        // slice is active on the main playback. startVoice repeats the checks with the index
        // already resolved, which leaves a saved chop unchanged.
        if (! engine.performancePolyphonyOn
            || (track == activeTrack && engine.getTrackEngineState (track).slice.monoSliceActive))
        {
            startVoice (track, isSaved, index, note, gain, frameIndex, sampleOffset);
            return;
        }
        // A new chop stops the previous one on the same track while other tracks keep playing.
        engine.releaseTrackVoices (track, sampleOffset);
    }

    const auto flags = modeFlags (track, isSaved, index);
    const auto& state = engine.getTrackEngineState (track);
    // Overlap is for saved chops that run to their end by themselves. In gate mode, looping or
    // held, a second copy would leave two voices waiting for a release, so the earlier one is
    // released instead.
    const auto overlapsItself = isSaved && state.savedChops[(size_t) index].chop.allowOverlap && flags.mode != gateMode
                             && ! flags.loop && ! flags.hold;
    if (trackPolyphonic && ! overlapsItself)
        engine.releaseMatchingVoices (track, isSaved, index, sampleOffset);
    if (! engine.performancePolyphonyOn)
        engine.releaseOtherTrackVoices (track, sampleOffset);

    const auto slot = allocateVoiceSlot();
    auto& voiceSlot = engine.voiceSlots[(size_t) slot];
    auto& voice = voiceSlot.voice;
    // The first synchronisation builds the voice stretchers; before it nothing can sound.
    if (voice.stretcher == nullptr)
        return;

    auto& renderer = engine.voices();
    // The tail of a stolen voice must be rendered before the voice is configured for the new chop,
    // which overwrites what the tail is made from.
    if (voiceSlot.state.load() != VoiceSlot::free)
        renderer.renderStolenVoiceTail (voice, sampleOffset);
    voiceSlot.state.store (VoiceSlot::playing);
    // The rising stamp tells allocateVoiceSlot which voice is oldest and publishVoiceStatus which
    // is newest.
    voiceSlot.startStamp = ++engine.voiceStampCounter;
    ++engine.startCount;
    ++engine.voicesStartedThisBlock;
    voice.gain = gain;

    renderer.configureVoiceStretcher (voice, track, start, end, isSaved, index, -1, false);
    voice.loop = flags.loop;
    voice.envelopePosition = 0;
    voice.wrapped = false;
    // Clears the release left by the slot's previous sound, so that the new one does not begin in
    // the middle of a fade.
    voice.releaseOffset = voice.releaseRemaining = voice.releaseLength = 0;
    voice.startOffset = std::max (0, sampleOffset);
    renderer.startVoiceStretcher (voice, true);

    // The same record as for the main playback, but with the slot number, so a release can find
    // this voice.
    engine.releases().registerStart ({ note, isSaved ? 0 : index, slot, flags.mode, flags.savedLoop, flags.hold,
                                       flags.forcedHold, sampleOffset });
    voice.gated = flags.mode == gateMode || flags.hold;
    voice.marked = false;

    // Free playback, or without performance polyphony a chop of another track, gives way.
    if (engine.mainPlayback.running.load()
        && (! engine.activeTrackEngineState().slice.monoSliceActive || (! engine.performancePolyphonyOn && track != activeTrack))
        && ! engine.playbackStopped.load())
    {
        // The flag exists twice, in the runtime status and in the engine, and both copies must
        // change together.
        status.playbackStopped.store (true);
        engine.playbackStopped.store (true);
    }

    publishPlayedChopPoint (track, isSaved, index);
    publishVoiceStatus();
    status.playStartSerial.fetch_add (1);
}

// Trigger lists -------------------------------------------------------------------------------------

void TriggerEngine::enqueueTrigger (std::int32_t code, int note, float gain, int sampleOffset) noexcept
{
    // The trigger only joins the list; it sounds when drainTriggers reaches it.
    engine.triggerInputs.appendTrigger ({ code, note, gain, sampleOffset });
}

void TriggerEngine::drainTriggers() noexcept
{
    auto& inputs = engine.triggerInputs;
    // Triggers start in the order they were queued, and the list is cleared after the last one, so
    // none is played twice.
    const auto count = inputs.numPendingTriggers();
    for (int i = 0; i < count; ++i)
    {
        const auto trigger = inputs.pendingTrigger (i);
        const auto decoded = decode (trigger.code);
        startPolyVoice (decoded.track, decoded.isSaved, decoded.index, trigger.note, trigger.gain, decoded.frameIndex,
                        trigger.sampleOffset);
    }
    inputs.clearPendingTriggers();
}

void TriggerEngine::runBlockTriggers() noexcept
{
    const auto mono = engine.triggerInputs.takeMonoTrigger();
    // A negative code means that no main trigger is waiting.
    if (mono.code >= 0)
    {
        const auto decoded = decode (mono.code);
        // The explore mode always uses the main playback, even on a polyphonic track. Any other
        // trigger for a polyphonic track joins the end of the list and is started by the drain
        // below.
        if (engine.getProcessor().runtimeStatus.exploreOverride.active.load() || ! engine.isTrackPolyphonic (decoded.track))
            startVoice (decoded.track, decoded.isSaved, decoded.index, mono.note, mono.gain, decoded.frameIndex,
                        mono.sampleOffset);
        else
            enqueueTrigger (mono.code, mono.note, mono.gain, mono.sampleOffset);
    }

    drainTriggers();
    // Releases come after the starts, so a note that begins and ends within the same call finds
    // its start already registered.
    engine.releases().applyPendingReleases();
    engine.releases().applyReleaseMarks();
}

// Active track --------------------------------------------------------------------------------------

void TriggerEngine::switchActiveTrack (int track) noexcept
{
    track = clampTrack (track);
    auto& status = engine.getProcessor().runtimeStatus;

    // The old track's state is fetched before activeTrack changes, because its effects chain is
    // still to be reset.
    auto& previous = engine.activeTrackEngineState();
    engine.resetPlaybackState();
    if (previous.effectsChain != nullptr)
        previous.effectsChain->reset();
    // The next main start resets and pre-fills the limiter for the new track.
    engine.limiterRan = false;

    engine.activeTrack.store (track);

    auto& state = engine.getTrackEngineState (track);
    const auto length = std::max (0, state.recordedLength.load());
    // Length, sample rate and bit depth are published again because they describe the active
    // track.
    status.activeTrackLength.store (length);
    status.activeTrackSampleRate.store (state.sourceSampleRate);
    status.activeTrackBitDepth.store (state.sourceBitDepth.load());
    // The stored playhead may lie past the present recording, so it is pulled back into 0 to
    // length.
    state.playhead.store (std::clamp (state.playhead.load(), 0, length));

    engine.mainPlayback.clearRunning();

    // A track without audio has nothing to resample.
    if (state.resamplePending && (length == 0 || ! engine.jobs().resamples().handleResample (track)))
        state.resamplePending = false;
}

// Edit previews -------------------------------------------------------------------------------------

void TriggerEngine::applyPrimaryEditPreview (int track, int savedChop, float& speed, float& pitch, float& tempo) const noexcept
{
    // The primary preview is the explore mode's, whose value the played note sets.
    applyOverride (engine.getProcessor().runtimeStatus.exploreOverride, track, savedChop, speed, pitch, tempo);
}

void TriggerEngine::applySecondaryEditPreview (int track, int savedChop, float& speed, float& pitch, float& tempo) const noexcept
{
    // The secondary preview is the live edit; applied after the primary one, it has the last word.
    applyOverride (engine.getProcessor().runtimeStatus.liveEditOverride, track, savedChop, speed, pitch, tempo);
}

float TriggerEngine::applySecondaryVolumePreview (int track, int savedChop, float volumeDb) const noexcept
{
    const auto& preview = engine.getProcessor().runtimeStatus.liveEditOverride;
    // Volume is handled apart from the other offsets because applyOverride ignores this kind. A
    // valid preview replaces the saved volume, limited to -24 to +12 dB.
    if (savedChop < 0 || ! preview.appliesTo (track, savedChop) || preview.kind.load() != ChopParameterOverride::volumeOffset)
        return volumeDb;

    const auto value = preview.value.load();
    return std::isfinite (value) ? std::clamp (value, -24.0f, 12.0f) : volumeDb;
}

// Publication ---------------------------------------------------------------------------------------

void TriggerEngine::publishPlayedChopPoint (int track, bool isSaved, int index) noexcept
{
    // Only a plain chop starts at a chop position; saved chops and the special indices have none
    // to report.
    if (isSaved || index < 0)
        return;

    const auto& state = engine.getTrackEngineState (track);
    const auto count = std::clamp (state.numChopPositions, 0, TrackEngineState::maxChopPositions);
    if (count == 0)
        return;

    // With a leading chop, index 1 belongs to position 0, and index 0 gives -1. The leading chop
    // starts at the beginning of the audio, not at a position, so nothing is published for it.
    const auto position = index - (hasLeadingChop (state.chopPositions[0]) ? 1 : 0);
    if (position < 0 || position >= count)
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    status.playedPointTrack.store (track);
    status.playedPointPercent.store ((float) state.chopPositions[(size_t) position]);
    // The serial rises after track and percentage are stored, so a reader that notices the change
    // finds the new values.
    status.playedPointSerial.fetch_add (1);
}

void TriggerEngine::publishVoiceStatus() noexcept
{
    const auto& slots = engine.voiceSlots;
    // With all slots free nothing is written, which leaves the now-playing values that startVoice
    // set for the main playback.
    if (std::all_of (slots.begin(), slots.end(), [] (const VoiceSlot& slot) { return slot.state.load() == VoiceSlot::free; }))
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    int newest = -1;
    for (int j = 0; j < RealtimeManager::numVoices; ++j)
    {
        const auto& slot = slots[(size_t) j];
        if (slot.state.load() == VoiceSlot::free)
        {
            // Track -1 marks a slot without a voice; its other fields keep their old values and
            // mean nothing.
            status.voiceTrack[(size_t) j].store (-1);
            continue;
        }

        const auto& voice = slot.voice;
        const auto length = engine.getTrackEngineState (voice.track).recordedBuffer.getNumSamples();
        const auto start = percentOf (voice.start, length);
        const auto end = percentOf (voice.end, length);
        status.voiceTrack[(size_t) j].store (voice.track);
        status.voiceSaved[(size_t) j].store (voice.isSaved ? 1 : 0);
        status.voiceSavedIndex[(size_t) j].store (voice.savedIndex);
        status.voiceChop[(size_t) j].store (voice.chopIndex);
        // Position -1 tells an empty buffer apart from a voice at the very beginning.
        status.voicePosition[(size_t) j].store (length > 0 ? percentOf (voice.position, length) : -1.0f);
        status.voiceStart[(size_t) j].store (voice.reversed ? end : start);
        status.voiceEnd[(size_t) j].store (voice.reversed ? start : end);

        // The highest stamp belongs to the voice started last.
        if (newest < 0 || slot.startStamp > slots[(size_t) newest].startStamp)
            newest = j;
    }

    // The now-playing values can show a single chop, so the newest voice stands for all of them.
    // The check at the top ensures that a slot was in use.
    const auto& voice = slots[(size_t) newest].voice;
    const auto length = engine.getTrackEngineState (voice.track).recordedBuffer.getNumSamples();
    const auto start = percentOf (voice.start, length);
    const auto end = percentOf (voice.end, length);
    status.nowPlayingChop.store (voice.chopIndex);
    status.nowPlaying.store (true);
    status.nowPlayingTrack.store (voice.track);
    status.nowPlayingSaved.store (voice.isSaved ? 1 : 0);
    status.nowPlayingSavedIndex.store (voice.savedIndex);
    status.nowPlayingStart.store (voice.reversed ? end : start);
    status.nowPlayingEnd.store (voice.reversed ? start : end);
}
