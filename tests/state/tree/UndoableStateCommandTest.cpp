/*
 * Runs undoable commands against a fake model through a real juce::UndoManager and checks the
 * model after perform, undo and redo. The commands write through the StateCommandTarget interface,
 * while the tests can also reach the fake's storage directly and so change the model behind a
 * command's back. A generic round trip covers commands that replace one record. Separate tests
 * cover commands that pair a scalar with chop points, clamp a track index or own part of the drum
 * machine, and the way the history merges and drops actions.
 */
#include "plugin/core/TrackState.h"
#include "plugin/state/tree/UndoableStateCommand.h"
#include "state/RandomModel.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace
{
// The model as the processor holds it, behind the seam the commands write through.
class FakeModel : public StateCommandTarget
{
public:
    FakeModel()
    {
        for (auto& track : tracks)
            track = std::make_unique<TrackState>();
        drums.replaceWithRevision (Model::makeDefaultDrumMachine());
    }

    // Each index a command asks for is recorded before use. The array access has no range check,
    // so the caller must already have clamped the index. The tests use track() instead, which
    // keeps their own access out of touchedTracks.
    TrackState& getTrackState (int track) override
    {
        touchedTracks.push_back (track);
        return *tracks[static_cast<size_t> (track)];
    }
    void setChopPoints (int track, const Model::ChopPoints& v) override
    {
        // Keeps the count as it is when the points arrive, which is how a test can tell whether
        // the scalar was stored first.
        chopCountWhenPointsSet = tracks[static_cast<size_t> (track)]->chopCount.chopCount.load();
        tracks[static_cast<size_t> (track)]->chopPoints.replaceWithRevision (v);
    }
    void setSavedChops (int track, const Model::SavedChops& v) override { tracks[static_cast<size_t> (track)]->savedChops.replaceWithRevision (v); }
    void setChopFrames (int track, const Model::ChopFrames& v) override { tracks[static_cast<size_t> (track)]->chopFrames.replaceWithRevision (v); }
    void setEffectsRack (int track, const Model::EffectsRack& v) override { tracks[static_cast<size_t> (track)]->effectsRack.replaceWithRevision (v); }
    Model::DrumMachine copyDrumMachine() const override { return drums.liveValue(); }
    void setDrumMachine (const Model::DrumMachine& v) override { drums.replaceWithRevision (v); }
    Model::SamplerEngineConfig& samplerEngineConfig() override { return engineConfig; }
    Model::ClickTrack& clickTrack() override { return click; }
    Model::StopKey& stopKey() override { return key; }
    Model::PerformancePolyphony& performancePolyphony() override { return polyphony; }
    Model::PerformanceForceMidiHold& performanceForceMidiHold() override { return forceMidiHold; }
    Model::PerformancePlayWithDaw& performancePlayWithDaw() override { return playWithDaw; }
    Model::PerformanceBypassSpacebar& performanceBypassSpacebar() override { return bypassSpacebar; }

    TrackState& track (int t) { return *tracks[static_cast<size_t> (t)]; }

    std::array<std::unique_ptr<TrackState>, TrackState::numTracks> tracks;
    SnapshotRing<Model::DrumMachine> drums;
    Model::SamplerEngineConfig engineConfig;
    Model::ClickTrack click;
    Model::StopKey key;
    Model::PerformancePolyphony polyphony;
    Model::PerformanceForceMidiHold forceMidiHold;
    Model::PerformancePlayWithDaw playWithDaw;
    Model::PerformanceBypassSpacebar bypassSpacebar;
    std::vector<int> touchedTracks;
    std::int32_t chopCountWhenPointsSet = -1;
};

// Each edit as a transaction of its own, as the editor hands them over.
void performAlone (juce::UndoManager& undo, UndoableStateCommand::Action action)
{
    // A fresh transaction makes the next undo() take back this edit alone. The undo manager owns
    // the action once it is handed to perform, hence the release.
    undo.beginNewTransaction();
    ASSERT_TRUE (undo.perform (action.release()));
}

// Storing a record in a snapshot ring gives it a new revision, so equal contents can differ in
// that number. It is zeroed in a copy, and the caller's record stays as it was.
template <typename Record>
Record withoutRevision (Record record)
{
    record.revision = 0;
    return record;
}

// Perform, undo and redo one command through a real undo manager: each step must leave exactly
// the value it stands for, also after the model was changed by other means in between.
template <typename Record>
void expectUndoRedo (const char* name,
                     const std::function<Record (FakeModel&)>& current,
                     const std::function<void (FakeModel&, const Record&)>& setOtherwise,
                     const std::function<UndoableStateCommand::Action (FakeModel&, const Record&)>& make,
                     const std::function<bool (const Record&, const Record&)>& same)
{
    // The rounds use the seeds 7, 38, 69, 100 and 131, each on a fresh model, so a match by chance
    // in one round does not hide a wrong value.
    for (int round = 0; round < 5; ++round)
    {
        juce::Random random (round * 31 + 7);
        FakeModel model;
        auto before = std::make_unique<Record>();
        korvo::test::fillRandom (random, *before);
        // This value has to be in the model before the command is made and performed. The command
        // is given only the new value and must take the old one from the model.
        setOtherwise (model, *before);
        auto after = std::make_unique<Record>();
        korvo::test::fillRandom (random, *after);
        auto meanwhile = std::make_unique<Record>();
        korvo::test::fillRandom (random, *meanwhile);

        juce::UndoManager undo;
        UndoableStateCommand::configureUndoManager (undo);
        undo.beginNewTransaction();
        ASSERT_TRUE (undo.perform (make (model, *after).release()));
        EXPECT_TRUE (same (current (model), *after)) << name << " perform";

        // A third value now overwrites the model directly. Undo must still give the first value
        // and redo the second, which works only if the command holds both itself instead of
        // relying on what the model contains.
        setOtherwise (model, *meanwhile);
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (same (current (model), *before)) << name << " undo";
        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (same (current (model), *after)) << name << " redo";
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (same (current (model), *before)) << name << " second undo";
    }
}

template <typename Record>
bool equal (const Record& a, const Record& b)
{
    return a == b;
}

template <typename Record>
bool equalIgnoringRevision (const Record& a, const Record& b)
{
    return withoutRevision (a) == withoutRevision (b);
}

// A track other than 0, so a command that ignored its index and wrote to the first track would be
// caught.
constexpr int trackUnderTest = 4;

template <typename Record>
void expectTrackScalar (const char* name, Record TrackState::*member,
                        UndoableStateCommand::Action (*make) (StateCommandTarget&, int, const Record&))
{
    // Record is spelled out because the compiler cannot deduce it from a lambda passed as a
    // std::function. The lambdas assign the member directly, so setting up a value leaves
    // touchedTracks and the undo history alone.
    expectUndoRedo<Record> (
        name,
        [member] (FakeModel& m) { return m.track (trackUnderTest).*member; },
        [member] (FakeModel& m, const Record& v) { m.track (trackUnderTest).*member = v; },
        [make] (FakeModel& m, const Record& v) { return make (m, trackUnderTest, v); },
        equal<Record>);
}

template <typename Record>
void expectGlobalScalar (const char* name, Record FakeModel::*member,
                         UndoableStateCommand::Action (*make) (StateCommandTarget&, const Record&))
{
    expectUndoRedo<Record> (
        name,
        [member] (FakeModel& m) { return m.*member; },
        [member] (FakeModel& m, const Record& v) { m.*member = v; },
        [make] (FakeModel& m, const Record& v) { return make (m, v); },
        equal<Record>);
}

// Large records live in snapshot rings: they are read as the live value and written through the
// model's setter, which changes the revision. The comparison therefore leaves the revision out.
template <typename Record>
void expectLargeRecord (const char* name, SnapshotRing<Record> TrackState::*ring,
                        void (FakeModel::*setter) (int, const Record&),
                        UndoableStateCommand::Action (*make) (StateCommandTarget&, int, const Record&))
{
    expectUndoRedo<Record> (
        name,
        [ring] (FakeModel& m) { return (m.track (trackUnderTest).*ring).liveValue(); },
        [setter] (FakeModel& m, const Record& v) { (m.*setter) (trackUnderTest, v); },
        [make] (FakeModel& m, const Record& v) { return make (m, trackUnderTest, v); },
        equalIgnoringRevision<Record>);
}
} // namespace

