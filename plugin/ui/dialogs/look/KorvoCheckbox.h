#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A square checkbox with its text on the right; a click flips it. Owners set the colours after
// construction. Greyed while it or its parent is disabled.
class KorvoCheckbox : public juce::Button
{
public:
    KorvoCheckbox (const juce::String& text, const juce::Font& font);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseEnter (const juce::MouseEvent&) override;

    juce::String text;
    juce::Font font;
    juce::Colour textColour { 0xFF000000 };
    juce::Colour boxColour { 0xFFFFFFFF };
    juce::Colour outlineColours[2] { juce::Colour (0xFF000000), juce::Colour (0xFF000000) };
};
