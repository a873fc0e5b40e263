#pragma once

#include <juce_graphics/juce_graphics.h>

class BandWorkers;

#include <functional>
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

    // Writes `width` pixels of an image's row from column x into `out`.
    using RowSource = std::function<void (int row, int x, int width, juce::uint32* out)>;

    // Blends an image of this size whose pixels are made row by row as they are needed, as
    // draw() blends a kept image: for a layer drawn anew in full, which then needs no image.
    // The `width` pixels of an image's row y from column x, where the source keeps them.
    using Source = std::function<const juce::uint32* (int x, int y, int width)>;

    // The writable pixels of an image's row, which the blend leaves clear.
    using TakenSource = std::function<juce::uint32* (int x, int y, int width)>;

    // A Source that lanes of a BandWorkers pass may ask at once, each for rows of its own bands.
    using LaneSource = std::function<const juce::uint32* (int lane, int x, int y, int width)>;

    // Paints straight onto `width` pixels of the destination's row y from column x (destination
    // coordinates), `line` pointing at column x; lanes of a pass may paint at once, each its rows.
    using RowPainter = std::function<void (int lane, juce::uint32* line, int x, int y, int width)>;

    // With `under`, each row of a layer of the same size beneath is blended first in the same pass,
    // and with `over` each row of a layer above last (leaving it clear), so the destination's
    // pixels are read and written once for all of them. With `workers` of more than one lane, the
    // rows and those beneath are made and blended over the lanes in bands of `bandRows` rows of the
    // image (from row 0), with `rows` asked from any lane; the rows above are taken on the calling
    // thread, a band at a time once its rows beneath are blended. With `between`, each row of the
    // destination is painted over after the rows and before those above, on the lane that blended it.
    static constexpr int bandRows = 32;
    static bool drawRows (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform, const RowSource& rows,
                          const LaneSource& under = {}, const TakenSource& over = {}, BandWorkers* workers = nullptr,
                          const RowPainter& between = {});

    // As drawRows, for a source that holds the rows it is asked for and lends them, within `areas`
    // (image pixels; all of it when empty) as draw() takes them.
    static bool drawRowsFrom (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform, const Source& rows,
                              const std::vector<juce::Rectangle<int>>& areas = {});

    // As drawRowsFrom, clearing each source pixel it blends: a buffer the source lends is then
    // clear again within `area`, as far as the clip reached (`takenWhole` says whether it
    // reached all of the area).
    static bool drawRowsTaking (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform, const TakenSource& rows,
                                juce::Rectangle<int> area, bool& takenWhole);

    // Whether a draw with this transform would be blended here rather than left to the caller.
    static bool canDraw (juce::Graphics& g, const juce::AffineTransform& transform);

private:
    static bool blend (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::AffineTransform& transform,
                       const std::vector<juce::Rectangle<int>>& areas, const LaneSource& source, const LaneSource& under = {},
                       const TakenSource& over = {}, BandWorkers* workers = nullptr, const RowPainter& between = {});
};