TEST (UndoableStateCommands, everyTrackScalarUndoesAndRedoesExactly)
{
    expectTrackScalar ("speed", &TrackState::speed, UndoableStateCommand::makeSpeedAction);
    expectTrackScalar ("pitch", &TrackState::pitch, UndoableStateCommand::makePitchAction);
    expectTrackScalar ("tempo", &TrackState::tempo, UndoableStateCommand::makeTempoAction);
    expectTrackScalar ("original tempo", &TrackState::originalTempo, UndoableStateCommand::makeOriginalTempoAction);
    expectTrackScalar ("key", &TrackState::key, UndoableStateCommand::makeKeyAction);
    expectTrackScalar ("reverse", &TrackState::reverse, UndoableStateCommand::makeReverseAction);
    expectTrackScalar ("display name", &TrackState::displayName, UndoableStateCommand::makeTrackDisplayNameAction);
    expectTrackScalar ("auto round tempo", &TrackState::autoRoundTempo, UndoableStateCommand::makeTrackAutoRoundTempoAction);
    expectTrackScalar ("trigger mode", &TrackState::triggerMode, UndoableStateCommand::makeTrackTriggerModeAction);
    expectTrackScalar ("polyphony", &TrackState::polyphony, UndoableStateCommand::makeTrackPolyphonyAction);
    expectTrackScalar ("velocity to volume", &TrackState::velocityToVolume, UndoableStateCommand::makeTrackVelocityToVolumeAction);
}

