/*
 * Exercises the pool of saved chops on track 0: saving, naming, splitting, merging, resizing,
 * moving and switching them, and the fixed-length frames that can be saved into it. Positions are
 * stored in percent of the track, while calls that come from the waveform pass fractions from 0 to
 * 1. Chops are addressed by their index in the pool, which shifts when an earlier one is deleted,
 * and each also carries an id of its own. Tests fill the model directly, so the undo count covers
 * only the commands they call.
 */
#include "ui/commands/EditorCommandsFixture.h"

namespace korvo::test
{
class SavedChopPoolCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        giveAnalysis (0);
    }

    SavedChopPoolCommands& saved() { return editor().savedChops(); }
    Model::SavedChops current() { return model().copySavedChops (0); }
    juce::String nameAt (int index) { return savedChopName (current().chops[(size_t) index]); }

    // Names are given to the first chops in order, so there must not be more names than spans;
    // chops without one keep what pool() gave them. The record is written to the model without an
    // undo step.
    void setPool (std::initializer_list<std::pair<double, double>> spans, std::initializer_list<const char*> names = {})
    {
        auto record = pool (spans);
        int i = 0;
        for (auto* name : names)
            setSavedChopName (record.chops[(size_t) i++], name);
        model().setSavedChops (0, record);
    }
};

TEST_F (SavedChopPoolCommandsTest, SavingARangeRefusesWhatIsTooNarrowFullOrAlreadySaved)
{
    // 0.5 to 0.5004 is 0.04 percent wide and refused, while 0.06 percent is accepted. The smallest
    // width lies between them; the resize test shows it as 0.05.
    EXPECT_EQ (saved().saveChopRange (0.5f, 0.5004f), -1);
    EXPECT_EQ (lastInfoText(), "Not enough free space here: the gap beside the saved chop is too small to hold another one");

    EXPECT_EQ (saved().saveChopRange (0.5f, 0.5006f), 0);
    EXPECT_EQ (lastUndoName(), "Save Chop To Pool");
    EXPECT_EQ (lastInfoText(), "Saved Chop 1 to this page's pool");
    EXPECT_FLOAT_EQ (current().chops[0].chopFadeOutSeconds, model().samplerEngineConfig.chopFadeOutSeconds.load());

    // The refusals after the first save add no step, so the history stays at one.
    EXPECT_EQ (saved().saveChopRange (0.5f, 0.5006f), -1);
    EXPECT_EQ (lastInfoText(), "This chop is already saved as Chop 1");
    EXPECT_EQ (saved().saveChopRange (0.6f, 0.6f), -1);
    EXPECT_EQ (undoSteps(), 1);

    auto full = pool ({});
    // The fillers start at 60 percent, so 10..20 is free and the refusal comes from the number of
    // chops, not from the lack of room.
    for (int i = 0; i < Model::SavedChops::maxChops; ++i)
        full.chops[(size_t) i] = { i, 60.0 + i, 60.5 + i };
    full.count = Model::SavedChops::maxChops;
    model().setSavedChops (0, full);
    EXPECT_EQ (saved().saveChopRange (0.1f, 0.2f), -1);
    EXPECT_EQ (lastInfoText(), "Pool is full: this page already holds 20 saved chops");
}

TEST_F (SavedChopPoolCommandsTest, EndsSnapToABoundaryWithinATenThousandthOfAPercent)
{
    // 18 percent is the twelfth boundary, 12 * 1.5. An end 0.00005 away is stored as exactly 18.0,
    // so a chop and its boundary compare as equal despite float rounding.
    ASSERT_EQ (saved().saveChopRange (0.10f, (18.0f - 0.00005f) / 100.0f), 0);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 18.0);

    // This range overlaps the chop just saved at 10..18 and is still accepted: saved chops may
    // overlap, but the same range is refused.
    ASSERT_EQ (saved().saveChopRange (0.02f, (18.0f + 0.001f) / 100.0f), 1);
    EXPECT_NEAR (current().chops[1].endPercent, 18.001, 1.0e-5) << "0.001 percent away does not snap";

    // An empty record has no valid boundaries, and saving then depends on chops being revealed
    // first, even for a range that is wide enough.
    model().setChopPoints (0, Model::ChopPoints {});
    EXPECT_EQ (saved().saveChopRange (0.5f, 0.6f), -1);
    EXPECT_EQ (lastInfoText(), "No chops to save yet: import audio and reveal chops with the slider first");
}

