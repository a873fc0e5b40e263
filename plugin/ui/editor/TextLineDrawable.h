#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One line of text as a drawing, for the buttons that take drawings: it paints exactly what the
// framework's text drawable paints for an upright box at the origin. That one lays itself out in
// its constructor from a font height it has not set yet (memcheck reports the read); this one is
// built whole from its arguments.
class TextLineDrawable : public juce::Drawable
{
public:
    TextLineDrawable (const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Justification justification,
                      juce::Rectangle<float> box);

    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Rectangle<float> getDrawableBounds() const override { return box; }
    juce::Path getOutlineAsPath() const override;
    void paint (juce::Graphics&) override;

private:
    juce::Font fittedFont() const;

    juce::String text;
    juce::Font font;
    juce::Colour colour;
    juce::Justification justification;
    juce::Rectangle<float> box;
};
