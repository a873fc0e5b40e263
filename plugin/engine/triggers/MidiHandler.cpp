/*
 * Sorts the raw MIDI events of a block, or of a piece of it, into note, controller and pitch bend
 * handling. A note-on first goes to the explore mode, then to the chop that the current page maps
 * it to, and ends as a request in the engine's trigger inputs: one slot for the main playback, a
 * list for polyphonic tracks. Controllers and pitch bend answer a pending learn request and then
 * set the speed, pitch or tempo of the active track. No sound starts here; the engine takes up the
 * requests later.
 */
#include "plugin/engine/triggers/MidiHandler.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/triggers/TriggerCode.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
// Mapped notes start here, and the explore mode uses the same note as its zero offset.
constexpr int firstMappedNote = 60;
constexpr int notesPerBank = 64;
// The top four notes of a track page stay free of chops.
constexpr int firstNoteWithoutChop = 124;
constexpr int exploreNoteSpan = 24;
constexpr float tempoRange = 120.0f;
constexpr float semitoneRange = 24.0f;
constexpr int pitchBendCentre = 8192;

bool isDataByte (int byte) noexcept
{
    return byte >= 0 && byte < 0x80;
}

// A leading chop lies before the first position and adds one: three positions give four chops with
// it, three without.
int chopCountOf (const TrackEngineState& state) noexcept
{
    const auto positions = std::clamp (state.numChopPositions, 0, TrackEngineState::maxChopPositions);
    if (positions == 0)
        return 0;
    return positions + (hasLeadingChop (state.chopPositions[0]) ? 1 : 0);
}

float bindingRange (int binding) noexcept
{
    return binding == MidiMapping::targetTempo ? tempoRange : semitoneRange;
}
} // namespace

MidiHandler::MidiHandler (PluginProcessor& p, RealtimeManager& e) noexcept : processor (p), engine (e) {}

void MidiHandler::process (const juce::MidiBuffer& midi) noexcept
{
    // The whole block counts as one piece that is also the last, so offsets equal the sample
    // positions.
    process (midi, 0, std::numeric_limits<int>::max(), true);
}

void MidiHandler::process (const juce::MidiBuffer& midi, int from, int end, bool lastPiece) noexcept
{
    // A binding learned during this call acts once the interface has published it.
    const auto mapping = processor.acquireMidiMapping();

    for (const auto event : midi)
    {
        if (event.numBytes < 1 || event.data == nullptr)
            continue;
        // Negative positions count as sample 0, here as in nextMainStartPiece, so both place an
        // event in the same piece.
        const auto position = std::max (0, event.samplePosition);
        if (position < from || (position >= end && ! lastPiece))
            continue;

        const int status = event.data[0];
        const int kind = status & 0xF0;
        const bool channelMessage = kind == 0x80 || kind == 0x90 || kind == 0xB0 || kind == 0xE0;
        // Running status, truncated and over-long messages are not ours to guess at.
        if (! channelMessage || event.numBytes != 3)
            continue;

        const int data1 = event.data[1];
        const int data2 = event.data[2];
        // Offsets count from the start of the piece: an event at sample 300 in a piece from 256
        // gets offset 44.
        const int offset = position - from;
        const int channel = (status & 0x0F) + 1;

        switch (kind)
        {
            case 0x90:
                // In MIDI a note-on with velocity 0 is a note-off.
                if (data2 > 0)
                    handleNoteOn (data1, data2, offset);
                else
                    handleNoteOff (data1, offset);
                break;
            case 0x80:
                handleNoteOff (data1, offset);
                break;
            case 0xB0:
                if (isDataByte (data1))
                    handleController (channel, data1, data2, mapping);
                break;
            case 0xE0:
                // The low seven bits come first: bytes 0 and 64 give 64 * 128 + 0 = 8192, the
                // centre.
                if (isDataByte (data1) && isDataByte (data2))
                    handlePitchBend (channel, data2 * 128 + data1, mapping);
                break;
            default:
                break;
        }
    }
}

// Notes -------------------------------------------------------------------------------------------

void MidiHandler::handleNoteOn (int note, int velocity, int offset) noexcept
{
    if (! isDataByte (note))
        return;

    // The held flag and the note-off marking come before any mapping, so they also cover notes
    // that play nothing.
    processor.runtimeStatus.heldNotes[(size_t) note].exchange (true);
    engine.triggerInputs.markNoteOffsBeforeNoteOn (note, offset);
    const auto velocityGain = (float) std::min (velocity, 127) / 127.0f;

    // The explore mode has the first claim. A note it takes, even one outside its range, must not
    // also play a mapped chop.
    if (handleExploreNote (note, velocityGain, offset))
        return;
    if (note < firstMappedNote)
        return;

    const auto target = noteTarget (note);
    if (target.track >= 0)
        routeTrigger (target.track, target.saved, target.index, note, velocityGain, offset);
}

