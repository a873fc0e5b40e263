/*
 * Decides what a key release does to the sound that key started. A start is registered in a note
 * slot together with the start stamp of its voice or of the main playback, and a later release
 * acts only while that stamp still matches, so a reused voice is not cut by an old key. Releases
 * then fade the sound, let its pass finish or do nothing, depending on flags stored at the start.
 * Release marks are a second path: they are set first and applied later in one go, turning
 * still-held sounds into gated ones and fading the others.
 */
#include "plugin/engine/voices/NoteReleases.h"

#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"

#include <algorithm>

namespace
{
constexpr int gateMode = 1;
constexpr int hybridMode = 2;

bool isSlotIndex (int slot) noexcept
{
    return slot >= 0 && slot < NoteSlot::numSlots;
}
} // namespace

// Registering ---------------------------------------------------------------------------------------

void NoteReleases::assignNoteSlot (int note, int voiceSlot, bool finishPass, int offset, bool ignoreRelease) noexcept
{
    // Accepts the frame and gap slots as well as the MIDI notes. The stamps are copied here, so
    // the voice or main playback must already carry the stamp of its new start; otherwise the slot
    // would not match it at release.
    if (! isSlotIndex (note))
        return;

    auto& slot = engine.noteSlots[(size_t) note];
    slot.active = true;
    slot.drivesVoice = voiceSlot >= 0 && voiceSlot < RealtimeManager::numVoices;
    slot.voiceIndex = slot.drivesVoice ? voiceSlot : -1;
    slot.voiceStamp = slot.drivesVoice ? engine.voiceSlots[(size_t) voiceSlot].startStamp : 0;
    slot.mainStamp = engine.mainPlayback.startStamp;
    slot.finishPassOnRelease = finishPass;
    slot.ignoreRelease = ignoreRelease;
    // Block and offset of the start let a release in the same block be placed before or after it.
    slot.blockStamp = engine.blockCounter;
    slot.startOffset = std::max (0, offset);
}

// Turns the trigger mode into release behaviour. Gate, forced hold, or hold in hybrid mode fades
// at key up; a saved loop in hybrid mode finishes its pass; any other hybrid start ignores the
// release. Remaining combinations leave the note's slot untouched.
void NoteReleases::registerStart (const StartRegistration& start) noexcept
{
    if (start.note >= 0 && start.note < NoteSlot::numNotes)
    {
        const auto mode = start.triggerMode;
        if (mode == gateMode || (start.hold && (mode == hybridMode || start.forcedHold)))
            assignNoteSlot (start.note, start.voiceSlot, false, start.sampleOffset, false);
        else if (mode == hybridMode && start.savedLoop)
            assignNoteSlot (start.note, start.voiceSlot, true, start.sampleOffset, false);
        // A note that already holds a chop keeps it: a one-shot chop on the same key does not
        // take the key over.
        else if (mode == hybridMode && isNoteSlotFree (start.note))
            assignNoteSlot (start.note, start.voiceSlot, false, start.sampleOffset, true);
    }

    // A frame gets its own slot in addition to the note's, so an explicit frame release can end it
    // even when no valid note drove it.
    if (start.index == frameIndexSpan)
    {
        assignNoteSlot (NoteSlot::frameSlot, start.voiceSlot, false, start.sampleOffset, false);
        engine.frameSlotStartedInGateMode = start.triggerMode == gateMode;
    }
    else if (start.index == gapIndexSpan && start.triggerMode == gateMode)
    {
        assignNoteSlot (NoteSlot::gapSlot, start.voiceSlot, false, start.sampleOffset, false);
    }
}

// A slot counts as free when its key is up, when its release would do nothing, or when the sound
// it started has ended or been replaced.
bool NoteReleases::isNoteSlotFree (int note) const noexcept
{
    if (! isSlotIndex (note))
        return true;

    const auto& slot = engine.noteSlots[(size_t) note];
    if (! slot.active || slot.ignoreRelease)
        return true;
    if (slot.drivesVoice)
        return drivenVoice (slot) < 0;
    return ! drivesCurrentMain (slot);
}

