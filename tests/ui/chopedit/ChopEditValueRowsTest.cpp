#include "ui/chopedit/ChopEditFixture.h"

using namespace korvo::test;

namespace
{
class ChopEditValueRowsTest : public ChopEditFixture
{
protected:
    // The knob spans 250 px of drag over its whole range: the pixels that move it by delta.
    static float pixelsFor (int row, float delta)
    {
        const auto span = row == 2 ? 240.0f : row == 3 ? 36.0f : 48.0f;
        return delta * 250.0f / span;
    }
};
} // namespace

TEST_F (ChopEditValueRowsTest, ControlsCarryTheirIdsRangesAndLimits)
{
    const char* knobIds[] = { "chopEditSpeedKnob", "chopEditPitchKnob", "chopEditTempoKnob", "chopEditVolumeKnob" };
    const char* inputIds[] = { "chopEditSpeedInput", "chopEditPitchInput", "chopEditTempoInput", "chopEditVolumeInput" };
    const std::pair<double, double> ranges[] = { { -24, 24 }, { -24, 24 }, { -120, 120 }, { -24, 12 } };
    for (int r = 0; r < 4; ++r)
    {
        auto& slider = panel->getKnob (r).getSlider();
        EXPECT_EQ (panel->getKnob (r).getComponentID(), knobIds[r]);
        EXPECT_EQ (panel->getValueInput (r).getComponentID(), inputIds[r]);
        EXPECT_EQ (slider.getMinimum(), ranges[r].first);
        EXPECT_EQ (slider.getMaximum(), ranges[r].second);
        EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
        EXPECT_EQ (panel->getKnob (r).valueText(), "") << "the field under the knob shows the value";
    }
    EXPECT_TRUE (panel->getKnob (3).getKnobLookAndFeel().bipolar) << "volume's arc starts at 0 despite its range";

    edit (0, 1);
    for (auto* input : { &panel->getValueInput (0), &panel->getNameInput() })
    {
        input->showEditor();
        input->getCurrentTextEditor()->insertTextAtCaret (juce::String::repeatedString ("7", 60));
        EXPECT_EQ (input->getCurrentTextEditor()->getText().length(), input == &panel->getNameInput() ? 48 : 7);
        input->hideEditor (true);
    }
}

// A drag previews through the live override while the chop keeps its value, and its release
// records one step from the value the drag started at.
TEST_F (ChopEditValueRowsTest, AKnobDragPreviewsLiveAndCommitsOneStep)
{
    changeChop (0, [] (SavedChop& c) { c.pitchSemitoneOffset = 5.0f; });
    edit (0, 0);
    beginKnobDrag (1);
    for (float delta : { 0.6f, 1.3f, 2.3f })
    {
        moveKnob (1, pixelsFor (1, delta));
        EXPECT_TRUE (liveEdit().active.load());
        EXPECT_EQ (liveEdit().track.load(), track);
        EXPECT_EQ (liveEdit().savedChop.load(), 0);
        EXPECT_EQ (liveEdit().kind.load(), 1);
        EXPECT_EQ (chop().pitchSemitoneOffset, 5.0f) << "nothing is stored while dragging";
    }
    EXPECT_EQ (liveEdit().value.load(), 7.0f) << "SIMPLE snaps the preview to whole semitones";
    EXPECT_DOUBLE_EQ (panel->getKnob (1).getSlider().getValue(), 7.0);
    EXPECT_EQ (panel->getValueInput (1).getText(), "+7.0");

    endKnobDrag (1, pixelsFor (1, 2.3f));
    EXPECT_FALSE (liveEdit().active.load());
    EXPECT_EQ (liveEdit().value.load(), 0.0f);
    EXPECT_EQ (panel->getDragRow(), -1);
    EXPECT_EQ (chop().pitchSemitoneOffset, 7.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Pitch Change");
    editor().undo();
    EXPECT_EQ (chop().pitchSemitoneOffset, 5.0f);
}

TEST_F (ChopEditValueRowsTest, AdvanceKeepsTenthsAndOtherModesSnapHalvesToEven)
{
    edit (0, 1);
    dragKnob (1, pixelsFor (1, 2.3f));
    EXPECT_NEAR (chop().pitchSemitoneOffset, 2.3f, 1.0e-5f);
    EXPECT_EQ (panel->getValueInput (1).getText(), "+2.3");

    edit (0, 0);
    struct Case
    {
        double value;
        float snapped;
    };
    for (const auto& c : { Case { 2.5, 2.0f }, Case { 3.5, 4.0f }, Case { -2.5, -2.0f }, Case { 2.6, 3.0f } })
    {
        beginKnobDrag (2);
        panel->getKnob (2).getSlider().setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (liveEdit().value.load(), c.snapped) << c.value;
        endKnobDrag (2, 0.0f);
        EXPECT_EQ (chop().bpmPlusMinusOffset, c.snapped) << c.value;
    }
}

// The tempo preview stays within its commit range; the volume preview is passed on as it is.
TEST_F (ChopEditValueRowsTest, LivePreviewsClampTempoButNotVolume)
{
    edit (0, 1);
    beginKnobDrag (2);
    panel->getKnob (2).getSlider().setValue (200.0, juce::sendNotificationSync);
    EXPECT_EQ (liveEdit().value.load(), 120.0f);
    endKnobDrag (2, 0.0f);

    beginKnobDrag (3);
    panel->getKnob (3).getSlider().setValue (-24.0, juce::sendNotificationSync);
    EXPECT_EQ (liveEdit().value.load(), -24.0f);
    EXPECT_EQ (liveEdit().kind.load(), 3);
    endKnobDrag (3, 0.0f);
    EXPECT_EQ (chop().volumeDbOffset, -24.0f);
    EXPECT_EQ (undoSteps(), 2);
}

// A press and release without a move, a reset of a row that is 0 and a step past the range's end
// change nothing: no undo step, and an explore in progress survives the next poll.
TEST_F (ChopEditValueRowsTest, GesturesThatChangeNothingRecordNothing)
{
    changeChop (0, [] (SavedChop& c) { c.speedSemitoneOffset = 24.0f; });
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (1));
    explore().value.store (6.0f);

    dragKnob (2, 0.0f);
    SyntheticMouse::click (panel->getResetButton (3));
    SyntheticMouse::click (panel->getStepUpButton (0));
    typeInto (panel->getValueInput (0), "30");
    panel->tick();
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (explore().active.load());
    EXPECT_EQ (explore().value.load(), 6.0f);
    EXPECT_EQ (panel->getValueInput (0).getText(), "+24.0") << "the field shows what the chop keeps";

    SyntheticMouse::click (panel->getStepDownButton (0));
    EXPECT_EQ (chop().speedSemitoneOffset, 23.0f);
    EXPECT_EQ (undoSteps(), 1);
}

