#include "plugin/core/FileLocations.h"
#include "plugin/ui/screen/drops/DragToDawOverlay.h"
#include "ui/screen/ScreenFixture.h"
#include "ui/support/SyntheticMouse.h"
#include "ui/support/XScreen.h"

using korvo::test::SyntheticMouse;
using korvo::test::XScreen;

namespace
{
class DragToDawExternalDragTest : public korvo::test::ScreenFixture
{
protected:
    void TearDown() override
    {
        if (target.isRunning())
            target.kill();
        ScreenFixture::TearDown();
    }

    // Moves the X pointer and lets the editor take the move.
    static void movePointer (juce::Point<int> to)
    {
        XScreen::xdotool ({ "mousemove", juce::String (to.x), juce::String (to.y) });
        SyntheticMouse::pump (50);
    }

    juce::ChildProcess target;
};
} // namespace

// The system's drag and drop, for real: the pointer drags from the overlay onto another
// program's window, which receives the exported file as a copy; the offer closes and the file
// stays in its folder.
TEST_F (DragToDawExternalDragTest, DropsTheExportedFileOnAnotherProgramsWindow)
{
    const auto folder = FileLocations::getDragExportFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Chop 1.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    const auto received = folder.getParentDirectory().getChildFile ("received.txt");
    const auto ready = folder.getParentDirectory().getChildFile ("ready");
    const auto accepted = folder.getParentDirectory().getChildFile ("accepted");

    editorComponent->setPluginScale (100);
    editorComponent->setTopLeftPosition (0, 0);
    editorComponent->addToDesktop (0);
    editorComponent->setVisible (true);
    model().runtimeStatus.startupPending.store (false);
    editorComponent->getRootInterface().tick();
    editorComponent->dragToDawFile = file.getFullPathName();
    model().runtimeStatus.uiRequests.showDragToDaw.store (true);
    screen->tick();
    auto& overlay = screen->getDragToDawOverlay();
    ASSERT_TRUE (overlay.isShowing());
    // The system's drag, counted.
    auto systemDrag = overlay.startExternalDrag;
    int completions = 0;
    overlay.startExternalDrag = [&] (const juce::StringArray& files, std::function<void()> onEnded) {
        return systemDrag (files, [&completions, onEnded] {
            ++completions;
            onEnded();
        });
    };

    ASSERT_LT (editorComponent->getScreenBounds().getRight(), 1800) << "the drop target lies outside the plug-in";
    ASSERT_TRUE (target.start (juce::StringArray { KORVO_XDND_DROP_TARGET, "1800", "200", "400", "400", received.getFullPathName(),
                                                    ready.getFullPathName(), accepted.getFullPathName() }, 0));
    SyntheticMouse::pumpUntil ([&] { return ready.existsAsFile(); }, 30000);
    ASSERT_TRUE (ready.existsAsFile());
    SyntheticMouse::pump (500);

    // The pointer is driven from here, each step once the editor has taken the one before: the
    // system's drag drops only where the target has answered the drag's position, and a release
    // the editor takes before that answer drops nothing.
    const auto from = overlay.getScreenBounds().getCentre();
    movePointer (from);
    SyntheticMouse::pumpUntil ([&] { return overlay.isMouseOver (true); }, 30000);
    XScreen::xdotool ({ "mousedown", "1" });
    SyntheticMouse::pumpUntil ([&] { return overlay.isMouseButtonDown (true); }, 30000);
    for (int x = from.x + 20; x <= 2000; x += 60)
        movePointer ({ x, 400 });

    // While the drag runs the overlay turns gold.
    SyntheticMouse::pumpUntil ([&] { return overlay.isDragging(); }, 30000);
    const auto origin = overlay.getScreenPosition();
    const juce::Rectangle<int> iconSquare (origin.x + overlay.getWidth() / 2 - 20, origin.y + (int) overlay.contentTop(), 40, 40);
    const auto handIsGold = [&] (const juce::Image& shot) { return XScreen::boxOfColour (shot, juce::Colour (0xFFEDC964), iconSquare).has_value(); };
    juce::Image during;
    SyntheticMouse::pumpUntil ([&] { return handIsGold (during = XScreen::grab()); });
    XScreen::savePng (during, juce::File (KORVO_UI_ARTEFACTS).getChildFile ("drag-to-daw-dragging.png"));
    EXPECT_TRUE (handIsGold (during)) << "the hand is gold";

    movePointer ({ 2000, 401 });
    SyntheticMouse::pumpUntil ([&] { return accepted.existsAsFile(); }, 30000);
    EXPECT_TRUE (accepted.existsAsFile()) << "the drag reached the drop target";
    XScreen::xdotool ({ "mouseup", "1" });

    SyntheticMouse::pumpUntil ([&] { return received.existsAsFile() && ! model().runtimeStatus.uiRequests.showDragToDaw.load(); }, 20000);

    ASSERT_TRUE (received.existsAsFile()) << "the drop target received nothing";
    EXPECT_EQ (juce::URL (received.loadFileAsString().trim()).getLocalFile(), file);
    EXPECT_TRUE (file.existsAsFile()) << "a drop copies; the exported file stays";
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (overlay.getExternalDragCount(), 1);
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showDragToDaw.load());
    screen->tick();
    EXPECT_FALSE (overlay.isVisible());
    SyntheticMouse::pump (300);
    XScreen::savePng (XScreen::grab(), juce::File (KORVO_UI_ARTEFACTS).getChildFile ("drag-to-daw-dropped.png"));
}