int NoteReleases::drivenVoice (const NoteSlot& slot) const noexcept
{
    if (! slot.drivesVoice || slot.voiceIndex < 0 || slot.voiceIndex >= RealtimeManager::numVoices)
        return -1;

    const auto& voiceSlot = engine.voiceSlots[(size_t) slot.voiceIndex];
    // Only a free slot or a changed stamp breaks the link. A voice that is already fading is still
    // returned, so callers that must not release twice check for the playing state themselves.
    if (voiceSlot.state.load() == VoiceSlot::free || voiceSlot.startStamp != slot.voiceStamp)
        return -1;
    return slot.voiceIndex;
}

// The stamp alone is not enough: it stays equal after the playback ends until another start
// changes it, hence the check that the slice is still active.
bool NoteReleases::drivesCurrentMain (const NoteSlot& slot) const noexcept
{
    return ! slot.drivesVoice && slot.mainStamp == engine.mainPlayback.startStamp
        && engine.activeTrackEngineState().slice.monoSliceActive;
}

// Releases ------------------------------------------------------------------------------------------

void NoteReleases::applyPendingReleases() noexcept
{
    auto& inputs = engine.triggerInputs;

    if (inputs.allNotesOff)
    {
        inputs.allNotesOff = false;
        // Covers the MIDI notes only; the frame and gap slots wait for their own requests.
        for (int note = 0; note < NoteSlot::numNotes; ++note)
            if (engine.noteSlots[(size_t) note].active)
                releaseNoteSlot (note, 0);
    }

    for (int i = 0; i < inputs.numPendingNoteOffs(); ++i)
    {
        const auto noteOff = inputs.pendingNoteOff (i);
        if (noteOff.note < 0 || noteOff.note >= NoteSlot::numNotes)
            continue;

        // For a note started at offset 64 of this block, a note-off at 20 is skipped and one at
        // 100 releases it. In a later block both would release it.
        const auto& slot = engine.noteSlots[(size_t) noteOff.note];
        if (! slot.active)
            continue;
        // A note-off before the note-on of the same block ended the previous note on that key,
        // and so did one at the same offset that came first in the block.
        if (slot.blockStamp == engine.blockCounter
            && (noteOff.sampleOffset < slot.startOffset
                || (noteOff.sampleOffset == slot.startOffset && noteOff.precedesNoteOn)))
            continue;
        releaseNoteSlot (noteOff.note, noteOff.sampleOffset);
    }

    // Copied first because clearing the inputs also resets these flags.
    const auto frameRelease = inputs.frameReleaseRequested;
    const auto frameStopNow = inputs.frameReleaseStopNow;
    const auto gapRelease = inputs.gapReleaseRequested;
    inputs.clearReleases();

    if (frameRelease)
        releaseFrameSlot (frameStopNow);
    if (gapRelease && engine.noteSlots[(size_t) NoteSlot::gapSlot].active)
        releaseNoteSlot (NoteSlot::gapSlot, 0);
}

