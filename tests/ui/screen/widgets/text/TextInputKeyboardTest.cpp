/*
 * Sends real pointer and key input through xdotool to a text input in a desktop window, so focus,
 * caret and key handling take the path they take for a user. Each step runs the tool and then
 * pumps the message loop, without which the input would never be handled. The steps build on each
 * other: the click opens the editor that the later keys type into.
 */
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "ui/support/SyntheticMouse.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;
using korvo::test::XScreen;

// A name typed on the real keyboard into a text input in a window of its own.
TEST (TextInputKeyboardTest, AClickOpensItAtTheEndAndTypingAndReturnCommitTheName)
{
    juce::StringArray notified;
    auto returns = 0;
    TextInput input ("Untitled", 300, 30, EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f), 14.0f, 20, 20,
                     [&notified] (const juce::String& text) { notified.add (text); });
    input.setOnReturnKey ([&returns] { ++returns; });

    juce::Component window;
    window.setBounds (100, 100, 400, 80);
    window.addAndMakeVisible (input);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    SyntheticMouse::pump (400);

    const auto run = [] (const juce::StringArray& arguments) {
        XScreen::xdotool (arguments);
        SyntheticMouse::pump (200);
    };
    const auto centre = input.getScreenBounds().getCentre();
    run ({ "mousemove", juce::String (centre.x), juce::String (centre.y) });
    run ({ "click", "1" });
    ASSERT_TRUE (input.isBeingEdited());

    run ({ "type", " 2" });
    // Typing can notify once per character, so just the latest text is compared.
    EXPECT_EQ (notified[notified.size() - 1], "Untitled 2") << "the caret starts at the end with nothing selected";

    run ({ "key", "ctrl+a" });
    run ({ "type", "My Song" });
    EXPECT_EQ (notified[notified.size() - 1], "My Song");
    EXPECT_EQ (returns, 0);

    run ({ "key", "Return" });
    EXPECT_FALSE (input.isBeingEdited());
    EXPECT_EQ (input.getText(), "My Song");
    EXPECT_EQ (returns, 1);
}
