#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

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

    // The same fill worked out once and laid onto the image later, any band of rows at a time, so
    // a full-size layer can be made and blended a few rows at a time while they are in the cache.
    // Filling every row of a clear image gives the pixels of fill().
    class Recorded
    {
    public:
        Recorded (juce::Rectangle<int> clip, const juce::AffineTransform& transform, const juce::Path& path,
                  const std::array<juce::ColourGradient, 4>& gradients);
        ~Recorded();
        Recorded (Recorded&&) noexcept;

        bool isEmpty() const noexcept { return parts == nullptr; }
        // The image rows the fill touches.
        juce::Range<int> getRows() const noexcept;
        // Fills the image rows within `rows`, writing image row y to line y - firstRow of `target`.
        // Lanes of a BandWorkers pass may fill at once, each its own rows, each as its own lane.
        void fillRows (const juce::Image::BitmapData& target, int firstRow, juce::Range<int> rows, int lane = 0) const;

    private:
        struct Parts;
        std::unique_ptr<Parts> parts;
    };
};
