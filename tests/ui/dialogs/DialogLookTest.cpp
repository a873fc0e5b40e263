/*
 * Checks the dialogs' number parser, their drawing and their text fields without opening a window.
 * Drawing is judged by pixels: the look methods or the checkbox paint into a juce::Image and
 * single points or one row are read back. The text fields are driven through their own editors by
 * direct calls. The message loop is then pumped so that posted work has run before the
 * expectations look at the result.
 */
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"
#include "plugin/ui/dialogs/look/DialogNumber.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"
#include "plugin/ui/dialogs/look/JuceDialogProgressBar.h"
#include "plugin/ui/dialogs/look/KorvoCheckbox.h"

#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
// Alpha is not looked at: a transparent pixel has brightness 0 and counts as black too. The counts
// below therefore hold only if the bar also paints its unfilled part in a lighter colour.
int blackColumns (const juce::Image& image, int y)
{
    auto n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        n += image.getPixelAt (x, y).getBrightness() < 0.1f ? 1 : 0;
    return n;
}
} // namespace

TEST (DialogNumberTest, ReadsOnlySignedDecimalsAndNothingTooLarge)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number and a decimal comma are accepted, and a leading point is fine where
    // a trailing one is not. Exponents are refused as a form, so 1e3 fails although its value is
    // small.
    const Case cases[] = {
        { " 12,5 ", true, 12.5 }, { ".5", true, 0.5 },  { "+7", true, 7.0 },    { "-3.25", true, -3.25 }, { "0", true, 0.0 },
        { "5.", false, 0 },       { "-", false, 0 },    { "+", false, 0 },      { "", false, 0 },         { "   ", false, 0 },
        { "1e3", false, 0 },      { "1.2.3", false, 0 }, { "1 2", false, 0 },   { "nan", false, 0 },      { "inf", false, 0 },
        { "-inf", false, 0 },     { "1e999", false, 0 }, { "0x10", false, 0 },  { "12abc", false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto n = parseDialogNumber (c.text);
        EXPECT_EQ (n.ok, c.ok) << "'" << c.text << "'";
        // The 0 in the refused rows is only filler; the value returned with a refusal is left
        // open.
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (n.value, c.value) << c.text;
        }
    }
    // A run of digits too long for a double is not a number either.
    EXPECT_FALSE (parseDialogNumber (juce::String::repeatedString ("9", 400)).ok);
}

TEST (DialogLookTest, TheProgressBarFillsFromTheLeftInsideItsFrame)
{
    JuceDialogProgressBarCustomLookAndFeel look;
    // The bar keeps a reference to this variable, so it is declared first. The progress under test
    // goes straight to drawProgressBar instead.
    double value = 0.0;
    juce::ProgressBar bar (value);
    // The frame takes one column on each side of 300, leaving 298 to fill: half is 149, plus 2
    // makes 151, and a full bar is 298 + 2 = 300.
    for (const auto& [progress, filled] : { std::pair<double, int> { 0.5, 149 + 2 }, { 0.0, 2 }, { 1.0, 300 } })
    {
        juce::Image image (juce::Image::ARGB, 300, 15, true);
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, 300, 15, progress, {});
        // The frame's two columns plus the fill of the middle row.
        EXPECT_EQ (blackColumns (image, 7), filled) << progress;
    }
}

TEST (DialogLookTest, ADisabledCheckboxOrOneInADisabledParentIsGrey)
{
    juce::Component parent;
    KorvoCheckbox box ("Hard Limiter", juce::Font (14.0f));
    box.setSize (200, 22);
    box.setToggleState (true, juce::dontSendNotification);
    parent.addAndMakeVisible (box);
    // Paints onto a fresh image at each call, so a colour from an earlier state cannot linger.
    const auto tickColour = [&box] {
        juce::Image image (juce::Image::ARGB, 200, 22, true);
        juce::Graphics g (image);
        box.paintButton (g, false, false);
        return image.getPixelAt (8, 11);
    };
    EXPECT_EQ (tickColour(), juce::Colour (0xFF000000));
    parent.setEnabled (false);
    EXPECT_EQ (tickColour(), juce::Colour (0xFF808080));
    // The parent is enabled again first, so the last grey can come only from the box's own state.
    parent.setEnabled (true);
    box.setEnabled (false);
    EXPECT_EQ (tickColour(), juce::Colour (0xFF808080));
}