TEST (UndoableStateCommands, everyLargeTrackRecordUndoesAndRedoesExactly)
{
    expectLargeRecord ("chop points", &TrackState::chopPoints, &FakeModel::setChopPoints, UndoableStateCommand::makeChopPointsAction);
    expectLargeRecord ("saved chops", &TrackState::savedChops, &FakeModel::setSavedChops, UndoableStateCommand::makeSavedChopsAction);
    expectLargeRecord ("chop frames", &TrackState::chopFrames, &FakeModel::setChopFrames, UndoableStateCommand::makeChopFramesAction);
    expectLargeRecord ("effects rack", &TrackState::effectsRack, &FakeModel::setEffectsRack, UndoableStateCommand::makeEffectsRackAction);
}

TEST (UndoableStateCommands, everyGlobalRecordUndoesAndRedoesExactly)
{
    expectGlobalScalar ("engine config", &FakeModel::engineConfig, UndoableStateCommand::makeSamplerEngineConfigAction);
    expectGlobalScalar ("click track", &FakeModel::click, UndoableStateCommand::makeClickTrackAction);
    expectGlobalScalar ("stop key", &FakeModel::key, UndoableStateCommand::makeStopKeyAction);
    expectGlobalScalar ("performance polyphony", &FakeModel::polyphony, UndoableStateCommand::makePerformancePolyphonyAction);
    expectGlobalScalar ("force midi hold", &FakeModel::forceMidiHold, UndoableStateCommand::makePerformanceForceMidiHoldAction);
    expectGlobalScalar ("play with daw", &FakeModel::playWithDaw, UndoableStateCommand::makePerformancePlayWithDawAction);
    expectGlobalScalar ("bypass spacebar", &FakeModel::bypassSpacebar, UndoableStateCommand::makePerformanceBypassSpacebarAction);

    // The comparison is limited to the entries, the active index and the pattern. The command
    // leaves other fields, such as the swing, at their value of the moment, so comparing whole
    // records would fail.
    expectUndoRedo<Model::DrumMachine> (
        "drum machine", [] (FakeModel& m) { return m.copyDrumMachine(); }, [] (FakeModel& m, const Model::DrumMachine& v) { m.setDrumMachine (v); },
        [] (FakeModel& m, const Model::DrumMachine& v) { return UndoableStateCommand::makeDrumMachineAction (m, v); },
        [] (const Model::DrumMachine& a, const Model::DrumMachine& b) { return a.entries == b.entries && a.activeIndex == b.activeIndex && a.pattern == b.pattern; });
}

