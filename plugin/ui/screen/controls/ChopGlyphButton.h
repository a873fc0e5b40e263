#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small painted buttons of the chop column: a rounded face in a background colour with a
// white glyph, reporting hover changes as it paints them.
class ChopGlyphButton : public juce::Button
{
public:
    ChopGlyphButton (const juce::String& name, juce::Colour background);
    ~ChopGlyphButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    void setBackgroundColour (juce::Colour);
    juce::Colour getBackgroundColour() const noexcept { return background; }

    // The glyph box (x0, y0, bw, bh) for a button of this size.
    static juce::Rectangle<float> glyphBox (int width, int height) noexcept;

    std::function<void (bool)> onHoverChanged;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    virtual void paintGlyph (juce::Graphics&, juce::Rectangle<float> box) = 0;

    juce::Colour background;
    juce::Colour glyph { juce::Colours::white };

private:
    bool lastHighlighted = false;
};
