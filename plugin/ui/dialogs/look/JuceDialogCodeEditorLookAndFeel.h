#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The colours of the read-only text view: black text on white, a black scroll thumb.
class JuceDialogCodeEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogCodeEditorLookAndFeel()
    {
        setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour::fromString ("FFCEC9FF"));
        setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xFF000000));
        setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF000000));
        setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    }
};
