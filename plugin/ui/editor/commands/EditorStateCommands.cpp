/*
 * Turns editor gestures into undoable edits: each setter builds or copies a model record, limits
 * its values and hands the whole record to an UndoableStateCommand action. Speed and tempo edits
 * may trigger a second, rounding edit, and a flag on EditorCommands keeps that from repeating
 * itself. Stem clicks are worked out as bit masks and end in setStemMode, which moves the chop
 * points along with the selection. Saving a preset is different: it changes the preset record
 * directly, captures and prunes the state, and clears the undo history only on success.
 */
#include "plugin/ui/editor/commands/EditorStateCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/triggers/ChopRanking.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

#include <cmath>

namespace
{
// Stems 1 to 4 map to the bits 1, 2, 4 and 8. Numbers outside that range are limited first, so 0
// gives 1 and 7 gives 8.
int stemBit (int stem) noexcept { return 1 << (juce::jlimit (1, 4, stem) - 1); }

// In these states askForStems records the selection without sending another separation request.
bool stemsRunningOrReady (int state) noexcept { return state == 1 || state == 2 || state == 5; }
} // namespace

// Presets -----------------------------------------------------------------------------------------

juce::Result EditorStateCommands::savePreset (const juce::String& name)
{
    const auto clean = sanitisePresetName (name);
    if (clean.isEmpty())
        return juce::Result::fail ("Preset names cannot be empty");

    auto& processor = commands.getProcessor();
    const auto unique = presetManager.makeUniqueName (clean);

    // Copied field by field so that both failure paths below can put the record back.
    Model::Preset previous;
    previous.isPresetDirty = processor.preset.isPresetDirty.load();
    previous.presetName.set (processor.preset.presetName.get());
    Model::Preset saved;
    saved.isPresetDirty = false;
    saved.presetName.set (unique);
    // The new name has to be in the model before the state tree is created, because the preset is
    // cut from that tree.
    processor.setPreset (saved);

    auto state = processor.createStateTree();
    auto internal = state.getChildWithName ("InternalState");
    if (! state.isValid() || ! internal.isValid())
    {
        processor.setPreset (previous);
        return juce::Result::fail ("Could not capture the preset state");
    }

    // A preset holds one track's sound, not a particular track slot. The current track's trees are
    // therefore copied up into InternalState before the loop below removes the per-track children;
    // the other way round there would be nothing left to copy. Copies are needed because a
    // ValueTree node can have only one parent.
    const auto trackTree = internal.getChildWithName (PluginProcessor::trackStateChildName (commands.currentTrack()));
    for (auto* child : { "SpeedTree", "PitchTree", "TempoTree", "ReverbTree", "ReverseTree", "ChopModeTree" })
        if (const auto tree = trackTree.getChildWithName (child); tree.isValid())
            internal.appendChild (tree.createCopy(), nullptr);

    // Removing a child that does not exist does nothing, so missing trees need no check here or
    // below.
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
        internal.removeChild (internal.getChildWithName (PluginProcessor::trackStateChildName (t)), nullptr);
    for (auto* child : { "PlaybackModeTree", "MidiMappingTree", "ActivePageTree", "ReelTitleTree", "StemCacheTree", "SessionTree" })
        internal.removeChild (internal.getChildWithName (child), nullptr);
    stripGlobalTreesFromPreset (state);

    const auto written = presetManager.savePreset (unique, state, PresetManager::userPresetKind);
    if (written.failed())
    {
        // The session keeps its own preset name and its history: nothing was saved.
        processor.setPreset (previous);
        commands.setInfoText ("Could not save the preset: " + written.getErrorMessage());
        return written;
    }

    // Reached only once the preset is written. The history is cleared here, so edits made before a
    // successful save can no longer be undone.
    commands.notifyHostStateChanged();
    commands.resetUndoHistory();
    return juce::Result::ok();
}

// Track values ------------------------------------------------------------------------------------

bool EditorStateCommands::performValue (UndoableStateCommand::Action action, const juce::String& name, bool newTransaction)
{
    return newTransaction ? commands.performUndoable (std::move (action), name)
                          : commands.performUndoableInCurrentTransaction (std::move (action));
}