TEST_F (SavedChopPoolCommandsTest, NewAndDuplicatedChopsTakeTheFirstFreeNameAndNumber)
{
    setPool ({ { 10.0, 20.0 }, { 30.0, 40.0 }, { 50.0, 60.0 }, { 70.0, 80.0 } }, { "Chop 1", "Chop 3", "Kick", "Chop 3b" });
    // The ids become 0, 3, 2 and 4, so 1 is the lowest free id. Name and id are chosen separately:
    // "Chop 2" is the first unused name although the new id is 1.
    auto record = current();
    record.chops[1].id = 3;
    record.chops[3].id = 4;
    model().setSavedChops (0, record);

    ASSERT_EQ (saved().saveChopRange (0.85f, 0.9f), 4);
    EXPECT_EQ (nameAt (4), "Chop 2");
    EXPECT_EQ (current().chops[4].id, 1);

    struct Case { int source; const char* copyName; };
    // A plain "Chop n" name gets the next free number: 1, 2 and 3 are taken, so the copy is "Chop
    // 4". Other names get " copy" added, and "Chop 3b" counts as such a name.
    for (auto c : { Case { 1, "Chop 4" }, Case { 2, "Kick copy" }, Case { 3, "Chop 3b copy" } })
    {
        saved().duplicateSavedChop (0, c.source);
        const auto pool = current();
        EXPECT_EQ (savedChopName (pool.chops[(size_t) pool.count - 1]), c.copyName);
        EXPECT_DOUBLE_EQ (pool.chops[(size_t) pool.count - 1].startPercent, pool.chops[(size_t) c.source].startPercent);
    }
    EXPECT_EQ (lastUndoName(), "Duplicate Saved Chop");
    // The message counts from 1, so source index 3 and the copy at index 7 read as 4 and 8. Ids 0
    // to 4 were in use, so the three copies take 5, 6 and 7.
    EXPECT_EQ (lastInfoText(), "Duplicated 4 as 8");
    EXPECT_EQ (current().chops[7].id, 7);
}

TEST_F (SavedChopPoolCommandsTest, DeletingMovesLaterChopsUpAndFreesTheNumber)
{
    setPool ({ { 10.0, 20.0 }, { 30.0, 40.0 }, { 50.0, 60.0 } });
    saved().deleteSavedChop (0, 0);
    EXPECT_EQ (current().count, 2);
    EXPECT_DOUBLE_EQ (current().chops[0].startPercent, 30.0);
    // The slot left at the end is reset to a default chop, so whole records can be compared
    // without leftovers.
    EXPECT_EQ (current().chops[2], SavedChop {});
    saved().deleteSavedChop (0, 5);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (SavedChopPoolCommands::lowestFreeNumber (current()), 0);
}

