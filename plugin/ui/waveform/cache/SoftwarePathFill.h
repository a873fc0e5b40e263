#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills a path in the context's colour with the software renderer's own edge table and pixel
// filler, so the pixels are those of Graphics::fillPath; only the order of memory reads differs.
// A tall thin shape on a wide image touches a new row of memory with every pixel row, and the
// renderer waits on each; this fill asks ahead for the rows below at the places the row above
// touched, which for a vertical edge hides the wait. Any other case (another renderer, a fill that
// is not a colour, a clip that is not a list of rectangles) is left to the caller.
class SoftwarePathFill
{
public:
    // Fills the path (in the context's coordinates) and returns true, or returns false having
    // drawn nothing.
    static bool fill (juce::Graphics& g, const juce::Path& path);

    // Strokes the path as Graphics::strokePath does, through fill() when it can.
    static void stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);
};
