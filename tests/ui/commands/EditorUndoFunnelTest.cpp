/*
 * Drives the editor's undo calls and reads the results back from the model, the undo step count
 * and the state revision. An edit is built as an action on the model's command target and handed
 * to performUndoable, which opens a named step, or to performUndoableInCurrentTransaction, which
 * joins the step already open. The revision counter shows whether a change was published, so the
 * tests note it first and compare it after each call. The last test covers how the active page
 * picks the track.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/state/tree/UndoableStateCommand.h"

namespace korvo::test
{
namespace
{
class FailingAction : public juce::UndoableAction
{
public:
    bool perform() override { return false; }
    bool undo() override { return false; }
};

Model::Speed speedOf (float semitones)
{
    Model::Speed record;
    record.speedSemitone = semitones;
    return record;
}
} // namespace

using EditorUndoFunnelTest = EditorCommandsFixture;

TEST_F (EditorUndoFunnelTest, AnEditIsOneNamedStepAndUndoAndRedoPublishTheModelLikeAnEdit)
{
    auto& revision = model().runtimeStatus.stateRevision;
    const auto before = revision.load();

    ASSERT_TRUE (editor().performUndoable (UndoableStateCommand::makeSpeedAction (model().commandTarget(), 0, speedOf (5.0f)), "Speed Change"));
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Speed Change");
    // The revision rises by exactly one for each published change: one for the edit, two after the
    // undo, three after the redo. The second redo finds nothing to do and leaves it at three.
    EXPECT_EQ (revision.load(), before + 1);

    juce::MemoryBlock blob;
    model().getStateInformation (blob);
    const auto saved = readBlob (blob.getData(), blob.getSize());
    ASSERT_NE (saved, nullptr);
    // The closing quote is left out of the pattern, so both 5 and 5.0 match.
    EXPECT_TRUE (saved->toString().contains ("speedSemitone=\"5")) << "the host's copy of the state follows the edit";

    ASSERT_TRUE (editor().undo());
    EXPECT_EQ (model().trackSpeed (0).load(), 0.0f);
    EXPECT_EQ (revision.load(), before + 2);
    ASSERT_TRUE (editor().redo());
    EXPECT_EQ (model().trackSpeed (0).load(), 5.0f);
    EXPECT_EQ (revision.load(), before + 3);
    EXPECT_FALSE (editor().redo());
    EXPECT_EQ (revision.load(), before + 3);
}

TEST_F (EditorUndoFunnelTest, AnActionThatFailsIsNeitherRecordedNorReportedAsAChange)
{
    const auto before = model().runtimeStatus.stateRevision.load();
    EXPECT_FALSE (editor().performUndoable (std::make_unique<FailingAction>(), "Nothing"));
    EXPECT_FALSE (editor().performUndoableInCurrentTransaction (std::make_unique<FailingAction>()));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (model().runtimeStatus.stateRevision.load(), before);
}

TEST_F (EditorUndoFunnelTest, EditsJoiningTheOpenTransactionUndoAsOneStep)
{
    auto& target = model().commandTarget();
    editor().performUndoable (UndoableStateCommand::makeSpeedAction (target, 0, speedOf (1.0f)), "Speed Change");
    // The speed goes from 0 to 1, 2, 3 and 4, and a single undo must return to 0 rather than 3.
    for (float s : { 2.0f, 3.0f, 4.0f })
        editor().performUndoableInCurrentTransaction (UndoableStateCommand::makeSpeedAction (target, 0, speedOf (s)));
    EXPECT_EQ (undoSteps(), 1);
    editor().undo();
    EXPECT_EQ (model().trackSpeed (0).load(), 0.0f);
}

TEST_F (EditorUndoFunnelTest, TheHistoryKeepsAtLeastThirtyHeavySteps)
{
    giveAnalysis (0);
    for (int i = 0; i < 35; ++i)
    {
        auto points = model().copyChopPoints (0);
        points.points[0].positionPercent = 0.01 * (i + 1);
        editor().performUndoable (UndoableStateCommand::makeChopPointsAction (model().commandTarget(), 0, points), "Move Chop");
    }
    EXPECT_GE (undoSteps(), EditorCommands::undoTransactionsKept);
}

TEST_F (EditorUndoFunnelTest, CommandsWithoutATrackActOnThePagesTrackAndTheFirstOnTheRecordPage)
{
    // Each pair is a page and its expected track: page 4 gives track 3 and page 9 gives track 8,
    // while pages 0 and 1 both give track 0.
    for (auto [page, track] : { std::pair { 0, 0 }, { 1, 0 }, { 4, 3 }, { 9, 8 } })
    {
        model().activePage.activePage.store (page);
        EXPECT_EQ (editor().currentTrack(), track) << page;
    }
}
} // namespace korvo::test
