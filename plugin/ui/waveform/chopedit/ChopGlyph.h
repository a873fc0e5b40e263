#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The six vector glyphs that the chop edit panel's header toggles and setting tiles share.
enum ChopGlyph : int
{
    envelopeGlyph = 0,
    loopGlyph = 1,
    holdGlyph = 2,
    reverseGlyph = 3,
    overlapGlyph = 4,
    settingsGlyph = 5
};

void drawChopGlyph (juce::Graphics&, int glyph, juce::Rectangle<float> area, juce::Colour colour);

// Each channel moved 2/27 of the way to white, alpha kept: the hover face of the panel's buttons.
juce::Colour brightenForHover (juce::Colour);

// The panel's buttons learn of hover from their own paints: the callback hears each change once.
inline void reportHoverChange (bool highlighted, bool& lastHighlighted, const std::function<void (bool)>& onHoverChanged)
{
    if (highlighted == lastHighlighted)
        return;
    lastHighlighted = highlighted;
    if (onHoverChanged)
        onHoverChanged (highlighted);
}

// The painted face of a button of this size: the rectangle inside a one-pixel margin, never negative.
inline juce::Rectangle<float> chopButtonFace (int width, int height)
{
    return { 1.0f, 1.0f, static_cast<float> (juce::jmax (width - 2, 0)), static_cast<float> (juce::jmax (height - 2, 0)) };
}
