/*
 * Puts the editor in a desktop window and drives the info bar with the X server's own pointer and
 * keys through xdotool. Every input is followed by settle, which runs the message loop so that the
 * events arrive and then ticks the bar by hand. The tests read the resulting info text, menus and
 * screenshot count.
 */
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/editor/EditorFixture.h"
#include "ui/support/XScreen.h"

using korvo::test::EditorFixture;
using korvo::test::SyntheticMouse;
using korvo::test::XScreen;

namespace
{
// The editor in a window of its own, under the real X pointer and keyboard.
class InfobarPointerTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        makeEditor();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        // Start-up is marked as done by hand before any messages are pumped.
        processor->runtimeStatus.startupPending.exchange (false);
        SyntheticMouse::pump (400);
    }

    void TearDown() override
    {
        // The X pointer outlives the test. Left over the bar, it would already be hovering when
        // the next editor opens at the top left; this point lies outside a window of 1336 x 763.
        XScreen::xdotool ({ "mousemove", "1590", "1190" });
        EditorFixture::TearDown();
    }

    Infobar& bar() { return editor->getRootInterface().getInfobar(); }

    void pointAt (juce::Component& target)
    {
        // Screen bounds include the canvas's scale and the window's position, so the target must
        // already be in a shown window.
        const auto centre = target.getScreenBounds().getCentre();
        XScreen::xdotool ({ "mousemove", juce::String (centre.x), juce::String (centre.y) });
        settle();
    }

    void keys (const juce::StringArray& arguments)
    {
        XScreen::xdotool (arguments);
        settle();
    }

    void settle()
    {
        SyntheticMouse::pump (120);
        // The tick comes after the pump, so it sees the hover and modifier state that the events
        // have just set.
        bar().tick();
    }
};
} // namespace

TEST_F (InfobarPointerTest, HoverTextsFollowThePointerAndTheShiftKey)
{
    auto& product = bar().getProductButton();
    pointAt (product);
    ASSERT_TRUE (product.isMouseOver (true)) << "the X pointer did not reach the label";
    EXPECT_EQ (editor->getInfoText(), "View plugin settings.");

    // The pointer stays still here: the text has to follow the key alone, both when it goes down
    // and when it comes up.
    keys ({ "keydown", "shift" });
    EXPECT_TRUE (editor->getInfoText().startsWith ("Build Date: ")) << editor->getInfoText();
    // The prefix is 12 characters long, so a longer text proves that a date follows it.
    EXPECT_GT (editor->getInfoText().length(), 12);
    keys ({ "keyup", "shift" });
    EXPECT_EQ (editor->getInfoText(), "View plugin settings.");

    pointAt (bar().getVersionButton());
    EXPECT_EQ (editor->getInfoText(), Infobar::jokes()[0]);
    keys ({ "click", "1" });
    EXPECT_EQ (editor->getInfoText(), Infobar::jokes()[1]) << "a click shows the next line";

    // The editor's centre lies well away from the bar, so this leaves both labels.
    pointAt (*editor);
    EXPECT_EQ (editor->getInfoText(), "");
}

TEST_F (InfobarPointerTest, TheProductLabelsClickDependsOnTheModifierHeld)
{
    struct Case
    {
        const char* modifier;
        bool menu;
        int screenshots;
    };
    // The screenshot numbers are running totals, not counts per click. Alt comes last so that its
    // confirmation is still there for the check after the loop.
    const Case cases[] = { { "", true, 0 }, { "ctrl", true, 0 }, { "shift", false, 0 }, { "alt", false, 1 } };

    pointAt (bar().getProductButton());
    for (const auto& c : cases)
    {
        const juce::String modifier (c.modifier);
        if (modifier.isNotEmpty())
            keys ({ "keydown", modifier });
        keys ({ "click", "1" });
        if (modifier.isNotEmpty())
            keys ({ "keyup", modifier });

        // dismissAllActiveMenus returns whether a menu was open and closes it as well, so each
        // case starts without one left from the case before.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.menu) << "[" << modifier << "]";
        EXPECT_EQ (editor->screenshots, c.screenshots) << "[" << modifier << "]";
        settle();
    }
    EXPECT_EQ (editor->getInfoText(), "Screenshot Taken!") << "the hover after the click keeps the confirmation";
}
