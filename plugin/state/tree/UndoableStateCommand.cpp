/*
 * Turns an edit of the session model into an undoable action holding the new value, the old value
 * and one function that stores either. A builder reads the old value from the model when it is
 * called, and the model is written only when the action is performed or undone. Builders differ in
 * how they store: a track field or global record is assigned directly, a large record goes through
 * its setter, and a drum edit is merged into a fresh copy of the drum machine. Actions keep a
 * reference to the model, so it must outlive the undo history. Each action also reports the bytes
 * it holds, which the undo manager counts against its budget.
 */
#include "plugin/state/tree/UndoableStateCommand.h"

#include "plugin/core/TrackState.h"

#include <limits>

namespace UndoableStateCommand
{
namespace
{
// Builders keep the track number as given and clamp it both when they read the old value and when
// they store, so the two always address the same track.
int clampTrack (int track)
{
    return TrackState::clampTrackIndex (track);
}

std::size_t textBytes (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

// Counts what sizeof (Model::DrumMachine) leaves out. Capacity is used rather than size because
// the vector holds memory for its spare slots too: three entries in a capacity of four count as
// four slots plus three names.
std::size_t heapBytes (const Model::DrumMachine& drums)
{
    auto bytes = drums.entries.capacity() * sizeof (DrumPresetEntry);
    for (const auto& entry : drums.entries)
        bytes += textBytes (entry.name);
    return bytes;
}

// Perform and undo share one apply and differ only in the value they pass to it. Each closure owns
// its value and passes it without giving it up, so the action can be undone and redone any number
// of times.
template <typename Value, typename Apply>
Action makeAction (Value newValue, Value oldValue, Apply apply, std::size_t bytesHeld)
{
    auto perform = [apply, value = std::move (newValue)] { apply (value); };
    auto undo = [apply, value = std::move (oldValue)] { apply (value); };
    return std::make_unique<SimpleAction> (std::move (perform), std::move (undo), bytesHeld);
}

// A record of the track's scalar header, stored field by field by atomic exchange.
template <typename Record>
Action makeTrackScalarAction (StateCommandTarget& model, int track, const Record& value, Record TrackState::*member, std::size_t extraBytes = 0)
{
    // The old value is taken here, not at perform time. An edit of the same field between building
    // and performing would be lost on undo, so an action should be performed right after it is
    // built.
    Record old = model.getTrackState (clampTrack (track)).*member;
    auto apply = [&model, track, member] (const Record& v) { model.getTrackState (clampTrack (track)).*member = v; };
    return makeAction (Record (value), std::move (old), apply, 2 * sizeof (Record) + extraBytes);
}

// The accessor returns a reference to the record inside the model, so the same member pointer
// serves to read the old value and to assign either one.
template <typename Record>
Action makeGlobalScalarAction (StateCommandTarget& model, const Record& value, Record& (StateCommandTarget::*accessor)())
{
    Record old = (model.*accessor)();
    auto apply = [&model, accessor] (const Record& v) { (model.*accessor)() = v; };
    return makeAction (Record (value), std::move (old), apply, 2 * sizeof (Record));
}

// A scalar and the chop points that belong to it: the scalar is stored first.
template <typename Record>
Action makeScalarWithChopPointsAction (StateCommandTarget& model, int track, const Record& value, Record TrackState::*member,
                                       const Model::ChopPoints& chopPoints)
{
    struct Pair
    {
        Record scalar;
        std::shared_ptr<const Model::ChopPoints> points;
    };

    auto& slot = model.getTrackState (clampTrack (track));
    // Both halves are captured together, so a single undo brings back the scalar and the chop
    // points that went with it, and no history step lies between the two.
    Pair before { slot.*member, std::make_shared<const Model::ChopPoints> (slot.chopPoints.liveValue()) };
    Pair after { value, std::make_shared<const Model::ChopPoints> (chopPoints) };
    auto apply = [&model, track, member] (const Pair& v)
    {
        const auto t = clampTrack (track);
        model.getTrackState (t).*member = v.scalar;
        model.setChopPoints (t, *v.points);
    };
    return makeAction (std::move (after), std::move (before), apply, 2 * (sizeof (Record) + sizeof (Model::ChopPoints)));
}

// The large records travel as shared immutable copies, so copying a closure never copies them.
template <typename Record, typename Live, typename Setter>
Action makeLargeRecordAction (StateCommandTarget& model, int track, const Record& value, Live live, Setter setter)
{
    // Live returns a reference into the track, and make_shared copies the record from it. Later
    // edits of the track therefore leave the captured value unchanged.
    auto old = std::make_shared<const Record> (live (model.getTrackState (clampTrack (track))));
    auto incoming = std::make_shared<const Record> (value);
    auto apply = [&model, track, setter] (const std::shared_ptr<const Record>& v) { (model.*setter) (clampTrack (track), *v); };
    return makeAction (std::move (incoming), std::move (old), apply, 2 * sizeof (Record));
}

// Modify copies from the captured value just the fields that the action owns; the rest come from
// the model as it is when the action runs. Undoing a pattern edit thus leaves a later change of
// syncToDaw in place.
template <typename Modify>
Action makeDrumAction (StateCommandTarget& model, std::shared_ptr<const Model::DrumMachine> newValue,
                       std::shared_ptr<const Model::DrumMachine> oldValue, Modify modify)
{
    // The sizes are taken before the pointers are moved into makeAction below; after the move both
    // would be null.
    const auto bytes = 2 * sizeof (Model::DrumMachine) + heapBytes (*newValue) + heapBytes (*oldValue);
    auto apply = [&model, modify] (const std::shared_ptr<const Model::DrumMachine>& v)
    {
        auto current = model.copyDrumMachine();
        modify (current, *v);
        model.setDrumMachine (current);
    };
    return makeAction (std::move (newValue), std::move (oldValue), apply, bytes);
}
} // namespace

// Units are bytes here, as each action reports them. Once the budget is exceeded the manager drops
// the oldest transactions, but it keeps the given minimum number even if they are over budget.
void configureUndoManager (juce::UndoManager& undoManager)
{
    undoManager.setMaxNumberOfStoredUnits (historyBudgetBytes, minimumTransactionsKept);
}

// The undo manager counts in int, so the size is clamped before the cast: 0 becomes 1, so that
// every action costs something, and 3 GiB becomes the largest int instead of wrapping to a
// negative number.
SimpleAction::SimpleAction (std::function<void()> performFunctionToUse, std::function<void()> undoFunctionToUse, std::size_t bytesHeld)
    : performFunction (std::move (performFunctionToUse)),
      undoFunction (std::move (undoFunctionToUse)),
      sizeInUnits (static_cast<int> (std::min<std::size_t> (std::max<std::size_t> (bytesHeld, 1), std::numeric_limits<int>::max())))
{
}

// Also runs on redo. The result must be true for the undo manager to keep the action; false would
// tell it that the step failed.
bool SimpleAction::perform()
{
    performFunction();
    return true;
}

// A false result here would make the undo manager clear its whole history.
bool SimpleAction::undo()
{
    undoFunction();
    return true;
}

int SimpleAction::getSizeInUnits()
{
    return sizeInUnits;
}

// For these records sizeof covers what is counted, so the cost is twice the record's size, once
// for the new value and once for the old.
Action makeSpeedAction (StateCommandTarget& m, int t, const Model::Speed& v) { return makeTrackScalarAction (m, t, v, &TrackState::speed); }
Action makePitchAction (StateCommandTarget& m, int t, const Model::Pitch& v) { return makeTrackScalarAction (m, t, v, &TrackState::pitch); }
Action makeTempoAction (StateCommandTarget& m, int t, const Model::Tempo& v) { return makeTrackScalarAction (m, t, v, &TrackState::tempo); }
Action makeOriginalTempoAction (StateCommandTarget& m, int t, const Model::OriginalTempo& v) { return makeTrackScalarAction (m, t, v, &TrackState::originalTempo); }
Action makeKeyAction (StateCommandTarget& m, int t, const Model::Key& v) { return makeTrackScalarAction (m, t, v, &TrackState::key); }
Action makeReverseAction (StateCommandTarget& m, int t, const Model::Reverse& v) { return makeTrackScalarAction (m, t, v, &TrackState::reverse); }

Action makeTrackDisplayNameAction (StateCommandTarget& m, int t, const Model::TrackDisplayName& v)
{
    // The characters of a name lie outside the record, so the new text and the text it replaces
    // are added to the cost. The old one has to be read before the action is performed.
    const auto extra = textBytes (v.displayName.get()) + textBytes (m.getTrackState (clampTrack (t)).displayName.displayName.get());
    return makeTrackScalarAction (m, t, v, &TrackState::displayName, extra);
}

Action makeTrackAutoRoundTempoAction (StateCommandTarget& m, int t, const Model::TrackAutoRoundTempo& v) { return makeTrackScalarAction (m, t, v, &TrackState::autoRoundTempo); }
Action makeTrackTriggerModeAction (StateCommandTarget& m, int t, const Model::TrackTriggerMode& v) { return makeTrackScalarAction (m, t, v, &TrackState::triggerMode); }
Action makeTrackPolyphonyAction (StateCommandTarget& m, int t, const Model::TrackPolyphony& v) { return makeTrackScalarAction (m, t, v, &TrackState::polyphony); }
Action makeTrackVelocityToVolumeAction (StateCommandTarget& m, int t, const Model::TrackVelocityToVolume& v) { return makeTrackScalarAction (m, t, v, &TrackState::velocityToVolume); }

// The lambda spells out its reference return type; without it the whole record would be returned
// by value and copied once more.
Action makeChopPointsAction (StateCommandTarget& m, int t, const Model::ChopPoints& v)
{
    return makeLargeRecordAction (m, t, v, [] (TrackState& s) -> const Model::ChopPoints& { return s.chopPoints.liveValue(); }, &StateCommandTarget::setChopPoints);
}

// The caller supplies the points that match the new count; nothing is derived from the count here.
Action makeChopCountAction (StateCommandTarget& m, int t, const Model::ChopCount& count, const Model::ChopPoints& points)
{
    return makeScalarWithChopPointsAction (m, t, count, &TrackState::chopCount, points);
}

Action makeChopModeAction (StateCommandTarget& m, int t, const Model::ChopMode& mode, const Model::ChopPoints& points)
{
    return makeScalarWithChopPointsAction (m, t, mode, &TrackState::chopMode, points);
}

Action makeStemModeAndChopPointsAction (StateCommandTarget& m, int t, const Model::StemMode& stemMode, const Model::ChopPoints& points)
{
    return makeScalarWithChopPointsAction (m, t, stemMode, &TrackState::stemMode, points);
}

Action makeSavedChopsAction (StateCommandTarget& m, int t, const Model::SavedChops& v)
{
    return makeLargeRecordAction (m, t, v, [] (TrackState& s) -> const Model::SavedChops& { return s.savedChops.liveValue(); }, &StateCommandTarget::setSavedChops);
}

Action makeChopFramesAction (StateCommandTarget& m, int t, const Model::ChopFrames& v)
{
    return makeLargeRecordAction (m, t, v, [] (TrackState& s) -> const Model::ChopFrames& { return s.chopFrames.liveValue(); }, &StateCommandTarget::setChopFrames);
}

Action makeEffectsRackAction (StateCommandTarget& m, int t, const Model::EffectsRack& v)
{
    return makeLargeRecordAction (m, t, v, [] (TrackState& s) -> const Model::EffectsRack& { return s.effectsRack.liveValue(); }, &StateCommandTarget::setEffectsRack);
}

Action makeSamplerEngineConfigAction (StateCommandTarget& m, const Model::SamplerEngineConfig& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::samplerEngineConfig); }
Action makeClickTrackAction (StateCommandTarget& m, const Model::ClickTrack& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::clickTrack); }
Action makeStopKeyAction (StateCommandTarget& m, const Model::StopKey& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::stopKey); }
Action makePerformancePolyphonyAction (StateCommandTarget& m, const Model::PerformancePolyphony& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::performancePolyphony); }
Action makePerformanceForceMidiHoldAction (StateCommandTarget& m, const Model::PerformanceForceMidiHold& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::performanceForceMidiHold); }
Action makePerformancePlayWithDawAction (StateCommandTarget& m, const Model::PerformancePlayWithDaw& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::performancePlayWithDaw); }
Action makePerformanceBypassSpacebarAction (StateCommandTarget& m, const Model::PerformanceBypassSpacebar& v) { return makeGlobalScalarAction (m, v, &StateCommandTarget::performanceBypassSpacebar); }