int MidiHandler::nextMainStartPiece (const juce::MidiBuffer& midi, int from, int end) const noexcept
{
    // The block's main start is taken before its other starts, so none may come earlier in it.
    auto firstStart = -1;
    // Walks the note-ons that start something and remembers the first. A main start at a later
    // sample ends the piece: with a polyphonic note at 10 and a monophonic one at 50 the result is
    // 50. At the same sample no cut is needed.
    for (const auto event : midi)
    {
        const auto position = std::max (0, event.samplePosition);
        if (position < from || event.numBytes != 3 || event.data == nullptr || (event.data[0] & 0xF0) != 0x90
            || event.data[2] == 0 || ! isDataByte (event.data[1]))
            continue;
        // The buffer is ordered by time, so no later event can lie before end.
        if (position >= end)
            break;
        const auto note = event.data[1];
        if (! isExploreNote (note) && noteTarget (note).track < 0)
            continue;
        if (firstStart >= 0 && position > firstStart && startsMainPlayback (note))
            return position;
        if (firstStart < 0)
            firstStart = position;
    }
    return end;
}

bool MidiHandler::startsMainPlayback (int note) const noexcept
{
    if (! isDataByte (note))
        return false;
    if (isExploreNote (note))
        return true;
    const auto target = noteTarget (note);
    return target.track >= 0 && ! engine.isTrackPolyphonic (target.track);
}

void MidiHandler::handleNoteOff (int note, int offset) noexcept
{
    if (! isDataByte (note))
        return;

    // The release is queued for each valid note, whether or not a chop was started by it.
    processor.runtimeStatus.heldNotes[(size_t) note].exchange (false);
    engine.triggerInputs.appendNoteOff ({ note, offset });
}

bool MidiHandler::isExploreNote (int note) const noexcept
{
    const auto& explore = processor.runtimeStatus.exploreOverride;
    if (! explore.active.load() || engine.getActivePage() != explore.track.load() + 1)
        return false;
    // The tempo offset accepts the whole keyboard; the other kinds accept 24 semitones either side
    // of note 60, which is notes 36 to 84.
    return explore.kind.load() == ChopParameterOverride::tempoOffset || std::abs (note - firstMappedNote) <= exploreNoteSpan;
}

bool MidiHandler::handleExploreNote (int note, float velocityGain, int offset) noexcept
{
    auto& status = processor.runtimeStatus;
    auto& explore = status.exploreOverride;
    if (! explore.active.load())
        return false;

    const auto track = explore.track.load();
    if (engine.getActivePage() != track + 1)
        return false;

    const auto kind = explore.kind.load();
    const auto fromCentre = note - firstMappedNote;
    // The note is out of range but the explore mode still owns this page, so it is swallowed.
    if (! isExploreNote (note))
        return true;

    float value = 0.0f;
    // The distance from note 60 is the offset itself: note 67 gives +7 semitones, or +7 for the
    // tempo.
    if (kind == ChopParameterOverride::speedOffset || kind == ChopParameterOverride::pitchOffset)
        value = (float) std::clamp (fromCentre, -exploreNoteSpan, exploreNoteSpan);
    else if (kind == ChopParameterOverride::tempoOffset)
        value = std::clamp ((float) fromCentre, -tempoRange, tempoRange);

    // The value is stored before the trigger is requested, because the start reads it back through
    // the edit preview.
    explore.value.exchange (value);
    status.exploreCandidateSeq.fetch_add (1);

    const auto gain = engine.isTrackVelocityToVolume (track) ? velocityGain : 1.0f;
    engine.triggerInputs.monoTrigger = { makeTriggerCode (track, true, explore.savedChop.load(), 0), note, gain, offset };
    return true;
}

MidiHandler::NoteTarget MidiHandler::noteTarget (int note) const noexcept
{
    if (note < firstMappedNote)
        return {};
    const auto page = engine.getActivePage();
    if (page >= 1)
    {
        const auto track = std::clamp (page - 1, 0, RealtimeManager::numTracks - 1);
        const auto& state = engine.getTrackEngineState (track);
        const auto savedCount = std::clamp (state.numSavedChops, 0, TrackEngineState::maxSavedChops);

        // Saved chops come first, then the plain chops. With three saved chops, notes 60 to 62
        // play those and note 63 plays chop 0. The upper note limit applies to plain chops only.
        auto n = note - firstMappedNote;
        if (n < savedCount)
            return { track, true, n };
        n -= savedCount;
        if (n < chopCountOf (state) && note < firstNoteWithoutChop)
            return { track, false, n };
        return {};
    }

    // The performance page lines up the saved chops of all tracks, 64 to a bank. If the first two
    // tracks hold 10 and 5, note 72 in bank 0 gives n = 12, which skips the first 10 and lands on
    // index 2 of track 1.
    auto n = note + engine.getPerformanceBank() * notesPerBank - firstMappedNote;
    if (n < 0)
        return {};
    for (int track = 0; track < RealtimeManager::numTracks; ++track)
    {
        const auto savedCount = std::clamp (engine.getTrackEngineState (track).numSavedChops, 0, TrackEngineState::maxSavedChops);
        if (n < savedCount)
            return { track, true, n };
        n -= savedCount;
    }
    return {};
}

