/*
 * Exercises the chop commands on track 0: the count, the mode, single chop points, clicks on the
 * waveform and the voice display. Each test prepares the model, calls a command and then reads
 * back the model, the undo history and the info text. The fixture's analysis puts the point of
 * priority n at 1.5 * n percent and starts with a count of 12, and most of the expected numbers
 * follow from that. Undo steps are counted to show that a refused or unchanged edit leaves no
 * trace in the history.
 */
#include "ui/commands/EditorCommandsFixture.h"

namespace korvo::test
{
class ChopCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        giveAnalysis (0);
    }

    ChopCommands& chops() { return editor().chops(); }
    Model::ChopPoints points() { return model().copyChopPoints (0); }

    // Returns a reference into the record passed in, so a caller that keeps the result must keep
    // that record in a variable too. When nothing matches, the test is marked as failed and the
    // first point stands in, so the reference stays valid.
    const ChopPoint& pointOfPriority (const Model::ChopPoints& record, int priority)
    {
        for (const auto& point : record.points)
            if (point.priority == priority)
                return point;
        ADD_FAILURE() << "no point of priority " << priority;
        return record.points[0];
    }

    // Writes straight to the model, which records no undo step, so tests can prepare points
    // without disturbing their step counts. The points are sorted again because a changed position
    // can break their order.
    void editPoints (std::function<void (Model::ChopPoints&)> change)
    {
        auto record = points();
        change (record);
        ChopCommands::sortPoints (record.points);
        model().setChopPoints (0, record);
    }
};

TEST_F (ChopCommandsTest, TheCountIsClampedAndAnUnchangedCountRecordsNothing)
{
    struct Case { int requested; int stored; int steps; };
    // The steps add up over the loop, starting from a count of 12. 55 becomes 40 and -3 becomes 0,
    // one step each; 0 is already stored, so the total stays at 2; 12 makes the third.
    for (auto c : { Case { 55, 40, 1 }, Case { -3, 0, 2 }, Case { 0, 0, 2 }, Case { 12, 12, 3 } })
    {
        chops().setChopCount (c.requested);
        EXPECT_EQ (chops().getChopCount(), c.stored) << c.requested;
        EXPECT_EQ (undoSteps(), c.steps) << c.requested;
    }
    EXPECT_EQ (lastUndoName(), "Chop Count Change");
}

TEST_F (ChopCommandsTest, LoweringTheCountSendsHiddenPointsHomeButKeepsLockedOnesInPlace)
{
    // With 20 points shown, both edited ones are visible before the count drops. Their ranked
    // places are 15.0 for priority 10 and 22.5 for priority 15.
    model().trackChopCount (0).store (20);
    editPoints ([] (Model::ChopPoints& r)
                {
                    for (auto& p : r.points)
                    {
                        if (p.priority == 10)
                            p.positionPercent = 15.7;
                        if (p.priority == 15)
                        {
                            p.positionPercent = 23.1;
                            p.locked = true;
                        }
                    }
                });

    chops().setChopCount (8);
    const auto after = points();
    EXPECT_DOUBLE_EQ (pointOfPriority (after, 10).positionPercent, 15.0);
    EXPECT_DOUBLE_EQ (pointOfPriority (after, 15).positionPercent, 23.1);

    const auto infos = chops().getChopPointInfos (false);
    // Eight points by count, ending at 8 * 1.5 = 12 percent, plus the locked one, which stays
    // listed although its priority of 15 is beyond the count. Being at 23.1 it comes last.
    ASSERT_EQ (infos.size(), 9u);
    EXPECT_TRUE (infos.back().locked);
    EXPECT_DOUBLE_EQ (infos.back().positionPercent, 23.1);
}