TEST (UndoableStateCommands, combinedChopCommandsRestoreTheScalarFirstThenThePoints)
{
    FakeModel model;
    juce::Random random (3);
    auto oldPoints = std::make_unique<Model::ChopPoints>();
    korvo::test::fillRandom (random, *oldPoints);
    model.setChopPoints (2, *oldPoints);
    model.track (2).chopCount.chopCount = 8;
    auto newPoints = std::make_unique<Model::ChopPoints>();
    korvo::test::fillRandom (random, *newPoints);
    Model::ChopCount sixteen;
    sixteen.chopCount = 16;

    juce::UndoManager undo;
    // One action carries both the count and the points. The recorded 16 shows that the count was
    // already stored when setChopPoints ran.
    performAlone (undo, UndoableStateCommand::makeChopCountAction (model, 2, sixteen, *newPoints));
    EXPECT_EQ (model.chopCountWhenPointsSet, 16);
    EXPECT_TRUE (equalIgnoringRevision (model.track (2).chopPoints.liveValue(), *newPoints));

    undo.undo();
    EXPECT_EQ (model.chopCountWhenPointsSet, 8) << "the count is stored before the points are set";
    EXPECT_EQ (model.track (2).chopCount.chopCount.load(), 8);
    EXPECT_TRUE (equalIgnoringRevision (model.track (2).chopPoints.liveValue(), *oldPoints));

    Model::StemMode stems;
    stems.stemMode = 23;
    performAlone (undo, UndoableStateCommand::makeStemModeAndChopPointsAction (model, 2, stems, *newPoints));
    Model::ChopMode spacey;
    spacey.chopMode = 1;
    // The old points of this command are newPoints, left by the stem command before it. Undoing it
    // alone therefore brings back chop mode 0 and newPoints, not the points from the start of the
    // test.
    performAlone (undo, UndoableStateCommand::makeChopModeAction (model, 2, spacey, *oldPoints));
    EXPECT_EQ (model.track (2).stemMode.stemMode.load(), 23);
    EXPECT_EQ (model.track (2).chopMode.chopMode.load(), 1);
    undo.undo();
    EXPECT_EQ (model.track (2).chopMode.chopMode.load(), 0);
    EXPECT_TRUE (equalIgnoringRevision (model.track (2).chopPoints.liveValue(), *newPoints));
}

TEST (UndoableStateCommands, trackIndicesAreClampedWhenReadAndWhenApplied)
{
    FakeModel model;
    model.track (0).speed.speedSemitone = 1.0f;
    model.track (8).speed.speedSemitone = 2.0f;
    Model::Speed five;
    five.speedSemitone = 5.0f;

    juce::UndoManager undo;
    // Here -1 lands on track 0, and 12 below on track 8. The fake does not check the range, so an
    // unclamped index would reach outside its array.
    performAlone (undo, UndoableStateCommand::makeSpeedAction (model, -1, five));
    performAlone (undo, UndoableStateCommand::makeSpeedAction (model, 12, five));
    EXPECT_EQ (model.track (0).speed.speedSemitone.load(), 5.0f);
    EXPECT_EQ (model.track (8).speed.speedSemitone.load(), 5.0f);
    // Takes back the second command only. Track 8 gets its own 2.0 again, so the old value was
    // read with the clamped index as well.
    undo.undo();
    EXPECT_EQ (model.track (8).speed.speedSemitone.load(), 2.0f);
    EXPECT_TRUE (std::all_of (model.touchedTracks.begin(), model.touchedTracks.end(), [] (int t) { return t >= 0 && t <= 8; }));
}

