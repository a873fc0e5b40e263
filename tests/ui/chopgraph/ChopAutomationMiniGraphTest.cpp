/*
 * Drives the automation graph with mouse events at computed pixels and compares its working lane,
 * the stored chop, the undo steps, the texts and the painted image. The graph works on its own
 * copy of a lane: a press or drag changes that copy, and the release writes it to the chop as one
 * step, while a right click deletes straight away. Changes made to the chop from outside reach the
 * graph through reloadAndRepaint, a lane switch, setSavedChop or tick, so the tests put one of
 * them before looking at the graph.
 */
#include "ui/chopgraph/ChopGraphFixture.h"

#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"

#include <memory>

using namespace korvo::test;

namespace
{
// The graph is 214 x 114: the plot is (7, 7, 200, 100), so position p sits at x = 7 + 2 p and a
// speed value v at y = 107 - (v + 12) x 100 / 24.
class ChopAutomationMiniGraphTest : public ChopGraphFixture
{
protected:
    // The pool has to exist before setSavedChop picks track 0, chop 0 from it. The pairs are start
    // and end in percent; the third chop is there to move into index 1 when the first is deleted.
    void SetUp() override
    {
        ChopGraphFixture::SetUp();
        givePool ({ { 0.0, 100.0 }, { 10.0, 20.0 }, { 30.0, 40.0 } });
        graph = std::make_unique<ChopAutomationMiniGraph> (editor());
        graph->setBounds (0, 0, 214, 114);
        graph->setVisible (true);
        graph->setSavedChop (0, 0);
    }

    void TearDown() override
    {
        // The graph was built on the fixture's editor, so it goes first, before the base class
        // takes its own parts down.
        graph.reset();
        ChopGraphFixture::TearDown();
    }

    static AutomationLane laneOf (std::initializer_list<std::pair<float, float>> points)
    {
        AutomationLane lane;
        lane.count = 0;
        for (const auto& [position, value] : points)
            lane.points[(size_t) lane.count++] = { position, value, 0.0f };
        return lane;
    }

    // Stores one lane as speed, volume and tempo, though not pitch, and reloads the graph, which
    // would otherwise keep its old copy. It adds no undo step, so tests can count from 0
    // afterwards.
    void giveLane (const AutomationLane& lane, int index = 0, bool snap = true)
    {
        changeChop (index, [&] (SavedChop& c)
                    {
                        c.speedLane = lane;
                        c.volumeLane = lane;
                        c.tempoLane = lane;
                        c.snapAutomationPoints = snap;
                    });
        graph->reloadAndRepaint();
    }

    // Holds for speed and pitch in the half range of -12 to 12: 25 percent and 3 semitones land at
    // x = 57, y = 107 - 15 x 100 / 24 = 44.5. Tempo and volume need their own scale.
    static juce::Point<float> point (float position, float speed) { return { 7.0f + 2.0f * position, 107.0f - (speed + 12.0f) * 100.0f / 24.0f }; }

    void rightClick (juce::Point<float> at) { press (*graph, at, SyntheticMouse::right()); }

    std::unique_ptr<ChopAutomationMiniGraph> graph;
};
} // namespace