TEST_F (ChopCommandsTest, ASliderDragIsOneStepOrNoneWhenItEndsWhereItBegan)
{
    chops().beginChopCountDrag();
    // The drag passes through 20 and 30 but ends on the starting count of 12, so the start and end
    // values decide whether a step is recorded, not the values between.
    for (int count : { 20, 30, 12 })
        chops().dragChopCount (count);
    chops().endChopCountDrag();
    EXPECT_EQ (undoSteps(), 0);

    chops().beginChopCountDrag();
    for (int count : { 13, 14, 16 })
        chops().dragChopCount (count);
    EXPECT_EQ (chops().getChopCount(), 16) << "the audio follows the slider while it moves";
    chops().endChopCountDrag();
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (chops().getChopCount(), 16);

    // One undo goes back to the count from before the drag, not to 14, the value before the last
    // movement.
    editor().undo();
    EXPECT_EQ (chops().getChopCount(), 12);
}

TEST_F (ChopCommandsTest, DroppingAPointInsideASavedChopSplitsItAndLeavesThePoint)
{
    model().setSavedChops (0, pool ({ { 10.0, 20.0 } }));
    // moveChopPoint takes percent, while placeChopPoint and playAtWaveformPosition take a fraction
    // of the track. Here 15.0 lies inside the saved chop 10..20, so the drop cuts that chop and
    // the dragged point stays at 1.5.
    chops().moveChopPoint (0, 15.0f, -1);

    const auto split = model().copySavedChops (0);
    ASSERT_EQ (split.count, 2);
    EXPECT_DOUBLE_EQ (split.chops[0].endPercent, 15.0);
    EXPECT_DOUBLE_EQ (split.chops[1].startPercent, 15.0);
    EXPECT_DOUBLE_EQ (split.chops[1].endPercent, 20.0);
    EXPECT_DOUBLE_EQ (chops().getChopPointInfos (false).front().positionPercent, 1.5);
    EXPECT_EQ (lastUndoName(), "Split Saved Chop");
    EXPECT_EQ (lastInfoText(), "Split into Chop 1 and Chop 2");
}

TEST_F (ChopCommandsTest, DroppingIntoAFullPoolChangesNothingAndSaysSo)
{
    auto full = pool ({ { 10.0, 20.0 } });
    // The fillers run from 51..51.5 upwards, clear of the drop at 15 percent, so the full pool is
    // the one reason for the refusal. Index 0 keeps the chop that would be split.
    for (int i = 1; i < Model::SavedChops::maxChops; ++i)
        full.chops[(size_t) i] = { i, 50.0 + i, 50.5 + i };
    full.count = Model::SavedChops::maxChops;
    model().setSavedChops (0, full);

    chops().moveChopPoint (0, 15.0f, -1);
    EXPECT_EQ (model().copySavedChops (0), full);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (lastInfoText(), "Pool is full: this page already holds 20 saved chops");
}

TEST_F (ChopCommandsTest, MovingLockingAndDeletingSinglePoints)
{
    // 2.0 is still below the next point at 3.0, so the moved point keeps index 0 and the following
    // calls address the same one.
    chops().moveChopPoint (0, 2.0f, -1);
    EXPECT_EQ (lastUndoName(), "Move Chop");
    EXPECT_DOUBLE_EQ (pointOfPriority (points(), 1).positionPercent, 2.0);

    chops().deleteChopPoint (0);
    EXPECT_EQ (undoSteps(), 1) << "an unlocked point cannot be deleted";

    chops().toggleChopPointLock (0);
    EXPECT_EQ (lastUndoName(), "Lock Chop");
    // Deleting a locked point does not remove it from the record: it loses its lock and returns to
    // its ranked position.
    chops().deleteChopPoint (0);
    EXPECT_EQ (lastUndoName(), "Delete Chop");
    const auto record = points();
    const auto& restored = pointOfPriority (record, 1);
    EXPECT_DOUBLE_EQ (restored.positionPercent, 1.5) << "back to its ranked place";
    EXPECT_FALSE (restored.locked);

    chops().toggleChopPointLock (0);
    chops().toggleChopPointLock (0);
    EXPECT_EQ (lastUndoName(), "Unlock Chop");

    editPoints ([] (Model::ChopPoints& r) { r.points[0].frozen = true; });
    const auto steps = undoSteps();
    chops().moveChopPoint (0, 5.0f, -1);
    chops().toggleChopPointLock (0);
    EXPECT_EQ (undoSteps(), steps) << "a frozen point is left alone";
}