TEST_F (SavedChopPoolCommandsTest, SplittingAndMergingAtABoundary)
{
    setPool ({ { 10.0, 20.0 } }, { "Kick" });
    auto record = current();
    record.chops[0].pitchSemitoneOffset = 3.0f;
    model().setSavedChops (0, record);

    // 10.04 percent would leave a first half of 0.04, below the smallest width.
    saved().splitSavedChopAt (0.1004f, -1);
    EXPECT_EQ (lastInfoText(), "Too close to the edge to split this chop");
    saved().splitSavedChopAt (0.5f, -1);
    EXPECT_EQ (current().count, 1) << "a position in no saved chop splits nothing";

    saved().splitSavedChopAt (0.15f, -1);
    auto split = current();
    ASSERT_EQ (split.count, 2);
    // 0.15f is a rounded float, so the cut is close to 15 but not exactly 15; both halves share
    // the same value.
    EXPECT_NEAR (split.chops[0].endPercent, 15.0, 1.0e-5);
    EXPECT_NEAR (split.chops[1].startPercent, 15.0, 1.0e-5);
    EXPECT_EQ (nameAt (0), "Kick");
    EXPECT_EQ (nameAt (1), "Chop 1");
    EXPECT_EQ (split.chops[1].pitchSemitoneOffset, 3.0f) << "the new half copies the chop's settings";
    EXPECT_EQ (lastInfoText(), "Split into Kick and Chop 1");

    // The merge takes the name of the left chop and the end of the right one, 20.0. The freed
    // boundary then has no second chop beside it, so merging again does nothing.
    saved().mergeSavedChopsAt (0.15f);
    EXPECT_EQ (lastUndoName(), "Merge Saved Chops");
    EXPECT_EQ (lastInfoText(), "Merged into Kick");
    ASSERT_EQ (current().count, 1);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 20.0);

    saved().mergeSavedChopsAt (0.15f);
    EXPECT_EQ (lastInfoText(), "Nothing to merge at this boundary");
}

TEST_F (SavedChopPoolCommandsTest, ResizingAndMovingKeepTheWidthAndTheEdgesApart)
{
    setPool ({ { 10.0, 20.0 } });
    // true picks the start edge, false the end edge. The start stops 0.05 before the end: 20 -
    // 0.05 = 19.95.
    saved().resizeSavedChop (0, true, 19.99);
    EXPECT_NEAR (current().chops[0].startPercent, 19.95, 1.0e-6);
    saved().resizeSavedChop (0, false, 120.0);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 100.0);
    EXPECT_EQ (lastUndoName(), "Resize Saved Chop");
    const auto steps = undoSteps();
    saved().resizeSavedChop (0, false, 100.0);
    EXPECT_EQ (undoSteps(), steps);

    setPool ({ { 10.0, 20.0 } });
    // The width of 10 is kept, so a move to 95 stops at 90..100 rather than shrinking the chop at
    // the end of the track.
    saved().moveSavedChop (0, 95.0);
    EXPECT_DOUBLE_EQ (current().chops[0].startPercent, 90.0);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 100.0);
    saved().moveSavedChop (0, -4.0);
    EXPECT_DOUBLE_EQ (current().chops[0].startPercent, 0.0);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 10.0);
    EXPECT_EQ (lastUndoName(), "Move Saved Chop");
}

TEST_F (SavedChopPoolCommandsTest, RenamingTrimsAndRefusesAnEmptyName)
{
    setPool ({ { 10.0, 20.0 } });
    saved().renameSavedChop (0, 0, "   ");
    EXPECT_EQ (lastInfoText(), "Chop names cannot be empty");
    saved().renameSavedChop (0, 0, "  Snare  ");
    EXPECT_EQ (nameAt (0), "Snare");
    saved().renameSavedChop (0, 0, "Snare");
    // Neither the blank name nor the repeated one is recorded; the one step is the change to
    // "Snare".
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Rename Saved Chop");
}

TEST_F (SavedChopPoolCommandsTest, PlaybackSwitchesExcludeEachOther)
{
    setPool ({ { 10.0, 20.0 } });
    saved().toggleSavedChopLoop (0, 0);
    saved().toggleSavedChopHold (0, 0);
    saved().toggleSavedChopOverlap (0, 0);
    // A copy of the chop, which is why it is read again after the next toggle. Overlap, switched
    // on last, has cleared loop and hold.
    auto chop = current().chops[0];
    EXPECT_TRUE (chop.allowOverlap);
    EXPECT_FALSE (chop.shouldLoop);
    EXPECT_FALSE (chop.holdToSustain);

    saved().toggleSavedChopLoop (0, 0);
    chop = current().chops[0];
    EXPECT_TRUE (chop.shouldLoop);
    EXPECT_FALSE (chop.allowOverlap);

    saved().toggleSavedChopReverse (0, 0);
    saved().toggleSavedChopTail (0, 0);
    EXPECT_TRUE (current().chops[0].isReversed);
    EXPECT_TRUE (current().chops[0].useTailFx);
    // Each toggle above is one step, even when it also clears another switch. Index 3 is outside
    // the pool and adds none.
    EXPECT_EQ (undoSteps(), 6);
    saved().toggleSavedChopTail (0, 3);
    EXPECT_EQ (undoSteps(), 6);
}