void NoteReleases::releaseNoteSlot (int slotIndex, int sampleOffset) noexcept
{
    if (! isSlotIndex (slotIndex))
        return;

    auto& slot = engine.noteSlots[(size_t) slotIndex];
    // The key is up whatever it drove, so later marks no longer count it as held.
    slot.active = false;
    if (slot.ignoreRelease)
        return;

    // Neither lookup reads the active flag, so both still work after it was cleared. At most one
    // matches, since they require opposite values of drivesVoice.
    const auto voice = drivenVoice (slot);
    const auto main = drivesCurrentMain (slot);

    if (slot.finishPassOnRelease)
    {
        // Dropping the loop replaces the fade: the current pass runs on to its end and is not
        // repeated.
        if (voice >= 0)
            engine.voiceSlots[(size_t) voice].voice.loop = false;
        else if (main)
            engine.activeTrackEngineState().slice.loop = false;
        return;
    }

    if (voice >= 0)
    {
        auto& voiceSlot = engine.voiceSlots[(size_t) voice];
        if (voiceSlot.state.load() != VoiceSlot::playing)
            return;
        // A voice that starts in this block has not sounded yet: its fade counts from its own
        // first sample.
        const auto startOffset = slot.blockStamp == engine.blockCounter ? voiceSlot.voice.startOffset : 0;
        // With a voice starting at 100 and a note-off at 160 in the same block, the fade begins 60
        // samples into the voice. For a voice from an earlier block it begins at 160.
        engine.releaseVoice (voice, std::max (0, sampleOffset - startOffset));
    }
    // A fade already running is not restarted from full level, as a releasing voice is not.
    else if (main && ! engine.mainPlayback.releaseArmed)
    {
        // The main playback's start offset matters only until it runs; after that the release
        // offset counts from the block start.
        const auto startOffset = engine.mainPlayback.running.load() ? 0 : engine.mainPlayback.startOffset;
        engine.mainRenderer().releaseMainPlayback (std::max (0, sampleOffset - startOffset));
    }
}

// Ends the frame at once when asked to stop now, when it was started to gate or when it has
// already wrapped; otherwise only its loop is dropped. The request carries no sample position, so
// the fade starts at offset 0.
void NoteReleases::releaseFrameSlot (bool stopNow) noexcept
{
    auto& slot = engine.noteSlots[(size_t) NoteSlot::frameSlot];
    if (! slot.active)
        return;

    slot.active = false;
    if (slot.ignoreRelease)
        return;

    const auto voice = drivenVoice (slot);
    const auto main = drivesCurrentMain (slot);
    if (voice < 0 && ! main)
        return;

    auto& slice = engine.activeTrackEngineState().slice;
    const auto wrapped = voice >= 0 ? engine.voiceSlots[(size_t) voice].voice.wrapped : slice.wrapped;

    // Before its first wrap a frame plays out to its end once, unless it was started to gate.
    if (! stopNow && ! engine.frameSlotStartedInGateMode && ! wrapped)
    {
        if (voice >= 0)
            engine.voiceSlots[(size_t) voice].voice.loop = false;
        else
            slice.loop = false;
        return;
    }

    if (voice >= 0)
        engine.releaseVoice (voice, 0);
    else if (! engine.mainPlayback.releaseArmed)
        engine.mainRenderer().releaseMainPlayback (0);
}

// Marks ---------------------------------------------------------------------------------------------

void NoteReleases::markVoicesForRelease (int track, bool savedOnly) noexcept
{
    // A negative track selects every track. Voices that are already gated are left out because
    // their key release ends them anyway, and fading ones because they are ending.
    for (auto& voiceSlot : engine.voiceSlots)
    {
        auto& voice = voiceSlot.voice;
        if (voiceSlot.state.load() != VoiceSlot::playing || voice.gated || (track >= 0 && voice.track != track)
            || (savedOnly && ! voice.isSaved))
            continue;
        voice.marked = true;
    }

    const auto activeTrack = engine.activeTrack.load();
    // Only the active track's slice is considered, as the main playback belongs to that track;
    // savedOnly also requires it to be playing a saved chop.
    auto& slice = engine.activeTrackEngineState().slice;
    if (slice.monoSliceActive && ! slice.gated && (track < 0 || track == activeTrack)
        && ! (savedOnly && slice.currentSavedChop < 0))
        slice.marked = true;

    engine.releaseMarksPending = true;
}

void NoteReleases::markVoiceForRelease (int voiceSlot) noexcept
{
    if (voiceSlot < 0 || voiceSlot >= RealtimeManager::numVoices)
        return;
    engine.voiceSlots[(size_t) voiceSlot].voice.marked = true;
    engine.releaseMarksPending = true;
}

// Sets the mark without checking anything; whether the slice is active or already gated is tested
// when the marks are applied.
void NoteReleases::markMainPlaybackForRelease() noexcept
{
    engine.activeTrackEngineState().slice.marked = true;
    engine.releaseMarksPending = true;
}