// Rounding is itself a tempo edit and comes back here through setTempoAdjustment. The flag stops
// that second pass.
void EditorStateCommands::roundTempoAfterEdit()
{
    if (! commands.autoRoundInProgress && commands.getProcessor().trackAutoRoundTempo (commands.currentTrack()).load())
        applyAutoRoundTempo();
}

void EditorStateCommands::setSpeed (float semitones, bool newTransaction)
{
    auto& processor = commands.getProcessor();
    Model::Speed record;
    // The limits are two octaves each way; with twelve semitones to a doubling that is a quarter
    // to four times the speed.
    record.speedSemitone = juce::jlimit (-24.0f, 24.0f, semitones);
    performValue (UndoableStateCommand::makeSpeedAction (processor.commandTarget(), commands.currentTrack(), record), "Speed Change",
                  newTransaction);
    roundTempoAfterEdit();
}

// Does not call roundTempoAfterEdit, unlike the speed and tempo setters.
void EditorStateCommands::setPitch (float semitones, bool newTransaction)
{
    auto& processor = commands.getProcessor();
    Model::Pitch record;
    record.pitchSemitone = juce::jlimit (-24.0f, 24.0f, semitones);
    performValue (UndoableStateCommand::makePitchAction (processor.commandTarget(), commands.currentTrack(), record), "Pitch Change",
                  newTransaction);
}

void EditorStateCommands::setTempoAdjustment (float bpm, bool newTransaction)
{
    auto& processor = commands.getProcessor();
    Model::Tempo record;
    record.bpmPlusMinus = juce::jlimit (Model::Tempo::minBpmPlusMinus, Model::Tempo::maxBpmPlusMinus, bpm);
    performValue (UndoableStateCommand::makeTempoAction (processor.commandTarget(), commands.currentTrack(), record), "Tempo Change",
                  newTransaction);
    roundTempoAfterEdit();
}

// Moves the tempo offset by the distance to the nearest whole tempo. With an effective tempo of
// 127.6 and an offset of +2.0, the offset becomes +2.4 and the tempo 128. The new offset is still
// limited by setTempoAdjustment, so near the end of its range the tempo may stay fractional.
void EditorStateCommands::applyAutoRoundTempo()
{
    const auto track = commands.currentTrack();
    const auto effective = commands.queries().getEffectiveTempo (track);
    const auto nearest = std::round (effective);
    // A tempo this close to a whole number is left alone, so rounding adds no needless edit.
    if (std::abs (effective - nearest) < 0.005f)
        return;

    commands.autoRoundInProgress = true;
    // Passing false puts the rounding into the same undo step as the edit that caused it, so one
    // undo takes back both.
    setTempoAdjustment (commands.getProcessor().trackTempoOffset (track).load() + (nearest - effective), false);
    commands.autoRoundInProgress = false;
}

void EditorStateCommands::setStopKey (int key)
{
    auto& processor = commands.getProcessor();
    // Limited before the comparison, so a value such as 5 counts as 1 and adds no step when 1 is
    // already set.
    key = juce::jlimit (0, 1, key);
    if (key == processor.stopKey.key.load())
        return;
    Model::StopKey record;
    record.key = key;
    commands.performUndoable (UndoableStateCommand::makeStopKeyAction (processor.commandTarget(), record), "Stopping Key");
}

void EditorStateCommands::setClickBpm (float bpm)
{
    auto& processor = commands.getProcessor();
    // Starts from a copy of the current record, so the metronome's other fields pass through
    // unchanged.
    Model::ClickTrack record = processor.clickTrack;
    record.bpm = juce::jlimit (20.0f, 300.0f, bpm);
    commands.performUndoable (UndoableStateCommand::makeClickTrackAction (processor.commandTarget(), record), "Click BPM Change");
}

// Drum machine ------------------------------------------------------------------------------------