TEST_F (SavedChopPoolCommandsTest, AFixedFrameIsSizedByTempoAndCentredOnTheView)
{
    EXPECT_FALSE (saved().placeFixedFrame (120.0f, 4.0f, 3));
    EXPECT_EQ (lastInfoText(), "Import audio before framing a fixed length");

    // 8 * 48000 samples at 48000 Hz make 8 seconds. Four beats at 120 BPM last 2 seconds, a span
    // of 25 percent, and centred on the view's middle at 50 percent the frame starts at 37.5.
    giveAudio (0, 8 * 48000);
    model().runtimeStatus.sampleRate.store (48000.0f);
    editor().visibleRangeStart = 0.4f;
    editor().visibleRangeEnd = 0.6f;

    ASSERT_TRUE (saved().placeFixedFrame (120.0f, 4.0f, 3));
    auto frames = model().copyChopFrames (0);
    ASSERT_EQ (frames.count, 1);
    EXPECT_NEAR (frames.frames[0].spanPercent, 25.0, 1.0e-4);
    EXPECT_NEAR (frames.frames[0].startPercent, 37.5, 1.0e-4);
    EXPECT_EQ (lastUndoName(), "Place Fixed Frame");
    EXPECT_TRUE (lastInfoText().startsWith ("Framed 2s 0ms. Drag the grip to place it, hold Ctrl and click inside it to save"));

    EXPECT_FALSE (saved().placeFixedFrame (120.0f, 4.0f, 3));
    EXPECT_EQ (lastInfoText(), "A frame of that length already sits here. Slide it first, then frame another");

    // The tempo is clamped to 300 BPM, so four beats last 0.8 seconds, 10 percent of the track.
    // This frame shares the centre of the first one but differs in length, so it is allowed.
    ASSERT_TRUE (saved().placeFixedFrame (600.0f, 4.0f, 3));
    frames = model().copyChopFrames (0);
    EXPECT_EQ (frames.frames[1].targetBpm, 300.0f);
    EXPECT_NEAR (frames.frames[1].spanPercent, 10.0, 1.0e-4);

    // 40 beats at 20 BPM last 120 seconds, which cannot fit into 8.
    EXPECT_FALSE (saved().placeFixedFrame (20.0f, 40.0f, 3));
    EXPECT_EQ (lastInfoText(), "That length is 2m 0s 0ms of source, longer than this track's 8s 0ms");
}

TEST_F (SavedChopPoolCommandsTest, SavingAFrameMovesItIntoThePoolAsOneStep)
{
    Model::ChopFrames frames;
    frames.frames[0] = { 10.0, 5.0, 2, 120.0f };
    frames.frames[1] = { 40.0, 5.0, 2, 120.0f };
    frames.count = 2;
    model().setChopFrames (0, frames);

    // Adding to the pool and removing the frame share one step, so the single undo below restores
    // both. The later frame moves up and its old slot is reset.
    ASSERT_TRUE (saved().saveFramedChop (0, 0));
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Save Framed Chop To Pool");
    EXPECT_EQ (current().count, 1);
    const auto after = model().copyChopFrames (0);
    EXPECT_EQ (after.count, 1);
    EXPECT_DOUBLE_EQ (after.frames[0].startPercent, 40.0);
    EXPECT_EQ (after.frames[1], ChopFrame {});

    editor().undo();
    EXPECT_EQ (current().count, 0);
    EXPECT_EQ (model().copyChopFrames (0), frames);
    EXPECT_FALSE (saved().saveFramedChop (0, 5));
}
} // namespace korvo::test
