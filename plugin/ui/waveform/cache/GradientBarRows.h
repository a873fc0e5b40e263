#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Rectangles filled with a vertical gradient (a waveform's bars), noted as the software renderer
// would fill them through a Graphics and painted onto the renderer's image later, any row at a
// time and from any thread: each pixel gets the same blend with the same colour and coverage, in
// the same order, as the framework's fills, so a layer of such bars can be painted in another
// layer's row pass. Only fills the renderer makes as plain runs of whole pixels are noted; any
// other (a rotated or resampling transform, a clip that is not a list of rectangles, a bar edge
// between pixels) makes add() refuse, and the caller then paints through the Graphics.
class GradientBarRows
{
public:
    // Forgets the bars, keeping the memory and the gradients' colour tables for the next paint.
    void clear();

    // Notes a fill of `area` (the context's coordinates) with `gradient` under the context's
    // present clip and transform, as Graphics::setGradientFill and fillRect would make it; false
    // when it cannot be painted here.
    bool add (juce::Graphics& g, juce::Rectangle<float> area, const juce::ColourGradient& gradient);

    bool isEmpty() const noexcept { return bars.empty(); }

    // The destination rows the bars reach.
    juce::Range<int> getRows() const noexcept { return rows; }

    // Paints the noted fills, in the order noted, onto `width` pixels of the renderer's image row y
    // from column x, `line` pointing at column x.
    void paintRow (juce::uint32* line, int x, int y, int width) const noexcept;

private:
    struct Table
    {
        juce::ColourGradient colours;
        int entries = 0;
        juce::HeapBlock<juce::PixelARGB> pixels;
    };
    const juce::PixelARGB* tableFor (const juce::ColourGradient& gradient, int entries);

    // One fill: its columns and rows in the renderer's pixels, its edges in 1/256 of a row, and the
    // gradient's colour index down the rows as the renderer's linear gradient works it out.
    struct Bar
    {
        int left = 0, right = 0;
        int firstRow = 0, lastRow = 0;
        int top = 0, bottom = 0;
        const juce::PixelARGB* table = nullptr;
        int lastEntry = 0, scale = 0, start = 0;
        // The clip's rectangles, in clips.
        std::size_t firstClip = 0, clipCount = 0;
        int level (int y) const noexcept;
    };
    std::vector<Bar> bars;
    std::vector<juce::Rectangle<int>> clips;
    std::vector<Table> tables;
    juce::Range<int> rows;
    // The clip the last bar was noted under, which the next shares when it is the same.
    const void* lastClipRegion = nullptr;
};