TEST_F (ChopAutomationMiniGraphTest, AClickOnEmptySpaceAddsAPointThatDragsAndRecordsOneStep)
{
    // Snapping turns 3.2 into 3. The press alone inserts the point, as index 1 between the two end
    // points, and takes hold of it, so the drag moves the new point without a second click.
    press (*graph, point (25.0f, 3.2f));
    EXPECT_EQ (graph->getDragPoint(), 1);
    EXPECT_EQ (lastInfoText(), "25% of chop -> +3.0 st");
    dragTo (*graph, point (40.0f, -5.0f));
    EXPECT_EQ (lastInfoText(), "40% of chop -> -5.0 st");
    EXPECT_EQ (undoSteps(), 0);
    release (*graph, point (40.0f, -5.0f));

    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Automation Edit");
    const auto stored = storedChop (0).speedLane;
    ASSERT_EQ (stored.count, 3);
    EXPECT_NEAR (stored.points[1].position, 40.0f, 1.0e-4f);
    EXPECT_EQ (stored.points[1].value, -5.0f);

    // A press on a point that ends where it began records nothing.
    press (*graph, point (40.0f, -5.0f));
    EXPECT_EQ (graph->getDragPoint(), 1);
    release (*graph, point (40.0f, -5.0f));
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (ChopAutomationMiniGraphTest, TheEndPointsMoveOnlyUpAndDownAndCannotBeDeleted)
{
    giveLane (laneOf ({ { 0.0f, 0.0f }, { 50.0f, 2.0f }, { 100.0f, 0.0f } }));
    rightClick (point (0.0f, 0.0f));
    rightClick (point (100.0f, 0.0f));
    rightClick (point (70.0f, -8.0f));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (graph->getLane().count, 3);

    // Both drags also pull sideways, to 30 and to 60 percent, but the end points keep positions 0
    // and 100 and take just the new value.
    gesture (*graph, point (0.0f, 0.0f), point (30.0f, 9.0f));
    gesture (*graph, point (100.0f, 0.0f), point (60.0f, -4.0f));
    auto stored = storedChop (0).speedLane;
    EXPECT_EQ (stored.points[0].position, 0.0f);
    EXPECT_EQ (stored.points[0].value, 9.0f);
    EXPECT_EQ (stored.points[2].position, 100.0f);
    EXPECT_EQ (stored.points[2].value, -4.0f);
    EXPECT_EQ (undoSteps(), 2);

    // A middle point is deleted at once, as its own step.
    rightClick (point (50.0f, 2.0f));
    EXPECT_EQ (undoSteps(), 3);
    EXPECT_EQ (storedChop (0).speedLane.count, 2);
    EXPECT_EQ (graph->getLane().count, 2);
}

TEST_F (ChopAutomationMiniGraphTest, NewPointsNeedRoomBetweenTheirNeighboursAndAPlaceLeft)
{
    struct Case
    {
        AutomationLane lane;
        float x;
        int count;
        float insertedAt;
    };
    // A new point keeps 0.1 percent from its neighbours. The 0.15 gap between 50 and 50.15 cannot
    // give that on both sides, and 99.97 is pulled back to 99.9. x = 207 is the end point's own
    // position, x = 212 lies right of the plot, and a lane with one point has no pair of
    // neighbours to insert between.
    const Case cases[] = {
        { laneOf ({ { 0.0f, 0.0f }, { 50.0f, 0.0f }, { 50.15f, 0.0f }, { 100.0f, 0.0f } }), 7.0f + 2.0f * 50.07f, 4, -1.0f },
        { laneOf ({ { 0.0f, 0.0f }, { 100.0f, 0.0f } }), 7.0f + 2.0f * 99.97f, 3, 99.9f },
        { laneOf ({ { 0.0f, 0.0f }, { 100.0f, 0.0f } }), 207.0f, 2, -1.0f },
        { laneOf ({ { 0.0f, 0.0f }, { 100.0f, 0.0f } }), 212.0f, 2, -1.0f },
        { laneOf ({ { 0.0f, 0.0f } }), 100.0f, 1, -1.0f },
    };
    for (const auto& c : cases)
    {
        giveLane (c.lane);
        const auto steps = undoSteps();
        // At y = 20 the press is far above the points at y = 57, so it cannot take hold of one.
        // Releasing at the same spot still records a step when a point went in, since the press
        // changed the lane.
        gesture (*graph, { c.x, 20.0f }, { c.x, 20.0f });
        EXPECT_EQ (graph->getLane().count, c.count) << c.x;
        if (c.insertedAt >= 0.0f)
        {
            EXPECT_NEAR (graph->getLane().points[(size_t) c.count - 2].position, c.insertedAt, 1.0e-4f);
            EXPECT_EQ (undoSteps(), steps + 1);
        }
        else
        {
            EXPECT_EQ (graph->getDragPoint(), -1);
            EXPECT_EQ (undoSteps(), steps);
        }
    }
}

TEST_F (ChopAutomationMiniGraphTest, SixteenPointsShowNoGhostAndTakeNoMore)
{
    // Sixteen points from 0 to 100 fill the lane. The probe at 10 percent lies between those at
    // 6.7 and 13.3, with room to spare, so the refusal comes from the count.
    AutomationLane full;
    full.count = 16;
    for (int i = 0; i < 16; ++i)
        full.points[(size_t) i] = { i * 100.0f / 15.0f, 0.0f, 0.0f };
    giveLane (full);

    graph->mouseEnter (SyntheticMouse::event (*graph, point (10.0f, 8.0f), {}));
    EXPECT_FALSE (graph->getHoverLayer().getState().visible);
    gesture (*graph, point (10.0f, 8.0f), point (10.0f, 8.0f));
    EXPECT_EQ (graph->getLane().count, 16);
    EXPECT_EQ (undoSteps(), 0);

    // Lowering the count drops the last entry, so the same spot can take a point now. 8.2 snaps to
    // 8, and the ghost sits at the snapped height, not under the pointer.
    full.count = 15;
    giveLane (full);
    graph->mouseMove (SyntheticMouse::event (*graph, point (10.0f, 8.2f), {}));
    const auto& ghost = graph->getHoverLayer().getState();
    EXPECT_TRUE (ghost.visible);
    EXPECT_FALSE (ghost.active);
    EXPECT_EQ (juce::Point<float> (ghost.x, ghost.y), point (10.0f, 8.0f));
    EXPECT_EQ (ghost.label, "+8.0 st @ 10%");
}

TEST_F (ChopAutomationMiniGraphTest, SnappingKeepsWholeUnitsInsideTheLanesRange)
{
    struct Case
    {
        bool fullRange, snap;
        float y, value;
    };
    // Heights far outside the plot stop at the range's end. y = 44 gives 63 x 24 / 100 - 12 =
    // 3.12, snapped to 3; in the full range y = 45 gives 62 x 48 / 100 - 24 = 5.76, snapped to 6;
    // unsnapped in the half range it gives 2.88.
    const Case cases[] = {
        { false, true, -500.0f, 12.0f }, { false, true, 500.0f, -12.0f }, { false, true, 44.0f, 3.0f },
        { true, true, -500.0f, 24.0f },  { true, true, 45.0f, 6.0f },     { false, false, 45.0f, 2.88f },
    };
    for (const auto& c : cases)
    {
        changeChop (0, [&c] (SavedChop& chop)
                    {
                        chop.fullRangeAutomation = c.fullRange;
                        chop.snapAutomationPoints = c.snap;
                        // A fresh lane puts point 0 back at value 0, which is at y = 57 in both
                        // ranges, so the press below finds it whatever the last case left.
                        chop.speedLane = AutomationLane {};
                    });
        graph->reloadAndRepaint();
        press (*graph, point (0.0f, 0.0f));
        dragTo (*graph, { 7.0f, c.y });
        EXPECT_NEAR (graph->getLane().points[0].value, c.value, 1.0e-4f) << c.y << (c.fullRange ? " full" : "");
        release (*graph, { 7.0f, c.y });
    }
    EXPECT_EQ (graph->hintText(), "Drag points to shape the curve, click empty space to add, right-click a point to delete");
    changeChop (0, [] (SavedChop& chop) { chop.snapAutomationPoints = true; });
    graph->reloadAndRepaint();
    EXPECT_EQ (graph->hintText(),
               "Drag points to shape the curve, click empty space to add, right-click a point to delete (snapping to whole st)");
}

TEST_F (ChopAutomationMiniGraphTest, TheGridStepFollowsTheRangeAndTheHeight)
{
    struct Case
    {
        int lane;
        bool fullRange;
        int height;
        float step;
    };
    // The step grows until the lines stand far enough apart. On the 100 px plot, 24 semitones in
    // steps of 2 give 8.3 px where 1 would give 4.2, and 48 need 5, for 10.4 px. At height 20 the
    // plot is 6 px and even the step of 100 gives 2.5; at height 14 no plot is left and the step
    // is 1.
    const Case cases[] = {
        { 0, false, 114, 2.0f }, { 0, true, 114, 5.0f },  { 2, false, 114, 10.0f }, { 2, true, 114, 20.0f },
        { 3, false, 114, 2.0f }, { 3, true, 114, 5.0f },  { 0, false, 400, 1.0f },  { 2, true, 20, 100.0f },
        { 2, false, 14, 1.0f },
    };
    for (const auto& c : cases)
    {
        changeChop (0, [&c] (SavedChop& chop) { chop.fullRangeAutomation = c.fullRange; });
        graph->setSize (214, c.height);
        graph->showLane (c.lane);
        // showLane does nothing when the lane is already shown, as in the second case, so the
        // reload is what brings in a changed range.
        graph->reloadAndRepaint();
        EXPECT_EQ (graph->gridStep(), c.step) << c.lane << " " << c.fullRange << " " << c.height;
    }
}

TEST_F (ChopAutomationMiniGraphTest, TheTempoGridAndTheVolumeZeroLineAreDrawnAtTheirValues)
{
    // Track B holds no audio: lines and labels without bars.
    givePool ({ { 0.0, 100.0 } }, 1);
    // Both lanes are flat at -12, which puts the tempo curve at y = 67 and the volume curve on the
    // bottom edge, off the rows sampled below.
    changeChop (0, [] (SavedChop& c)
                { c.volumeLane = c.tempoLane = AutomationLane {};
                  for (auto* lane : { &c.volumeLane, &c.tempoLane })
                      lane->points[0].value = lane->points[1].value = -12.0f; }, 1);
    graph->setSavedChop (1, 0);
    graph->showLane (2);
    auto image = renderGraph (*graph);

    // y of a tempo offset v: 107 - (v + 60) x 100 / 120.
    const auto rowOf = [] (float v) { return (int) (107.0f - (v + 60.0f) * 100.0f / 120.0f); };
    for (const auto v : { -50.0f, -10.0f, 10.0f, 40.0f })
        EXPECT_EQ (image.getPixelAt (150, rowOf (v)).getAlpha(), 0x12) << v;
    // The zero line is heavier than the other grid lines, and 5 BPM falls between two of them,
    // where nothing may be painted.
    EXPECT_EQ (image.getPixelAt (150, rowOf (0.0f)).getAlpha(), 0x26);
    EXPECT_EQ (image.getPixelAt (150, rowOf (5.0f)).getAlpha(), 0);

    const auto labelInk = [&image] (int row)
    {
        auto ink = 0;
        for (int y = row - 4; y < row; ++y)
            for (int x = 7; x < 31; ++x)
                ink += image.getPixelAt (x, y).getAlpha();
        return ink;
    };
    EXPECT_GT (labelInk (rowOf (20.0f)), 0);
    EXPECT_GT (labelInk (rowOf (-60.0f) + 1), 0);
    EXPECT_EQ (labelInk (rowOf (10.0f)), 0);
    EXPECT_EQ (labelInk (rowOf (30.0f)), 0);

    // The volume lane's zero line two thirds of the way up the plot.
    graph->showLane (3);
    image = renderGraph (*graph);
    // The volume lane runs from -12 to 6, so 0 is at y = 107 - 12 x 100 / 18 = 40. Row 57 is where
    // the other lanes have their zero.
    EXPECT_EQ (image.getPixelAt (150, 40).getAlpha(), 0x26);
    EXPECT_EQ (image.getPixelAt (150, 57).getAlpha(), 0);
}

TEST_F (ChopAutomationMiniGraphTest, PointsAreDrawnInTheLaneColourAndTheDraggedOneWhite)
{
    giveLane (laneOf ({ { 0.0f, 0.0f }, { 25.0f, 3.0f }, { 100.0f, 0.0f } }));
    auto image = renderGraph (*graph);
    const auto at = point (25.0f, 3.0f);
    EXPECT_EQ (image.getPixelAt ((int) at.x, (int) at.y), juce::Colour (0xFF3888F7));

    press (*graph, at);
    image = renderGraph (*graph);
    // The marker of the dragged point over it, and its own dot white underneath.
    EXPECT_EQ (image.getPixelAt ((int) at.x, (int) at.y), juce::Colours::white);
    EXPECT_EQ (graph->getHoverLayer().getState().label, "+3.0 st @ 25%");
    release (*graph, at);
}

TEST_F (ChopAutomationMiniGraphTest, HoverTextsNameTheValueUnitAndPlace)
{
    changeChop (0, [] (SavedChop& c)
                {
                    c.snapAutomationPoints = false;
                    c.volumeLane.count = 3;
                    c.volumeLane.points[1] = { 60.0f, -4.5f, 0.0f };
                    c.volumeLane.points[2] = { 100.0f, 0.0f, 0.0f };
                });
    graph->showLane (3);
    // Volume: y = 107 - (v + 12) x 100 / 18.
    const juce::Point<float> at { 127.0f, 107.0f - 7.5f * 100.0f / 18.0f };
    graph->mouseEnter (SyntheticMouse::event (*graph, at, {}));
    EXPECT_EQ (graph->getHoverPoint(), 1);
    EXPECT_EQ (lastInfoText(), "60% of chop -> -4.5 dB");
    EXPECT_EQ (graph->getHoverLayer().getState().label, "-4.5 dB @ 60%");
    EXPECT_EQ (graph->getHoverLayer().getState().colour, juce::Colour (0xFF22C55E));

    graph->mouseMove (SyntheticMouse::event (*graph, { 50.0f, 100.0f }, {}));
    EXPECT_EQ (lastInfoText(), "Drag points to shape the curve, click empty space to add, right-click a point to delete");
    graph->mouseExit (SyntheticMouse::event (*graph, { 300.0f, 100.0f }, {}));
    EXPECT_EQ (lastInfoText(), "");
    EXPECT_FALSE (graph->getHoverLayer().getState().visible);
}

TEST_F (ChopAutomationMiniGraphTest, SwitchingLanesReloadsAndTheSameLaneDoesNothing)
{
    changeChop (0, [] (SavedChop& c)
                {
                    c.pitchLane.count = 3;
                    c.pitchLane.points[1] = { 50.0f, 5.0f, 0.0f };
                    c.pitchLane.points[2] = { 100.0f, 0.0f, 0.0f };
                });
    graph->showLane (0);
    EXPECT_EQ (graph->getLane().count, 2);
    graph->showLane (1);
    EXPECT_EQ (graph->getLane().count, 3);
    EXPECT_EQ (graph->dragText (1), "50% of chop -> +5.0 st");

    // A lane switch ends a drag without recording it.
    press (*graph, point (50.0f, 5.0f));
    dragTo (*graph, point (50.0f, -5.0f));
    graph->showLane (2);
    release (*graph, point (50.0f, -5.0f));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (graph->getDragPoint(), -1);
    graph->showLane (7);
    EXPECT_EQ (graph->getLaneIndex(), 2);
}

TEST_F (ChopAutomationMiniGraphTest, ADeleteDuringADragKeepsTheReleaseOutOfTheChopThatMovedIn)
{
    graph->setSavedChop (0, 1);
    press (*graph, point (30.0f, 4.0f));
    ASSERT_EQ (graph->getDragPoint(), 1);
    dragTo (*graph, point (40.0f, 6.0f));
    // Deleting chop 0 moves the chop at 30 to 40 percent down to index 1, the index being dragged.
    // The tick makes the graph notice, and the release must then leave that chop alone.
    editor().savedChops().deleteSavedChop (0, 0);
    graph->tick();
    const auto before = storedChop (1);
    ASSERT_EQ (before.startPercent, 30.0);
    release (*graph, point (40.0f, 6.0f));

    EXPECT_EQ (storedChop (1), before);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (graph->getLane(), before.speedLane);
}

TEST_F (ChopAutomationMiniGraphTest, TheGhostFollowsTheMouseAtMostEveryNineMilliseconds)
{
    // The graph reads its time from this variable, so time passes just when the test adds to it: 9
    // ms after the last move the ghost stays at x = 47, and at 10 ms it follows to 67.
    juce::uint32 now = 1000;
    graph->millisecondCounter = [&now] { return now; };
    graph->mouseEnter (SyntheticMouse::event (*graph, point (20.0f, 0.0f), {}));
    EXPECT_EQ (graph->getHoverLayer().getState().x, point (20.0f, 0.0f).x);

    now += 9;
    graph->mouseMove (SyntheticMouse::event (*graph, point (30.0f, 0.0f), {}));
    EXPECT_EQ (graph->getHoverLayer().getState().x, point (20.0f, 0.0f).x);
    now += 1;
    graph->mouseMove (SyntheticMouse::event (*graph, point (30.0f, 0.0f), {}));
    EXPECT_EQ (graph->getHoverLayer().getState().x, point (30.0f, 0.0f).x);
    // Reaching a point shows its marker at once.
    graph->mouseMove (SyntheticMouse::event (*graph, point (100.0f, 0.0f), {}));
    // No time has passed since the ghost last moved, so a point's marker is shown without waiting.
    EXPECT_TRUE (graph->getHoverLayer().getState().active);
}
