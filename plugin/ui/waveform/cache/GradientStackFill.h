#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Fills one path with several linear gradients onto an ARGB image in a single pass. Each pixel is
// blended with the gradients in order by the software renderer's own arithmetic, so the pixels
// are exactly those of filling the path once per gradient through a juce::Graphics on the image,
// clipped to `clip` and under `transform`; only the passes over memory and the edge tables built
// go from one per gradient to one.
class GradientStackFill
{
public:
    static void fill (juce::Image& image, juce::Rectangle<int> clip, const juce::AffineTransform& transform, const juce::Path& path,
                      const std::array<juce::ColourGradient, 4>& gradients);
};