// Double-clicking a knob returns it to 0 as one step, reported as a drag like any other.
TEST_F (ChopEditValueRowsTest, ADoubleClickResetsTheRowAsOneStep)
{
    changeChop (0, [] (SavedChop& c) { c.pitchSemitoneOffset = -3.0f; });
    edit (0, 0);
    auto& slider = panel->getKnob (1).getSlider();
    slider.mouseDoubleClick (SyntheticMouse::event (slider, { 44.0f, 28.0f }));
    EXPECT_EQ (chop().pitchSemitoneOffset, 0.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Pitch Change");
    EXPECT_FALSE (liveEdit().active.load());
}

// Typed text is read as a number and committed at once, in any mode, without rounding; text
// that does not begin with a number is 0, and text that is no finite number is refused.
TEST_F (ChopEditValueRowsTest, TypedValuesCommitAndNonFiniteOnesAreRefused)
{
    struct Case
    {
        const char* text;
        float stored;
        bool commits;
    };
    const Case cases[] = {
        { "3.7", 3.7f, true }, { "+5", 5.0f, true },   { " -2.5x", -2.5f, true }, { "500", 120.0f, true },
        { "x", 0.0f, true },   { "nan", 0.0f, false }, { "inf", 0.0f, false },    { "-inf", 0.0f, false },
        { "1e999", 0.0f, false }, { "1e39", 0.0f, false },
    };
    edit (0, 0);
    for (const auto& c : cases)
    {
        changeChop (0, [] (SavedChop& chopToReset) { chopToReset.bpmPlusMinusOffset = 9.0f; });
        panel->tick();
        const auto steps = undoSteps();
        typeInto (panel->getValueInput (2), c.text);
        EXPECT_EQ (undoSteps() - steps, c.commits ? 1 : 0) << c.text;
        EXPECT_EQ (chop().bpmPlusMinusOffset, c.commits ? c.stored : 9.0f) << c.text;
        EXPECT_TRUE (std::isfinite (chop().bpmPlusMinusOffset)) << c.text;
        if (! c.commits)
        {
            EXPECT_EQ (panel->getValueInput (2).getText(), "+9.0") << c.text;
        }
    }
}

// While pitch is explored, its knob, field and step buttons move only the explored value, and
// SAVE commits it as one step; CANCEL keeps the chop's own value.
TEST_F (ChopEditValueRowsTest, ExploreWorksOnItsOwnValueUntilSavedOrCancelled)
{
    changeChop (0, [] (SavedChop& c) { c.pitchSemitoneOffset = 2.0f; });
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (1));
    EXPECT_EQ (explore().kind.load(), 1);
    EXPECT_EQ (explore().value.load(), 2.0f) << "the explore starts at the stored value";

    dragKnob (1, pixelsFor (1, 3.0f));
    EXPECT_NEAR (explore().value.load(), 5.0f, 1.0e-4f);
    EXPECT_FALSE (liveEdit().active.load()) << "an explored row is not previewed as a live edit";
    typeInto (panel->getValueInput (1), "-30");
    EXPECT_EQ (explore().value.load(), -24.0f);
    EXPECT_EQ (panel->getValueInput (1).getText(), "-24.0");
    SyntheticMouse::click (panel->getStepUpButton (1));
    EXPECT_EQ (explore().value.load(), -23.0f);
    typeInto (panel->getValueInput (1), "nan");
    EXPECT_EQ (explore().value.load(), -23.0f);
    EXPECT_EQ (chop().pitchSemitoneOffset, 2.0f);
    EXPECT_EQ (undoSteps(), 0);

    // A new value from a MIDI key reaches the row on the next poll.
    explore().value.store (7.0f);
    model().runtimeStatus.exploreCandidateSeq.fetch_add (1);
    panel->tick();
    EXPECT_EQ (panel->getValueInput (1).getText(), "+7.0");
    EXPECT_DOUBLE_EQ (panel->getKnob (1).getSlider().getValue(), 7.0);

    SyntheticMouse::click (panel->getCancelButton());
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (chop().pitchSemitoneOffset, 2.0f);
    EXPECT_EQ (panel->getValueInput (1).getText(), "+2.0");

    SyntheticMouse::click (panel->getExploreButton (1));
    explore().value.store (-4.0f);
    SyntheticMouse::click (panel->getSaveButton());
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (chop().pitchSemitoneOffset, -4.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Pitch Change");

    panel->tick();
    SyntheticMouse::click (panel->getExploreButton (1));
    SyntheticMouse::click (panel->getSaveButton());
    EXPECT_EQ (undoSteps(), 1) << "saving the value the chop holds is no step";
}

// Dragging tempo while pitch is explored previews and commits tempo; that commit's pool change
// then ends the explore, so SAVE is no longer offered.
TEST_F (ChopEditValueRowsTest, AnotherRowsDragEndsTheExploreThroughItsCommit)
{
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (1));
    beginKnobDrag (2);
    moveKnob (2, pixelsFor (2, 10.0f));
    EXPECT_EQ (liveEdit().kind.load(), 2);
    endKnobDrag (2, pixelsFor (2, 10.0f));
    EXPECT_NEAR (chop().bpmPlusMinusOffset, 10.0f, 1.0e-4f);
    panel->tick();
    EXPECT_FALSE (explore().active.load());
    EXPECT_FALSE (panel->getSaveButton().isVisible());
}