void MidiHandler::routeTrigger (int track, bool saved, int index, int note, float velocityGain, int offset) noexcept
{
    // Velocity reaches the gain only on tracks that ask for it. The main playback has a single
    // slot, so a later monophonic note in the same piece replaces an earlier one.
    const PendingTrigger trigger { makeTriggerCode (track, saved, index, 0), note,
                                   engine.isTrackVelocityToVolume (track) ? velocityGain : 1.0f, offset };

    // Performance polyphony counts in isTrackPolyphonic too.
    if (engine.isTrackPolyphonic (track))
        engine.triggerInputs.appendTrigger (trigger);
    else
        engine.triggerInputs.monoTrigger = trigger;
}

// Controllers and pitch bend ----------------------------------------------------------------------

void MidiHandler::handleController (int channel, int controller, int value, const MidiMapping& mapping) noexcept
{
    constexpr int allSoundOff = 120;
    constexpr int allNotesOff = 123;

    // Both messages also clear the held notes, since individual note-offs may not follow. They
    // then go on to learning and mapping like other controllers.
    if (controller == allSoundOff || controller == allNotesOff)
    {
        engine.triggerInputs.allNotesOff = true;
        for (auto& held : processor.runtimeStatus.heldNotes)
            held.exchange (false);
    }

    learn (MidiBinding::sourceController, controller, channel);

    const auto x = (float) std::clamp (value, 0, 127) / 127.0f;
    for (int b = 0; b < MidiMapping::numTargets; ++b)
    {
        const auto& binding = mapping.bindings[(size_t) b];
        // Bindings match on the controller number alone. The value spreads over the full range:
        // for speed, 0 gives -24 and 127 gives +24.
        if (binding.source == MidiBinding::sourceController && binding.cc == controller)
            applyMappedValue (b, x * 2.0f * bindingRange (b) - bindingRange (b));
    }
}

void MidiHandler::handlePitchBend (int channel, int bend, const MidiMapping& mapping) noexcept
{
    // Pitch bend has no controller number, so -1 is recorded.
    learn (MidiBinding::sourcePitchBend, -1, channel);

    for (int b = 0; b < MidiMapping::numTargets; ++b)
    {
        if (mapping.bindings[(size_t) b].source != MidiBinding::sourcePitchBend)
            continue;

        const auto range = bindingRange (b);
        // There are 8191 steps above the centre and 8192 below, so each half has its own divisor
        // and both ends reach the full range exactly.
        const auto value = bend >= pitchBendCentre
                             ? (float) (bend - pitchBendCentre) / 8191.0f * range
                             : -(float) (pitchBendCentre - bend) / 8192.0f * range;
        applyMappedValue (b, value);
    }
}

void MidiHandler::learn (std::int32_t source, std::int32_t controller, std::int32_t channel) noexcept
{
    auto& status = processor.runtimeStatus;
    auto target = status.midiLearnRequestedTarget.load();
    if (target < 0 || target >= MidiMapping::numTargets)
        return;

    status.midiLearnSource.exchange (source);
    status.midiLearnController.exchange (controller);
    status.midiLearnChannel.exchange (channel);
    // The target is stored after the source, controller and channel, so whoever sees it finds the
    // details in place.
    status.midiLearnLearnedTarget.exchange (target);
    // Closes only the request that was learned: one the interface raised or cancelled meanwhile
    // stays as it is.
    status.midiLearnRequestedTarget.compare_exchange_strong (target, -1);
}

void MidiHandler::applyMappedValue (int binding, float value) noexcept
{
    // The flag stays set until takeModelChanged collects it.
    modelChanged = true;
    switch (binding)
    {
        case MidiMapping::targetSpeed: processor.activeTrackSpeed().store (value); break;
        case MidiMapping::targetPitch: processor.activeTrackPitch().store (value); break;
        case MidiMapping::targetTempo: processor.activeTrackTempoOffset().store (value); break;
        default: break;
    }
}
