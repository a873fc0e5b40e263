#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// An ARGB image the size of a whole layer that holds pixels for one band of rows at a time.
// Painted through the framework with the layer's own transform and clipped to the band, it gets
// the band's pixels exactly as painting a full-size image would (the renderer's edge tables and
// fills work row by row), while its memory is a band that stays in the processor's cache.
class RowBandImage
{
public:
    RowBandImage (int width, int height, int bandRows);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    int getBandRows() const noexcept { return bandRows; }

    // Moves the band to hold the rows from `top` (clipped to the image), cleared unless the
    // caller knows it is clear already.
    void moveTo (int top, bool clear);
    juce::Range<int> getRows() const noexcept;

    // Hands the painter a context on the image clipped to the band's rows, at the layer's scale:
    // nothing else may draw into the image, whose other rows have no pixels.
    void paint (float scale, const std::function<void (juce::Graphics&)>& painter);

    // The pixels of row y (within the band) from column x.
    juce::uint32* row (int x, int y) noexcept;

private:
    class Pixels;

    int width = 0, height = 0, bandRows = 0;
    juce::Image image;
    Pixels* pixels = nullptr;
};