TEST_F (ChopCommandsTest, PlacingTakesTheWeakestFreePointUntilAllArePinned)
{
    editPoints ([] (Model::ChopPoints& r)
                {
                    // Priority 40 is given both the lowest rank and the oldest play stamp, so it
                    // is the clear choice to be moved, from its ranked 60 percent to 50.
                    for (auto& p : r.points)
                        p.lastPlayedStamp = p.priority == 40 ? 0.0 : 1.0;
                });
    chops().placeChopPoint (0.5f, -1);
    EXPECT_EQ (lastUndoName(), "Place Locked Chop");
    const auto record = points();
    const auto& placed = pointOfPriority (record, 40);
    EXPECT_DOUBLE_EQ (placed.positionPercent, 50.0);
    EXPECT_TRUE (placed.locked);

    editPoints ([] (Model::ChopPoints& r)
                {
                    // The conditional yields the member itself, so the assignment sets locked on
                    // even priorities and frozen on odd ones. No point is left free, which shows
                    // that frozen points count as taken too.
                    for (auto& p : r.points)
                        (p.priority % 2 == 0 ? p.locked : p.frozen) = true;
                });
    const auto steps = undoSteps();
    chops().placeChopPoint (0.7f, -1);
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_EQ (lastInfoText(), "All chops are locked; unlock one first");
}

