#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a TextInput's text while it shows it, and dresses its editor while it edits.
class TextInputLookAndFeelTextbox : public juce::LookAndFeel_V4
{
public:
    TextInputLookAndFeelTextbox();

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void setTextColour (juce::Colour);
    juce::Colour getTextColour() const noexcept { return textColour; }

    int horizontalTextBorder = 5;
    int verticalTextBorder = 5;
    bool showFocusOutline = true;

private:
    juce::Colour textColour { 0xFF000000 };
};