TEST (DialogLookTest, PopUpItemsOfNarrowAreasAndEmptySeparators)
{
    CustomComboBoxLookAndFeel look;
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 40, 0 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    EXPECT_TRUE (image.getPixelAt (10, 0).isTransparent()) << "a separator of height 0 draws nothing";
    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 40, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // The separator is a single line in the top row, however tall its area. The image is shared
    // with the first drawing, which must have left it transparent.
    EXPECT_EQ (image.getPixelAt (10, 0), juce::Colour (0xFF808080));
    EXPECT_TRUE (image.getPixelAt (10, 1).isTransparent());
}

TEST (DialogTextInputTest, ReportsEveryDistinctTextAndTheTextEscapeRestores)
{
    std::vector<juce::String> reported;
    juce::Component dialog;
    DialogTextInput input ("120.00", 320.0f, 30.0f, 0, 0, [&reported] (const juce::String& t) { reported.push_back (t); }, "Tempo");
    dialog.addAndMakeVisible (input);
    EXPECT_EQ (reported, std::vector<juce::String> { "120.00" }) << "the initial text is reported once";
    // The component is 15 pixels taller than the height passed in: 30 + 15 = 45.
    EXPECT_EQ (input.getBounds(), juce::Rectangle<int> (0, 0, 320, 45));

    input.showEditor();
    auto* editor = input.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The second 12 changes nothing and must not be reported again.
    for (const auto* t : { "1", "12", "12" })
    {
        // The editor can close while messages run, so each round reopens it if needed and fetches
        // its pointer anew.
        if (! input.isBeingEdited())
            input.showEditor();
        input.getCurrentTextEditor()->setText (t, true);
        korvo::test::SyntheticMouse::pump (10);
    }
    EXPECT_EQ (reported, (std::vector<juce::String> { "120.00", "1", "12" }));

    // Escape inside the editor throws the edit away and reports the text it goes back to.
    input.setText ("5", juce::dontSendNotification);
    // The last report so far is 12, and both 5 and 77 are set without notification, so a final 5
    // comes from Escape.
    input.showEditor();
    input.getCurrentTextEditor()->setText ("77", false);
    input.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    korvo::test::SyntheticMouse::pump (10);
    EXPECT_EQ (input.getText(), "5");
    EXPECT_EQ (reported.back(), "5");
}

TEST (DialogTextInputTest, ReturnMovesToTheNextVisibleEnabledFieldOrSubmits)
{
    juce::Component dialog;
    dialog.setSize (500, 300);
    auto submitted = 0;
    DialogTextInput first ("1", 100.0f, 30.0f, 0, 0, {}, "A"), hidden ("2", 100.0f, 30.0f, 0, 50, {}, "B"),
        disabled ("3", 100.0f, 30.0f, 0, 100, {}, "C"), last ("4", 100.0f, 30.0f, 0, 150, {}, "D");
    for (auto* f : { &first, &hidden, &disabled, &last })
    {
        dialog.addAndMakeVisible (*f);
        f->setOnSubmit ([&submitted] { ++submitted; });
    }
    // This has to follow the loop, because addAndMakeVisible would show the field again.
    hidden.setVisible (false);
    disabled.setEnabled (false);

    first.showEditor();
    first.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    korvo::test::SyntheticMouse::pump (10);
    EXPECT_FALSE (first.isBeingEdited());
    EXPECT_TRUE (last.isBeingEdited()) << "the hidden and the disabled fields are skipped";
    EXPECT_EQ (submitted, 0);
    ASSERT_NE (last.getCurrentTextEditor(), nullptr);
    // No field follows this one, so Return submits once and does not wrap round to the first.
    last.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    korvo::test::SyntheticMouse::pump (10);
    EXPECT_EQ (submitted, 1);
}