void EditorStateCommands::toggleDrumStep (int row, int step)
{
    auto& processor = commands.getProcessor();
    auto drums = processor.copyDrumMachine();
    // The step must also lie within the current length, so step 20 is refused while the pattern
    // has 16 steps.
    if (row < 0 || row >= numDrumRows || step < 0 || step >= numDrumSteps || step >= drums.stepCount || drums.entries.empty())
        return;

    const auto count = static_cast<int> (drums.entries.size());
    const auto active = juce::jlimit (0, count - 1, static_cast<int> (drums.activeIndex));
    auto& selected = drums.entries[static_cast<size_t> (active)];

    if (selected.kind == DrumPresetEntry::kindUser)
    {
        auto& cell = selected.steps[static_cast<size_t> (row)][static_cast<size_t> (step)];
        cell = ! cell;
        drums.activeIndex = active;
    }
    else
    {
        // Genre 0 cannot be edited, and a full list has no room for a copy, so both leave the
        // model and the history alone.
        if ((selected.kind == DrumPresetEntry::kindGenre && selected.genreIndex == 0) || count >= Model::DrumMachine::maxEntries)
            return;

        DrumPresetEntry copy;
        copy.kind = DrumPresetEntry::kindUser;
        if (selected.kind == DrumPresetEntry::kindCustom)
        {
            // The index -1 marks copies of the blank pattern, which lets the insertion loop below
            // group them.
            copy.genreIndex = -1;
            copy.name = makeUniqueCustomDrumPatternName (drums.entries);
        }
        else
        {
            copy.genreIndex = selected.genreIndex;
            copy.steps = drumPatternForEntry (selected);
            // At 16 steps the second half is out of sight, so it is cleared in the copy. Otherwise
            // hidden hits would appear on expanding, and toggleDrumPatternLength would not find
            // the second bar empty and repeat the first.
            if (drums.stepCount == 16)
                for (auto& cells : copy.steps)
                    std::fill (cells.begin() + 16, cells.end(), false);
            copy.name = makeUniqueDrumPatternName (drums.entries, selected.genreIndex);
        }
        auto& cell = copy.steps[static_cast<size_t> (row)][static_cast<size_t> (step)];
        cell = ! cell;

        // After the selected entry and the copies of the same origin that follow it.
        auto insertAt = active + 1;
        // For the list genre A, copy of A, copy of A, genre B with A selected, the index runs from
        // 1 to 3 and the new copy goes in just before B.
        while (insertAt < count && drums.entries[static_cast<size_t> (insertAt)].kind == DrumPresetEntry::kindUser
               && drums.entries[static_cast<size_t> (insertAt)].genreIndex == copy.genreIndex)
            ++insertAt;
        drums.entries.insert (drums.entries.begin() + insertAt, copy);
        drums.activeIndex = insertAt;
    }

    // Comes after the entries and the index are final, since the active pattern depends on both.
    drums.refreshActivePattern();
    commands.performUndoable (UndoableStateCommand::makeDrumMachineAction (processor.commandTarget(), drums), "Toggle Drum Step");
}

// Collapsing changes only the length, so steps 17 to 32 stay stored and return on expanding.
// Expanding repeats the first bar into the second, but only in a user pattern.
void EditorStateCommands::toggleDrumPatternLength()
{
    auto& processor = commands.getProcessor();
    auto drums = processor.copyDrumMachine();
    const auto collapse = drums.stepCount > 16;
    drums.stepCount = collapse ? 16 : 32;

    if (! collapse && ! drums.entries.empty())
    {
        const auto active = juce::jlimit (0, static_cast<int> (drums.entries.size()) - 1, static_cast<int> (drums.activeIndex));
        auto& entry = drums.entries[static_cast<size_t> (active)];
        // The test covers all rows together: one hit in any row's second bar keeps the whole bar
        // as it is. If it is empty, a hit at index 3 is repeated at index 19.
        const auto secondBarEmpty = std::all_of (entry.steps.begin(), entry.steps.end(), [] (const auto& cells)
                                                 { return std::none_of (cells.begin() + 16, cells.end(), [] (bool on) { return on; }); });
        if (entry.kind == DrumPresetEntry::kindUser && secondBarEmpty)
            for (auto& cells : entry.steps)
                std::copy (cells.begin(), cells.begin() + 16, cells.begin() + 16);
    }

    drums.refreshActivePattern();
    commands.performUndoable (UndoableStateCommand::makeDrumStepCountAction (processor.commandTarget(), drums),
                              collapse ? "Collapse Drum Pattern" : "Expand Drum Pattern");
}

