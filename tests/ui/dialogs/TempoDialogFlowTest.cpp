#include "ui/dialogs/DialogsFlowFixture.h"

using namespace korvo::test;

namespace
{
class TempoDialogFlowTest : public DialogsFlowFixture
{
protected:
    TempoDialogFlowTest() : DialogsFlowFixture ("tempo-dialog-flow") {}
};
} // namespace

// With Always Prompt Original Tempo on, an import asks for the tempo and key: Escape changes
// nothing, the typed tempo is saved and one undo takes it back. The frame dialog measures its bar
// with the track's tempo, so a frame's width shows the tempo the model holds.
TEST_F (TempoDialogFlowTest, TheTempoDialogAfterAnImportSavesAndUndoesInOneStep)
{
    ASSERT_TRUE (SettingsManager().setValue (SettingsManager::alwaysPromptOriginalTempoKey, "true"));
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    const auto dialog = waitForWindow ("Set Source BPM and Key");
    ASSERT_TRUE (dialog.has_value()) << "the import asks for the original tempo";
    shoot ("tempo-dialog");
    key ("Escape");
    ASSERT_TRUE (XScreen::findWindow ("Set Source BPM and Key").isNotEmpty()) << "Escape leaves it open";

    // Tap the pad twice, half a second apart, then type 90 into the tempo field and press Return.
    const juce::Point<int> pad (dialog->getX() + 365 + 50, dialog->getBottom() - 155 + 15);
    clickScreen (pad);
    juce::Thread::sleep (300);
    clickScreen (pad);
    shoot ("tapped");
    clickScreen ({ dialog->getX() + 35 + 100, dialog->getBottom() - 170 + 15 + 15 });
    key ("ctrl+a");
    typeText ("90");
    shoot ("tempo-typed");
    key ("Return");
    ASSERT_TRUE (windowGone ("Set Source BPM and Key"));

    // One bar at 90 BPM is 2.67 of the four seconds (at the 120 BPM it had, two).
    const auto at90 = placeOneBarFrame ("frame-at-90");
    EXPECT_NEAR (at90, waveform.getWidth() * 2 / 3, waveform.getWidth() / 20) << "the typed tempo is the track's";

    // Undo the frame, then the tempo and key in one step.
    click ({ waveform.getX() + 4, waveform.getBottom() - 4 });
    moveTo ({ 700, 700 });
    key ("ctrl+z");
    key ("ctrl+z");
    // The next frame is measured against the screen before it, so the undone frame must be gone.
    const auto noFrame = frameBefore;
    bool undone = false;
    waitForShot ("undone", [&] (const juce::Image& shot) { return waveformAsOn (noFrame, shot); }, &undone);
    ASSERT_TRUE (undone) << "the first undo took the frame away";
    const auto at120 = placeOneBarFrame ("frame-at-120");
    EXPECT_NEAR (at120, waveform.getWidth() / 2, waveform.getWidth() / 20) << "one undo took the tempo back";
}
