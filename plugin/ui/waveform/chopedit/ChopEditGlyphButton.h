#pragma once

#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

#include <functional>

// A header toggle of the chop edit panel: a rounded face with one glyph, filled when on.
class ChopEditPanel::ChopEditGlyphButton : public juce::Button
{
public:
    ChopEditGlyphButton (int glyph, juce::Colour idleColour, juce::Colour activeColour, juce::Colour idleGlyphColour,
                         juce::Colour activeGlyphColour);
    ~ChopEditGlyphButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Where the glyph sits in a button of this size.
    static juce::Rectangle<float> glyphArea (int glyph, int width, int height);

    const int glyph;
    const juce::Colour idleColour, activeColour, idleGlyphColour, activeGlyphColour;
    bool isOn = false;
    std::function<void (bool)> onHoverChanged;

private:
    bool lastHighlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditGlyphButton)
};
