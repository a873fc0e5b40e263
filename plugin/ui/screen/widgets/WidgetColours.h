#pragma once

#include <juce_graphics/juce_graphics.h>

// The colour with its alpha multiplied by the factor, rounded, at most opaque.
inline juce::Colour withScaledAlpha (juce::Colour colour, float factor)
{
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (colour.getAlpha() * factor))));
}