// Takes over the entries and the active index but leaves stepCount, snareIsClap and syncToDaw as
// the model has them, even if v holds other values.
Action makeDrumMachineAction (StateCommandTarget& m, const Model::DrumMachine& v)
{
    return makeDrumAction (m, std::make_shared<const Model::DrumMachine> (v), std::make_shared<const Model::DrumMachine> (m.copyDrumMachine()),
                           [] (Model::DrumMachine& current, const Model::DrumMachine& captured)
                           {
                               current.entries = captured.entries;
                               current.activeIndex = captured.activeIndex;
                               // Comes last because both the entries and the index that selects
                               // among them must be in place first.
                               current.refreshActivePattern();
                           });
}

// Unlike makeDrumMachineAction, this leaves activeIndex alone, so undoing a step count change does
// not move the selection.
Action makeDrumStepCountAction (StateCommandTarget& m, const Model::DrumMachine& v)
{
    return makeDrumAction (m, std::make_shared<const Model::DrumMachine> (v), std::make_shared<const Model::DrumMachine> (m.copyDrumMachine()),
                           [] (Model::DrumMachine& current, const Model::DrumMachine& captured)
                           {
                               // Only 16 and 32 are ever stored: 12 becomes 16 and 17 becomes 32.
                               // The same rounding applies to the old value on undo.
                               current.stepCount = captured.stepCount <= 16 ? 16 : 32;
                               current.entries = captured.entries;
                               current.refreshActivePattern();
                           });
}

// Holds just the two flags, not two drum machines, so the action costs a few bytes of the budget.
Action makeDrumSnareClapAction (StateCommandTarget& m, bool snareIsClap)
{
    auto apply = [&m] (bool flag)
    {
        // The flag is set in a fresh copy, which keeps pattern edits made since the action was
        // built.
        auto current = m.copyDrumMachine();
        current.snareIsClap = flag;
        m.setDrumMachine (current);
    };
    return makeAction (snareIsClap, m.copyDrumMachine().snareIsClap, apply, 2 * sizeof (bool));
}

// Works as makeDrumSnareClapAction does, for the other flag; neither action disturbs the flag of
// the other.
Action makeDrumSyncAction (StateCommandTarget& m, bool syncToDaw)
{
    auto apply = [&m] (bool flag)
    {
        auto current = m.copyDrumMachine();
        current.syncToDaw = flag;
        m.setDrumMachine (current);
    };
    return makeAction (syncToDaw, m.copyDrumMachine().syncToDaw, apply, 2 * sizeof (bool));
}
} // namespace UndoableStateCommand
