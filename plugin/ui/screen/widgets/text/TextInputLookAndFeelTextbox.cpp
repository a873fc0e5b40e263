/*
 * Keeps one text colour for both states of the field. drawLabel paints the text when no editor is
 * open, and otherwise only sets the editor's colours and leaves the drawing to it.
 */
#include "plugin/ui/screen/widgets/text/TextInputLookAndFeelTextbox.h"

// Copies the default colour into the colour table, which lookups by colour id read.
TextInputLookAndFeelTextbox::TextInputLookAndFeelTextbox() { setTextColour (textColour); }

void TextInputLookAndFeelTextbox::setTextColour (juce::Colour colour)
{
    textColour = colour;
    setColour (juce::Label::textColourId, colour);
    setColour (juce::TextEditor::textColourId, colour);
}

void TextInputLookAndFeelTextbox::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (auto* editor = label.getCurrentTextEditor())
    {
        editor->applyColourToAllText (textColour, true);
        editor->setColour (juce::TextEditor::textColourId, textColour);
        editor->setColour (juce::TextEditor::highlightedTextColourId, textColour);
        // A clear background and outline let the box painted by the field show through.
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFADD8E6));
        // Drawing on would put the label's text underneath the editor's.
        return;
    }

    g.setColour (textColour);
    g.setFont (label.getFont());
    // A field of 100 by 20 leaves a text area of 90 by 10; a field smaller than its borders gets
    // an empty one.
    const auto area = juce::Rectangle<int> (horizontalTextBorder, verticalTextBorder,
                                            juce::jmax (0, label.getWidth() - 2 * horizontalTextBorder),
                                            juce::jmax (0, label.getHeight() - 2 * verticalTextBorder));
    g.drawText (label.getText(), area, label.getJustificationType(), true);
}

void TextInputLookAndFeelTextbox::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An editor that cannot be typed into gets no outline, even with the focus.
    if (! showFocusOutline || ! editor.isEnabled() || ! editor.hasKeyboardFocus (true) || editor.isReadOnly())
        return;
    g.setColour (juce::Colour (0xFF808080).withAlpha (static_cast<juce::uint8> (0x80)));
    g.drawRect (0, 0, width, height, 1);
}
