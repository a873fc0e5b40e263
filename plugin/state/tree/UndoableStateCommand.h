#pragma once

#include "plugin/state/tree/StateCommandTarget.h"
#include "plugin/state/StemMode.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>
#include <memory>

// Every undoable edit of the session model: one factory per record reads the value the model holds
// now and returns an action that carries full copies of the new and the old value. The caller hands
// it to a juce::UndoManager, which performs it at once. Actions never talk to the engine, never
// start jobs and never serialise the state; the caller refreshes the saved state after perform,
// undo and redo. Message thread only.
namespace UndoableStateCommand
{
// The history is bounded by the memory its actions hold: an action's size in units is the number
// of bytes it keeps, so a chop-points edit (two whole records) weighs what it costs.
constexpr int historyBudgetBytes = 64 * 1024 * 1024;
constexpr int minimumTransactionsKept = 8;

// Gives an undo manager the memory bound above.
void configureUndoManager (juce::UndoManager& undoManager);

class SimpleAction : public juce::UndoableAction
{
public:
    SimpleAction (std::function<void()> performFunction, std::function<void()> undoFunction, std::size_t bytesHeld);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

private:
    std::function<void()> performFunction;
    std::function<void()> undoFunction;
    int sizeInUnits;
};

using Action = std::unique_ptr<juce::UndoableAction>;

Action makeSpeedAction (StateCommandTarget& model, int track, const Model::Speed& value);
Action makePitchAction (StateCommandTarget& model, int track, const Model::Pitch& value);
Action makeTempoAction (StateCommandTarget& model, int track, const Model::Tempo& value);
Action makeOriginalTempoAction (StateCommandTarget& model, int track, const Model::OriginalTempo& value);
Action makeKeyAction (StateCommandTarget& model, int track, const Model::Key& value);
Action makeReverseAction (StateCommandTarget& model, int track, const Model::Reverse& value);
Action makeTrackDisplayNameAction (StateCommandTarget& model, int track, const Model::TrackDisplayName& value);
Action makeTrackAutoRoundTempoAction (StateCommandTarget& model, int track, const Model::TrackAutoRoundTempo& value);
Action makeTrackTriggerModeAction (StateCommandTarget& model, int track, const Model::TrackTriggerMode& value);
Action makeTrackPolyphonyAction (StateCommandTarget& model, int track, const Model::TrackPolyphony& value);
Action makeTrackVelocityToVolumeAction (StateCommandTarget& model, int track, const Model::TrackVelocityToVolume& value);

Action makeChopPointsAction (StateCommandTarget& model, int track, const Model::ChopPoints& value);
Action makeChopCountAction (StateCommandTarget& model, int track, const Model::ChopCount& count, const Model::ChopPoints& chopPoints);
Action makeChopModeAction (StateCommandTarget& model, int track, const Model::ChopMode& mode, const Model::ChopPoints& chopPoints);
Action makeStemModeAndChopPointsAction (StateCommandTarget& model, int track, const Model::StemMode& stemMode, const Model::ChopPoints& chopPoints);
Action makeSavedChopsAction (StateCommandTarget& model, int track, const Model::SavedChops& value);
Action makeChopFramesAction (StateCommandTarget& model, int track, const Model::ChopFrames& value);
Action makeEffectsRackAction (StateCommandTarget& model, int track, const Model::EffectsRack& value);

Action makeSamplerEngineConfigAction (StateCommandTarget& model, const Model::SamplerEngineConfig& value);
Action makeClickTrackAction (StateCommandTarget& model, const Model::ClickTrack& value);
Action makeStopKeyAction (StateCommandTarget& model, const Model::StopKey& value);
Action makePerformancePolyphonyAction (StateCommandTarget& model, const Model::PerformancePolyphony& value);
Action makePerformanceForceMidiHoldAction (StateCommandTarget& model, const Model::PerformanceForceMidiHold& value);
Action makePerformancePlayWithDawAction (StateCommandTarget& model, const Model::PerformancePlayWithDaw& value);
Action makePerformanceBypassSpacebarAction (StateCommandTarget& model, const Model::PerformanceBypassSpacebar& value);

// Read-modify-write of the drum machine at the moment the action runs: each owns only its part of
// the record (the list and active index; the step count and list; the clap flag; the sync flag).
Action makeDrumMachineAction (StateCommandTarget& model, const Model::DrumMachine& value);
Action makeDrumStepCountAction (StateCommandTarget& model, const Model::DrumMachine& value);
Action makeDrumSnareClapAction (StateCommandTarget& model, bool snareIsClap);
Action makeDrumSyncAction (StateCommandTarget& model, bool syncToDaw);
} // namespace UndoableStateCommand
