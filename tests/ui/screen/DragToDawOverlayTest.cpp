/*
 * Checks the overlay that offers an exported file for dragging, with synthetic events and no
 * system drag. An offer is a path held by the editor plus a request flag; a screen tick turns that
 * flag into a visible or hidden overlay, so the tests tick after changing it. Cancelling and
 * dropping both lower the flag, but they differ in what becomes of the file, which the tests then
 * look up on disk. The drag test swaps the overlay's drag launcher for a recorder and reports the
 * drop position itself.
 */
#include "plugin/core/FileLocations.h"
#include "plugin/ui/screen/drops/DragToDawOverlay.h"
#include "plugin/ui/screen/widgets/buttons/CircleIconButton.h"
#include "ui/screen/ScreenFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <unistd.h>

using korvo::test::SyntheticMouse;

namespace
{
class DragToDawOverlayTest : public korvo::test::ScreenFixture
{
protected:
    DragToDawOverlay& overlay() { return screen->getDragToDawOverlay(); }

    // Writes four bytes, enough for a file that exists but not for playable audio. The checks are
    // non-fatal, so the path comes back even when writing failed and the test runs on.
    juce::File exportedFile (const juce::File& folder, const juce::String& name = "Chop 1.wav")
    {
        EXPECT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("RIFF"));
        return file;
    }

    // Sets the path before the flag and ticks last, so the tick that shows the overlay finds both
    // in place.
    void raiseOffer (const juce::String& path)
    {
        editorComponent->dragToDawFile = path;
        model().runtimeStatus.uiRequests.showDragToDaw.store (true);
        screen->tick();
    }

    // Reads the request flag, not the overlay's visibility, so a test can see that the offer
    // closed before the next tick hides the overlay.
    bool offerShown() { return model().runtimeStatus.uiRequests.showDragToDaw.load(); }
};
} // namespace

// The overlay covers the screen when the offer rises: on 819 units of height the cancel button
// sits at y 751 and the content block starts at 409.5 - 51.5.
TEST_F (DragToDawOverlayTest, ShowsFullScreenWithItsLayoutWhileTheOfferIsRaised)
{
    EXPECT_FALSE (overlay().isVisible());
    const auto file = exportedFile (FileLocations::getDragExportFolder());
    raiseOffer (file.getFullPathName());

    ASSERT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().getBounds(), screen->getLocalBounds());
    EXPECT_EQ (overlay().getHeight(), 819);
    EXPECT_EQ (overlay().getFilePath(), file.getFullPathName());
    EXPECT_FALSE (overlay().isDragging());
    // On a width of 1484 the button's left edge is at 722. Its bottom edge is at 791, which leaves
    // 28 of the 819 units below it.
    EXPECT_EQ (overlay().getCancelButton().getBounds(), juce::Rectangle<int> ((1484 - 40) / 2, 751, 40, 40));
    EXPECT_FLOAT_EQ (overlay().contentTop(), 358.0f);

    model().runtimeStatus.uiRequests.showDragToDaw.store (false);
    screen->tick();
    EXPECT_FALSE (overlay().isVisible());
}

// Cancelling closes the offer every time, but deletes only an exported file inside the export
// folder: never one elsewhere, nor through a link or a ".." path that leads outside.
TEST_F (DragToDawOverlayTest, CancelDeletesOnlyAFileInsideTheExportFolder)
{
    const auto exports = FileLocations::getDragExportFolder();
    const auto elsewhere = FileLocations::getUserDataFolder().getChildFile ("Elsewhere");
    const auto outside = exportedFile (elsewhere, "Keep.wav");
    const auto link = exports.getChildFile ("Link.wav");
    // The folder must exist before the link is made inside it, since symlink does not create
    // parent folders.
    exports.createDirectory();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::String path;
        // Whether the file must be gone after cancelling. The three cases that reach Keep.wav
        // directly, through the link and through ".." all expect it to survive, so they can share
        // that one file.
        bool deleted;
    } cases[] = {
        { exportedFile (exports).getFullPathName(), true },
        { exportedFile (exports.getChildFile ("Sub"), "Deep.wav").getFullPathName(), true },
        { outside.getFullPathName(), false },
        { link.getFullPathName(), false },
        { exports.getFullPathName() + "/../Elsewhere/Keep.wav", false },
        { {}, false },
    };
    for (const auto& c : cases)
    {
        raiseOffer (c.path);
        // JUCE's triggerClick posts the click as a message instead of running it at once; without
        // the pump the flag would be read before the click arrived.
        overlay().getCancelButton().triggerClick();
        SyntheticMouse::pump (20);
        screen->tick();
        EXPECT_FALSE (offerShown()) << c.path;
        EXPECT_FALSE (overlay().isVisible()) << c.path;
        EXPECT_TRUE (overlay().getFilePath().isEmpty());
        if (c.path.isNotEmpty())
        {
            // For the link, existsAsFile follows it to its target, so this fails if either the
            // link or Keep.wav was removed. The empty path is left out because it names no file to
            // look up.
            EXPECT_EQ (juce::File (c.path).existsAsFile(), ! c.deleted) << c.path;
        }
    }
    EXPECT_TRUE (outside.existsAsFile());

    // A second offer whose file is already gone only closes.
    raiseOffer (exports.getChildFile ("Chop 1.wav").getFullPathName());
    // The first case already deleted Chop 1.wav, so this click meets a path inside the export
    // folder with nothing behind it.
    overlay().getCancelButton().triggerClick();
    SyntheticMouse::pump (20);
    screen->tick();
    EXPECT_FALSE (offerShown());
}