bool EditorStateCommands::isDrumSyncToDaw() const
{
    return commands.getProcessor().copyDrumMachine().syncToDaw;
}

// Stems -------------------------------------------------------------------------------------------

Model::ChopPoints EditorStateCommands::chopPointsForStemMode (int track, int stemMode) const
{
    auto& processor = commands.getProcessor();
    auto points = processor.copyChopPoints (track);
    const auto& valid = points.stemRankingValid;
    if (std::any_of (valid.begin(), valid.end(), [] (bool v) { return v; }))
        mergePinnedChopPoints (points.points, chopRankingForStemMode (points, sanitiseStemMode (stemMode),
                                                                      processor.trackChopMode (track).load() == Model::ChopMode::spacey));
    return points;
}

void EditorStateCommands::setStemMode (int track, int stemMode)
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    Model::StemMode record;
    record.stemMode = stemMode;
    // Mode and chop points travel in one action, so an undo cannot restore one without the other.
    commands.performUndoable (UndoableStateCommand::makeStemModeAndChopPointsAction (processor.commandTarget(), track, record,
                                                                                    chopPointsForStemMode (track, stemMode)),
                              "Stem Selection");
}

// The track is used as an array index without a check, so it has to be in range already. The
// selection is stored before separation is requested, so the new mode is in place when the request
// runs.
void EditorStateCommands::askForStems (int track, int stemMode)
{
    auto& status = commands.getProcessor().runtimeStatus;
    status.stemSpec[static_cast<size_t> (track)].exchange (true);
    setStemMode (track, stemMode);
    if (! stemsRunningOrReady (status.stemJobState[static_cast<size_t> (track)].load()) && requestStemSeparation)
        requestStemSeparation (track);
}

void EditorStateCommands::selectStem (int stem)
{
    auto& processor = commands.getProcessor();
    if (! processor.stemSeparationCanRun())
        return;
    stem = juce::jlimit (1, 4, stem);
    const auto track = commands.currentTrack();
    const auto mask = stemMaskForMode (sanitiseStemMode (processor.trackStemMode (track).load()));
    // Clicking a stem that is already part of the selection returns to the full mix, even if other
    // stems are selected too.
    if ((mask & stemBit (stem)) != 0)
        setStemMode (track, StemModes::fullMix);
    else
        askForStems (track, stem);
}

void EditorStateCommands::toggleStemInCombination (int stem)
{
    auto& processor = commands.getProcessor();
    if (! processor.stemSeparationCanRun())
        return;
    stem = juce::jlimit (1, 4, stem);
    const auto track = commands.currentTrack();
    const auto mode = sanitiseStemMode (processor.trackStemMode (track).load());
    if (mode == StemModes::fullMix)
    {
        selectStem (stem);
        return;
    }

    // The exclusive or adds a missing stem and removes a present one. With stems 1 and 2 the mask
    // is 3: toggling stem 3 gives 7, toggling stem 2 gives 1. No stem (0) and all four (15) both
    // become the full mix, which needs no separation.
    const auto mask = stemMaskForMode (mode) ^ stemBit (stem);
    if (mask == 0 || mask == 15)
        setStemMode (track, StemModes::fullMix);
    else
        askForStems (track, stemModeForMask (mask));
}

// Names and racks ---------------------------------------------------------------------------------

void EditorStateCommands::renameTrack (int track, const juce::String& name)
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    // An unchanged name adds no undo step.
    if (processor.trackDisplayName (track).get() == name)
        return;
    Model::TrackDisplayName record;
    record.displayName.set (name);
    commands.performUndoable (UndoableStateCommand::makeTrackDisplayNameAction (processor.commandTarget(), track, record), "Rename Track");
}

// Replaces the whole rack without comparing it with the current one, so callers should pass a
// complete rack and call only for a real change.
void EditorStateCommands::setEffectsRack (int track, const Model::EffectsRack& rack, const juce::String& transactionName)
{
    auto& processor = commands.getProcessor();
    commands.performUndoable (UndoableStateCommand::makeEffectsRackAction (processor.commandTarget(), TrackState::clampTrackIndex (track), rack),
                              transactionName);
}
