#pragma once

#include "plugin/ui/screen/controls/ChopGlyphButton.h"

// A waveform with two loud hits and a calm gap, and a chop marker on the first hit (Transient) or
// in the gap (Spacey).
class ChopModeGlyphButton : public ChopGlyphButton
{
public:
    explicit ChopModeGlyphButton (juce::Colour background);

    void setMode (int mode);
    int getMode() const noexcept { return mode; }
    // Where the marker stands, as a fraction of the glyph box's width.
    static float markerFraction (int mode) noexcept { return mode == 1 ? 0.5f : 0.1f; }

private:
    void paintGlyph (juce::Graphics&, juce::Rectangle<float> box) override;

    int mode = 0;
};
