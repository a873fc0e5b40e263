#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drops a paste that would only repeat the field's whole text, and keeps the length limit.
class TextInputRepeatPasteFilter : public juce::TextEditor::InputFilter
{
public:
    explicit TextInputRepeatPasteFilter (int maximumLength);

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

private:
    juce::TextEditor::LengthAndCharacterRestriction restriction;
};
