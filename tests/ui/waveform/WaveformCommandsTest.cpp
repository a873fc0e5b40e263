#include "plugin/ui/waveform/WaveformOverlaySpans.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "WaveformFixture.h"

namespace korvo::test
{
// The waveform's edge and move gestures wired to the editor's commands the way the screen wires
// them, over the real processor: the model, the undo history and the spans the screen pushes back.
class WaveformCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        giveAnalysis (0);
        auto& w = *view.waveform;
        w.onSavedChopResized = [this] (int id, bool startEdge, float position) {
            editor().savedChops().resizeSavedChop (id, startEdge, position * 100.0);
        };
        w.onSavedChopMoved = [this] (int id, float start) { editor().savedChops().moveSavedChop (id, start * 100.0); };
    }

    // What the screen's poll does after every model change.
    void pushSpans()
    {
        view.waveform->setSavedChops (WaveformOverlaySpans::savedChopSpansOf (model().copySavedChops (0)),
                                      editor().savedChops().getSavedChopsRevision (0));
    }

    Model::SavedChops current() { return model().copySavedChops (0); }

    WaveformFixture view;
};

TEST_F (WaveformCommandsTest, AnEdgeDragIsOneUndoStepAndADragBackToItsStartIsNone)
{
    model().setSavedChops (0, pool ({ { 60.0, 80.0 } }));
    pushSpans();
    const auto before = undoSteps();

    view.down (325, 50);
    view.drag (345, 50);
    view.up (345, 50);
    EXPECT_NEAR (current().chops[0].endPercent, 85.0, 1.0e-3);
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (lastUndoName(), "Resize Saved Chop");

    pushSpans();
    view.down (345, 50);
    view.drag (365, 50);
    view.drag (345, 50);
    view.up (345, 50);
    view.down (285, 50, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    view.drag (305, 50, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    view.drag (285, 50, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    view.up (285, 50, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (undoSteps(), before + 1) << "nothing changed, so nothing to undo";
    EXPECT_NEAR (current().chops[0].endPercent, 85.0, 1.0e-3);
}

TEST_F (WaveformCommandsTest, AnUndoDuringAnEdgeDragLeavesTheChopThatMovesIntoItsPlaceAlone)
{
    model().setSavedChops (0, pool ({ { 10.0, 30.0 }, { 60.0, 80.0 } }));
    editor().savedChops().deleteSavedChop (0, 0);
    pushSpans();
    ASSERT_EQ (current().count, 1);
    const auto steps = undoSteps();

    // C's end edge is dragged; the undo brings A back at index 0, where C was.
    view.down (325, 50);
    view.drag (345, 50);
    ASSERT_TRUE (editor().undo());
    pushSpans();
    view.up (345, 50);

    ASSERT_EQ (current().count, 2);
    EXPECT_DOUBLE_EQ (current().chops[0].endPercent, 30.0);
    EXPECT_DOUBLE_EQ (current().chops[1].endPercent, 80.0);
    EXPECT_EQ (undoSteps(), steps - 1);
}
} // namespace korvo::test