// Finds the held keys behind a voice, or behind the main playback when voiceSlot is negative, and
// rewrites their slots so that the coming release really stops the sound. Returns false when no
// active slot drives it, which tells the caller to release it now.
bool NoteReleases::gateDrivingSlots (int voiceSlot) noexcept
{
    auto driven = false;
    for (int index = 0; index < NoteSlot::numSlots; ++index)
    {
        auto& slot = engine.noteSlots[(size_t) index];
        if (! slot.active)
            continue;
        const auto drives = voiceSlot >= 0 ? drivenVoice (slot) == voiceSlot : drivesCurrentMain (slot);
        if (! drives)
            continue;

        driven = true;
        if (index == NoteSlot::frameSlot)
        {
            // The frame slot is switched through this flag, because releaseFrameSlot consults it
            // and not finishPassOnRelease.
            engine.frameSlotStartedInGateMode = true;
        }
        else if (index < NoteSlot::numNotes)
        {
            // A one-shot or finish-the-pass key becomes a plain gate: its release now reaches the
            // fade.
            slot.finishPassOnRelease = false;
            slot.ignoreRelease = false;
        }
    }
    return driven;
}

void NoteReleases::applyReleaseMarks() noexcept
{
    if (! engine.releaseMarksPending)
        return;
    engine.releaseMarksPending = false;

    for (int index = 0; index < RealtimeManager::numVoices; ++index)
    {
        auto& voiceSlot = engine.voiceSlots[(size_t) index];
        auto& voice = voiceSlot.voice;
        if (! voice.marked)
            continue;
        // Cleared before the state check, so a mark on a voice that has since ended cannot hit a
        // later start in the same slot.
        voice.marked = false;
        if (voiceSlot.state.load() != VoiceSlot::playing || voice.gated)
            continue;

        // A chop whose key is already up stops now; one still held stops at its release.
        if (gateDrivingSlots (index))
            voice.gated = true;
        else
            engine.releaseVoice (index, 0);
    }

    auto& slice = engine.activeTrackEngineState().slice;
    if ((slice.marked || slice.markedForHoldCheck) && slice.monoSliceActive && ! slice.gated)
    {
        if (gateDrivingSlots (-1))
            slice.gated = true;
        else if (! engine.mainPlayback.releaseArmed)
            engine.mainRenderer().releaseMainPlayback (0);
    }

    // Clears the marks of all tracks, though only the active one was acted on, so that none takes
    // effect after a track switch.
    for (auto& state : engine.tracks)
    {
        state.slice.marked = false;
        state.slice.markedForHoldCheck = false;
    }
}

// Resets --------------------------------------------------------------------------------------------

void NoteReleases::resetAllVoicesAndStretchers() noexcept
{
    for (auto& voiceSlot : engine.voiceSlots)
    {
        // Stretchers of free voices are skipped. Once a slot is free, drivenVoice no longer
        // resolves to it, so a key still held cannot release it.
        if (voiceSlot.state.load() != VoiceSlot::free && voiceSlot.voice.stretcher != nullptr)
            voiceSlot.voice.stretcher->reset();
        voiceSlot.state.store (VoiceSlot::free);
    }
    engine.clearAllVoices();
}

// Ends each crossfade that still reads from the given buffer by clearing its source and lengths.
// The pointer is only compared, never read through.
void NoteReleases::detachVoicesFromSource (const void* sourceBuffer) noexcept
{
    // Null marks a voice without a previous source, so a null argument would match all of those.
    if (sourceBuffer == nullptr)
        return;

    for (auto& voiceSlot : engine.voiceSlots)
    {
        auto& voice = voiceSlot.voice;
        if (voice.previousSource != sourceBuffer)
            continue;
        voice.previousSource = nullptr;
        voice.crossfadeLength = 0;
        voice.crossfadeDone = 0;
    }

    // The main playback's source-switch crossfade reads the same buffers.
    for (auto& state : engine.tracks)
        if (state.slice.previousSource == sourceBuffer)
            state.slice.clearSourceSwitch();
}