TEST_F (ChopCommandsTest, ChangingTheModeMergesItsRankingAndKeepsLockedPoints)
{
    editPoints ([] (Model::ChopPoints& r)
                {
                    // The second ranking sits at 0.75, 2.25, 3.75 and so on, halfway between the
                    // multiples of 1.5, so a position from it cannot be mistaken for one of the
                    // old points.
                    for (int i = 0; i < numChopPoints; ++i)
                        r.spaceyRanking[(size_t) i] = chopPoint (0.75 + 1.5 * i, i + 1);
                    r.points[0].positionPercent = 0.2;
                    r.points[0].locked = true;
                });

    // 7 is clamped to the last mode, 1. That is why setting 1 afterwards changes nothing and the
    // history stays at one step.
    chops().setChopMode (7);
    EXPECT_EQ (chops().getChopMode(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Mode Change");
    const auto merged = points();
    EXPECT_TRUE (merged.points[0].locked);
    EXPECT_DOUBLE_EQ (merged.points[0].positionPercent, 0.2);
    EXPECT_DOUBLE_EQ (merged.points[1].positionPercent, 0.75) << "the spacey ranking replaced the points";

    chops().setChopMode (1);
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (ChopCommandsTest, AWaveformClickPlaysTheSavedChopTheGapOrTheSegment)
{
    // Twelve boundaries from 1.5 to 18 percent: 37.5 lies in the last segment, 18..100.
    EXPECT_EQ (chops().playAtWaveformPosition (0.375f, -1, 0.30f, 0.45f), -2);
    EXPECT_TRUE (editor().gapPlaying);
    EXPECT_EQ (lastInfoText(), "Playing the free gap: 15.00% of the track");

    // Passing -1 for both gap ends means there is no gap, so the segment plays. 2 percent lies
    // between the boundaries 1.5 and 3.0, which is segment 1, as 0..1.5 is segment 0.
    EXPECT_EQ (chops().playAtWaveformPosition (0.02f, -1, -1.0f, -1.0f), 1);
    EXPECT_FALSE (editor().gapPlaying);
    EXPECT_EQ (editor().pressedSavedChop.savedChop, -1);

    // A saved chop now covers the same spot. The return value stays 1, and pressedSavedChop is
    // what tells the two cases apart.
    model().setSavedChops (0, pool ({ { 1.5, 3.0 } }));
    EXPECT_EQ (chops().playAtWaveformPosition (0.02f, -1, -1.0f, -1.0f), 1);
    EXPECT_EQ (editor().pressedSavedChop.track, 0);
    EXPECT_EQ (editor().pressedSavedChop.savedChop, 0);
}

TEST_F (ChopCommandsTest, AClickWithoutBoundariesSeeksAndClearsTheStop)
{
    auto record = points();
    // Without a valid analysis there are no boundaries, so even the gap passed to the click is not
    // played and the result is -1.
    record.analysisValid = false;
    model().setChopPoints (0, record);
    model().runtimeStatus.playbackStopped.store (true);

    EXPECT_EQ (chops().playAtWaveformPosition (0.4f, -1, 0.1f, 0.2f), -1);
    EXPECT_FALSE (model().runtimeStatus.playbackStopped.load());
    EXPECT_TRUE (chops().getChopPointInfos (true).empty());
}

TEST_F (ChopCommandsTest, SegmentsCountAnImplicitFirstSegmentBeforeTheFirstBoundary)
{
    struct Case { std::vector<double> boundaries; double percent; int segment; };
    // A boundary belongs to the segment it starts, so 10.0 gives 1. When the first boundary is at
    // 0 there is nothing before it, and segment 0 starts there: 25 percent is then in segment 1
    // rather than 2.
    for (const auto& c : { Case { {}, 50.0, -1 }, Case { { 10.0, 20.0 }, 5.0, 0 }, Case { { 10.0, 20.0 }, 10.0, 1 },
                           Case { { 10.0, 20.0 }, 99.0, 2 }, Case { { 0.0, 20.0 }, 5.0, 0 }, Case { { 0.0, 20.0 }, 25.0, 1 } })
        EXPECT_EQ (ChopCommands::findChopSegmentIndex (c.boundaries, (int) c.boundaries.size(), c.percent), c.segment) << c.percent;
}

TEST_F (ChopCommandsTest, ClearingResetsTheTrackAndNoOlderStepCanBringItsRecordsBack)
{
    model().setSavedChops (0, pool ({ { 30.0, 40.0 } }));
    chops().setChopCount (20);
    chops().moveChopPoint (0, 2.0f, -1);
    // The count change and the move are the two steps on the history; the saved chop was written
    // to the model directly. Both must be there for the failed undo below to mean something.
    ASSERT_EQ (undoSteps(), 2);

    chops().clearChops();
    EXPECT_EQ (chops().getChopCount(), 12);
    EXPECT_EQ (model().copySavedChops (0).count, 0);
    EXPECT_DOUBLE_EQ (pointOfPriority (points(), 1).positionPercent, 1.5);
    EXPECT_EQ (lastInfoText(), "Cleared saved chops and markers");

    EXPECT_FALSE (editor().undo());
    EXPECT_EQ (chops().getChopCount(), 12);
    EXPECT_DOUBLE_EQ (pointOfPriority (points(), 1).positionPercent, 1.5);
}
} // namespace korvo::test

namespace korvo::test
{
TEST_F (ChopCommandsTest, VoiceSlotsCopyTheBusyVoicesAndFillTheRestAsEmpty)
{
    auto& status = model().runtimeStatus;
    for (auto& track : status.voiceTrack)
        track.store (-1);
    status.voiceTrack[2].store (4);
    status.voiceSaved[2].store (1);
    status.voiceSavedIndex[2].store (3);
    status.voiceChop[2].store (7);
    status.voicePosition[2].store (12.5f);
    status.voiceStart[2].store (10.0f);
    status.voiceEnd[2].store (20.0f);
    // Voice 5 has no track but still holds a position from earlier use. The slot must not pass
    // that value on, so it is set to 99 to make a leak visible.
    status.voicePosition[5].store (99.0f);

    std::array<VoiceSlotInfo, 8> slots;
    // The return value is the number of busy voices, while each voice keeps its own slot index:
    // voice 2 fills slot 2, not slot 0.
    EXPECT_EQ (chops().getVoiceSlots (slots), 1);
    EXPECT_EQ (slots[2].track, 4);
    EXPECT_EQ (slots[2].savedChopIndex, 3);
    EXPECT_EQ (slots[2].chop, 7);
    EXPECT_EQ (slots[2].end, 20.0f);
    EXPECT_EQ (slots[5].track, -1);
    EXPECT_EQ (slots[5].position, -1.0f) << "an empty voice shows no position";
    EXPECT_EQ (slots[5].savedChop, 0);
}
} // namespace korvo::test