TEST_F (DragToDawOverlayTest, HoverTextsFollowThePointer)
{
    raiseOffer (exportedFile (FileLocations::getDragExportFolder()).getFullPathName());
    overlay().mouseEnter (SyntheticMouse::event (overlay()));
    EXPECT_EQ (editorComponent->getInfoText(), DragToDawOverlay::hoverText);
    overlay().mouseExit (SyntheticMouse::event (overlay()));
    EXPECT_TRUE (editorComponent->getInfoText().isEmpty());
    // The button's hover callback is called directly, so this covers the text it sets and not the
    // button's own pointer tracking.
    overlay().getCancelButton().onHoverChanged (true);
    EXPECT_EQ (editorComponent->getInfoText(), DragToDawOverlay::cancelHoverText);
    overlay().getCancelButton().onHoverChanged (false);
    EXPECT_TRUE (editorComponent->getInfoText().isEmpty());
}

// One drag at a time, only of a file that exists; where it ends decides whether the offer closes.
TEST_F (DragToDawOverlayTest, DragsTheFileOnceAndClosesOnlyWhenDroppedOutsideThePlugIn)
{
    juce::StringArray dragged;
    std::function<void()> ended;
    // Records the files and keeps the end callback in place of starting a drag. Returning true
    // reports a started drag, which then stays open until the test calls dragEnded with a position
    // of its choice.
    overlay().startExternalDrag = [&] (const juce::StringArray& files, std::function<void()> onEnded) {
        dragged.addArray (files);
        ended = std::move (onEnded);
        return true;
    };

    raiseOffer (FileLocations::getDragExportFolder().getChildFile ("Gone.wav").getFullPathName());
    // Gone.wav was never written, so the drag must be refused before the launcher is reached.
    overlay().mouseDrag (SyntheticMouse::event (overlay(), { 300, 300 }, SyntheticMouse::left(), true));
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_FALSE (overlay().isDragging());

    const auto file = exportedFile (FileLocations::getDragExportFolder());
    // Lowers the flag and ticks so that the first offer is really closed; otherwise the flag would
    // stay up across both offers.
    model().runtimeStatus.uiRequests.showDragToDaw.store (false);
    screen->tick();
    raiseOffer (file.getFullPathName());
    overlay().mouseDrag (SyntheticMouse::event (overlay(), { 300, 300 }, SyntheticMouse::left(), true));
    // The first drag has not ended yet, so this second move must not launch another: the list
    // still holds one path.
    overlay().mouseDrag (SyntheticMouse::event (overlay(), { 320, 300 }, SyntheticMouse::left(), true));
    EXPECT_EQ (dragged, juce::StringArray (file.getFullPathName()));
    EXPECT_TRUE (overlay().isDragging());
    EXPECT_EQ (editorComponent->getInfoText(), file.getFullPathName());

    // Let go over the plug-in: the offer stays, the gold look goes.
    const auto inside = overlay().getScreenBounds().getCentre();
    overlay().dragEnded (inside);
    EXPECT_TRUE (offerShown());
    EXPECT_FALSE (overlay().isDragging());
    EXPECT_EQ (editorComponent->getInfoText(), DragToDawOverlay::hoverText);

    // Dropped elsewhere: the offer closes and the file stays where it was exported.
    overlay().mouseDrag (SyntheticMouse::event (overlay(), { 300, 300 }, SyntheticMouse::left(), true));
    // One path from the first drag and one from this, which shows that ending a drag over the
    // plug-in lets the same offer be dragged again.
    EXPECT_EQ (dragged.size(), 2);
    // Fifty units beyond the window's bottom right corner in both directions, so the point lies
    // outside the whole top-level window and not just the overlay.
    overlay().dragEnded (overlay().getTopLevelComponent()->getScreenBounds().getBottomRight() + juce::Point<int> (50, 50));
    EXPECT_FALSE (offerShown());
    EXPECT_TRUE (editorComponent->getInfoText().isEmpty());
    EXPECT_TRUE (file.existsAsFile());
    screen->tick();
    EXPECT_FALSE (overlay().isVisible());
}