TEST (UndoableStateCommands, drumCommandsOwnOnlyTheirPartOfTheRecord)
{
    FakeModel model;
    juce::UndoManager undo;

    auto edited = model.copyDrumMachine();
    // A request for 8 steps is stored as 16, and the later 24 as 32: the command adjusts the count
    // instead of taking it as given.
    edited.stepCount = 8;
    performAlone (undo, UndoableStateCommand::makeDrumStepCountAction (model, edited));
    EXPECT_EQ (model.copyDrumMachine().stepCount, 16);
    edited.stepCount = 24;
    performAlone (undo, UndoableStateCommand::makeDrumStepCountAction (model, edited));
    EXPECT_EQ (model.copyDrumMachine().stepCount, 32);

    auto list = model.copyDrumMachine();
    // Three entries leave 2 as the last index, so 7 is clamped to 2. The swing is changed in the
    // same copy to show that the command does not write it, and the model stays at 0.0.
    list.entries.resize (3);
    list.activeIndex = 7;
    list.swing = 0.9f;
    performAlone (undo, UndoableStateCommand::makeDrumMachineAction (model, list));
    auto live = model.copyDrumMachine();
    EXPECT_EQ (live.entries.size(), 3u);
    EXPECT_EQ (live.activeIndex, 2) << "the pattern refresh clamps the index to the list";
    EXPECT_EQ (live.swing, 0.0f) << "the swing is not the action's";
    EXPECT_EQ (live.stepCount, 32);

    // The swing is set past the undo manager, after the list command. Undoing that command brings
    // back the 21 entries but keeps 0.5, so it writes its own fields into the current record and
    // does not restore a whole old one.
    auto withSwing = model.copyDrumMachine();
    withSwing.swing = 0.5f;
    model.setDrumMachine (withSwing);
    undo.undo();
    EXPECT_EQ (model.copyDrumMachine().entries.size(), 21u);
    EXPECT_EQ (model.copyDrumMachine().swing, 0.5f) << "fields the action does not own keep their value of the moment";

    const auto revision = model.drums.liveValue().revision;
    performAlone (undo, UndoableStateCommand::makeDrumSnareClapAction (model, model.copyDrumMachine().snareIsClap));
    EXPECT_EQ (model.drums.liveValue().revision, revision + 1) << "every apply raises the revision, changed or not";
    performAlone (undo, UndoableStateCommand::makeDrumSyncAction (model, true));
    performAlone (undo, UndoableStateCommand::makeDrumSnareClapAction (model, true));
    EXPECT_TRUE (model.copyDrumMachine().syncToDaw && model.copyDrumMachine().snareIsClap);
    undo.undo();
    undo.undo();
    EXPECT_FALSE (model.copyDrumMachine().syncToDaw || model.copyDrumMachine().snareIsClap);
}

TEST (UndoableStateCommands, actionsNeverMerge)
{
    FakeModel model;
    juce::UndoManager undo;
    Model::Pitch pitch;
    undo.beginNewTransaction();
    // Both edits change the same pitch in one transaction, the case in which juce::UndoManager
    // asks an action to merge with the next. A merge would leave one action instead of two.
    for (const auto value : { 1.0f, 2.0f })
    {
        pitch.pitchSemitone = value;
        undo.perform (UndoableStateCommand::makePitchAction (model, 0, pitch).release());
    }
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 2);
}

TEST (UndoableStateCommands, theHistoryIsBoundedByTheMemoryItHolds)
{
    FakeModel model;
    auto points = std::make_unique<Model::ChopPoints>();
    // Made only for its size and not performed. It has to account for an old and a new copy of the
    // points, otherwise the budget would not reflect the memory held.
    const auto action = UndoableStateCommand::makeChopPointsAction (model, 0, *points);
    EXPECT_GE (static_cast<size_t> (action->getSizeInUnits()), 2 * sizeof (Model::ChopPoints));

    juce::UndoManager undo;
    UndoableStateCommand::configureUndoManager (undo);
    const auto perEdit = static_cast<int> (2 * sizeof (Model::ChopPoints));
    // More than twice as many edits as the budget has room for, so old ones must be dropped. With
    // room for 40 edits this gives 130.
    const auto edits = 2 * (UndoableStateCommand::historyBudgetBytes / perEdit) + 50;
    for (int i = 0; i < edits; ++i)
    {
        // Each edit stamps its own number into the points, which lets the last check work out how
        // far back the undo went.
        points->numRealTransients = i;
        undo.beginNewTransaction();
        undo.perform (UndoableStateCommand::makeChopPointsAction (model, 0, *points).release());
    }

    int kept = 0;
    while (undo.undo())
        ++kept;
    // juce::UndoManager drops old transactions while the budget is exceeded, but not below the
    // minimum it was told to keep. The count therefore lies between that minimum and the sum of
    // both.
    EXPECT_LE (kept, UndoableStateCommand::historyBudgetBytes / perEdit + UndoableStateCommand::minimumTransactionsKept);
    EXPECT_GE (kept, UndoableStateCommand::minimumTransactionsKept);
    EXPECT_LT (kept, edits);
    // If 40 of 130 edits could be undone, edits 129 down to 90 would be gone and the value 89
    // would remain, which is 130 - 40 - 1.
    EXPECT_EQ (model.track (0).chopPoints.liveValue().numRealTransients, edits - kept - 1);
}
