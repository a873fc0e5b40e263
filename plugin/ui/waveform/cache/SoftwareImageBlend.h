#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Draws an ARGB image onto the software renderer's own image at a whole-pixel offset with the
// renderer's pixel arithmetic, four pixels at a time: the same pixels as
// Graphics::drawImageTransformed, several times faster for a layer the size of the component.
// Any other case (another renderer, a resampling transform, a faded fill, a clip that is not a
// list of rectangles) is left to the caller, which draws through the Graphics.
class SoftwareImageBlend
{
public:
    // Blends the image's pixels within `areas` (image pixels; all of it when empty) and returns
    // true, or returns false having drawn nothing.
    static bool draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
                      const std::vector<juce::Rectangle<int>>& areas = {});
};