// A pool change in the middle of a drag (an undo from the keyboard) lets the drag go: its release
// writes nothing into whichever chop now holds that index.
TEST_F (ChopEditValueRowsTest, APoolChangeMidDragDropsTheDragsCommit)
{
    edit (1, 0);
    editor().savedChops().toggleSavedChopReverse (track, 2);
    panel->tick();
    beginKnobDrag (1);
    moveKnob (1, pixelsFor (1, 4.0f));
    EXPECT_TRUE (liveEdit().active.load());

    editor().undo();
    panel->tick();
    EXPECT_FALSE (liveEdit().active.load());
    moveKnob (1, pixelsFor (1, 5.0f));
    EXPECT_FALSE (liveEdit().active.load()) << "the let-go drag previews nothing more";
    endKnobDrag (1, pixelsFor (1, 5.0f));
    EXPECT_EQ (chop (1).pitchSemitoneOffset, 0.0f);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (panel->getValueInput (1).getText(), "+0.0");
}

TEST_F (ChopEditValueRowsTest, RowControlsExplainThemselves)
{
    edit (0, 1);
    auto& slider = panel->getKnob (2).getSlider();
    slider.mouseEnter (SyntheticMouse::event (slider));
    EXPECT_EQ (lastInfoText(), "Drag to adjust this chop's tempo adjustment offset; a playing chop retunes live and the change commits when the drag ends");
    slider.mouseExit (SyntheticMouse::event (slider));
    EXPECT_EQ (lastInfoText(), "");

    EXPECT_EQ (hoverTextOf (panel->getExploreButton (0)),
               "Explore speed with MIDI: middle C = 0, each key = 1 semitone. Keys preview this chop; Save keeps the value, Cancel discards");
    EXPECT_EQ (lastInfoText(), "");
    EXPECT_EQ (hoverTextOf (panel->getResetButton (3)), "Reset this chop's volume offset back to 0");
    EXPECT_EQ (hoverTextOf (panel->getSaveButton()), "Save the explored value onto this chop");
    EXPECT_EQ (hoverTextOf (panel->getCancelButton()), "Discard the explored value and keep the chop's saved setting");

    const auto texts = infoTexts.size();
    paintHover (panel->getStepUpButton (1), true);
    EXPECT_TRUE (panel->getKnob (1).isHoverHighlighted()) << "a step button lights its knob instead of the info bar";
    paintHover (panel->getStepUpButton (1), false);
    EXPECT_FALSE (panel->getKnob (1).isHoverHighlighted());
    EXPECT_EQ (infoTexts.size(), texts);
}
