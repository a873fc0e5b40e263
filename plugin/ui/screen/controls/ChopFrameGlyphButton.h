#pragma once

#include "plugin/ui/screen/controls/ChopGlyphButton.h"

// A square outline: a frame of exact length.
class ChopFrameGlyphButton : public ChopGlyphButton
{
public:
    explicit ChopFrameGlyphButton (juce::Colour background);

private:
    void paintGlyph (juce::Graphics&, juce::Rectangle<float> box) override;
};
