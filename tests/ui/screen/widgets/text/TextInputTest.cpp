/*
 * Tests the text input and its paste filter without real input devices. The fixture builds inputs
 * whose change callback appends to a shared list, and its typing helper edits the open editor and
 * pumps the message loop. Keys and outside clicks are simulated by calling the handlers directly,
 * so one test alone needs a display, for keyboard focus.
 */
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "plugin/ui/screen/widgets/text/TextInputRepeatPasteFilter.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;

namespace
{
class TextInputTest : public testing::Test
{
protected:
    // The callback captures the fixture, so an input must not outlive it; the tests keep theirs in
    // local variables, which go first.
    std::unique_ptr<TextInput> makeInput (const juce::String& text)
    {
        auto input = std::make_unique<TextInput> (text, 200, 30, juce::Font(), 14.0f, 0, 0,
                                                  [this] (const juce::String& t) { notified.add (t); });
        input->setVisible (true);
        return input;
    }

    // Replaces the open editor's text, as typing does, and lets its change message arrive.
    static void type (TextInput& input, const juce::String& text)
    {
        auto* editor = input.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        SyntheticMouse::pump (20);
    }

    juce::StringArray notified;
};
} // namespace

// A text counts as new when it differs from the one before it, not from all earlier ones: going
// back from "Song 2" to "Song" notifies again. The silent setText also moves that reference, so
// typing "Song" right after it adds nothing.
TEST_F (TextInputTest, NotifiesOncePerDistinctTextStartingWithTheInitialOne)
{
    auto input = makeInput ("Untitled");
    EXPECT_EQ (notified, juce::StringArray ("Untitled"));

    input->setText ("Song");
    input->showEditor();
    type (*input, "Song");
    EXPECT_EQ (notified.size(), 1) << "setText then the same text typed is no change";

    type (*input, "Song 2");
    type (*input, "Song 2");
    type (*input, "Song");
    EXPECT_EQ (notified, juce::StringArray ({ "Untitled", "Song 2", "Song" }));
}

TEST_F (TextInputTest, AClickOutsideWhileModalCommitsAndRunsReturnUnlessTurnedOff)
{
    for (const auto returnOnOutsideClick : { true, false })
    {
        auto input = makeInput ("a");
        auto returns = 0;
        input->setOnReturnKey ([&returns] { ++returns; });
        input->setReturnOnOutsideClick (returnOnOutsideClick);

        input->showEditor();
        type (*input, "typed");
        // The framework makes this call when a click lands outside a modal component.
        input->inputAttemptWhenModal();

        EXPECT_FALSE (input->isBeingEdited());
        EXPECT_EQ (input->getText(), "typed");
        EXPECT_EQ (returns, returnOnOutsideClick ? 1 : 0);

        input->showEditor();
        input->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        SyntheticMouse::pump (20);
        EXPECT_EQ (returns, returnOnOutsideClick ? 2 : 1) << "Return always runs the callback";
    }
}

TEST_F (TextInputTest, ReturnAndEscapeHandTheKeyboardBackToTheScreenThatHoldsTheField)
{
    // The owner stands for the screen whose keys (undo, the computer keyboard) must work again
    // once the field closes.
    juce::Component screen;
    screen.setWantsKeyboardFocus (true);
    screen.setBounds (0, 0, 300, 100);
    auto input = makeInput ("a");
    screen.addAndMakeVisible (*input);
    screen.addToDesktop (0);
    screen.setVisible (true);
    SyntheticMouse::pump (50);
    if (! screen.isShowing())
        GTEST_SKIP() << "no display";

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        input->showEditor();
        // The assertion inside type() leaves only that helper, so this one is needed to end the
        // test before the editor is used below.
        ASSERT_NE (input->getCurrentTextEditor(), nullptr);
        type (*input, "typed");
        input->getCurrentTextEditor()->keyPressed (juce::KeyPress (key));
        SyntheticMouse::pump (50);
        EXPECT_FALSE (input->isBeingEdited());
        // The false argument leaves child components out, so focus still held by the field would
        // fail here.
        EXPECT_TRUE (screen.hasKeyboardFocus (false)) << "after key " << key;
    }
    screen.removeFromDesktop();
}

TEST (TextInputRepeatPasteFilterTest, DropsARepeatOfTheWholeTextAndKeepsTheLengthLimit)
{
    juce::TextEditor editor;
    TextInputRepeatPasteFilter filter (500);
    editor.setText ("hello world", false);
    editor.setHighlightedRegion ({});

    struct Case
    {
        juce::String pasted, expected;
    };
    // Surrounding spaces are trimmed before the comparison, so a padded copy of the whole text is
    // dropped too. A part of the text passes, and a lone space survives the trimming, as the space
    // bar needs.
    const Case cases[] = {
        { "  hello world ", "" },
        { "hello world", "" },
        { "hello", "hello" },
        { " x ", "x" },
        { "h", "h" },
        { " ", " " },
    };
    for (const auto& c : cases)
        EXPECT_EQ (filter.filterNewText (editor, c.pasted), c.expected) << "[" << c.pasted << "]";

    editor.setHighlightedRegion ({ 0, 5 });
    EXPECT_EQ (filter.filterNewText (editor, "hello world"), "hello world") << "a selection is replaced, not doubled";

    editor.setText ({}, false);
    // The 800 characters offered are cut to the limit of 500.
    EXPECT_EQ (filter.filterNewText (editor, juce::String::repeatedString ("ab", 400)).length(), 500);
}
