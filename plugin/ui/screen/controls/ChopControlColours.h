#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the chop control column.
namespace ChopControlColours
{
inline const juce::Colour modeNormal { 0xFFB1905F };
inline const juce::Colour frameNormal { 0xFF4CAF50 };

// Each of red, green and blue moved a sixth of the way to white, truncated; alpha kept.
inline juce::Colour brightened (juce::Colour c)
{
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) / 1.2); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

inline juce::Colour clearNormal()
{
    const juce::Colour base { 0xFFFA3E2D };
    return base.withSaturation (juce::jmin (1.0f, base.getSaturation() * 0.45f))
        .withBrightness (juce::jmin (1.0f, base.getBrightness() * 0.7f));
}
} // namespace ChopControlColours
