/*
 * Fills a path by the renderer's own steps: an edge table cut to the clip, iterated into its solid
 * colour filler. PrefetchingFiller stands between the two, noting where each row touches the image
 * and asking for the same columns some rows further down. stroke() turns a line into an outline
 * and sends it through fill(), or through the Graphics when fill() refuses.
 */
#include "plugin/ui/waveform/cache/SoftwarePathFill.h"

#include "plugin/ui/waveform/cache/SoftwareRendererState.h"

#include <array>

namespace
{
using Filler = juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false>;

// The renderer's own filler, told a few rows ahead where the row above touched the image.
struct PrefetchingFiller
{
    static constexpr int rowsAhead = 12;
    // Places beyond this many in a row are not noted; they lose the prefetch, not their pixels.
    static constexpr std::size_t maxPlaces = 32;

    PrefetchingFiller (const juce::Image::BitmapData& d, juce::PixelARGB colour) : data (d), filler (d, colour) {}

    void setEdgeTableYPos (int y) noexcept
    {
        // At y = 100 the places noted in row 99 are asked for in row 111. The notes are then
        // dropped, so that each row starts its own list.
        const auto ahead = y - 1 + rowsAhead;
        if (ahead < data.height)
        {
            const auto* line = data.getLinePointer (ahead);
            for (std::size_t i = 0; i < count; ++i)
                __builtin_prefetch (line + places[i] * data.pixelStride, 1);
        }
        count = 0;
        filler.setEdgeTableYPos (y);
    }

    void note (int x) noexcept
    {
        if (count < maxPlaces)
            places[count++] = x;
    }

    void handleEdgeTablePixel (int x, int alpha) noexcept
    {
        note (x);
        filler.handleEdgeTablePixel (x, alpha);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        note (x);
        filler.handleEdgeTablePixelFull (x);
    }

    void handleEdgeTableLine (int x, int width, int alpha) noexcept
    {
        // Only the two ends of a span are noted, where the shape's edges are.
        note (x);
        note (x + width - 1);
        filler.handleEdgeTableLine (x, width, alpha);
    }

    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        note (x);
        note (x + width - 1);
        filler.handleEdgeTableLineFull (x, width);
    }

    // Held by reference, so the bitmap data must outlive the filler.
    const juce::Image::BitmapData& data;
    Filler filler;
    std::array<int, maxPlaces> places {};
    std::size_t count = 0;
};
} // namespace

bool SoftwarePathFill::fill (juce::Graphics& g, const juce::Path& path)
{
    auto* state = SoftwareRendererState::of (g);
    // A translucent colour will do here, as the filler blends with the colour's own alpha.
    if (state == nullptr || ! state->fillType.isColour())
        return false;
    if (state->clip == nullptr || path.isEmpty())
        return true;
    const auto* clip = dynamic_cast<const SoftwareRendererState::RectangleListRegion*> (state->clip.get());
    if (clip == nullptr)
        return false;

    // The renderer's fillPath: an edge table of the path within the clip's bounds, less what the
    // clip leaves out.
    const auto& transform = state->transform.getTransformWith ({});
    const auto clipBounds = clip->getClipBounds();
    if (! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (clipBounds))
        return true;
    juce::EdgeTable edges (clipBounds, path, transform);
    // What remains of the table's bounds after the clip's rectangles are taken away: with bounds 0
    // to 100 across and clip rectangles 0 to 40 and 60 to 100 of full height, columns 40 to 60 are
    // cut from the table.
    juce::RectangleList<int> outside (edges.getMaximumBounds());
    if (outside.subtract (clip->clip))
        for (const auto& r : outside)
            edges.excludeRectangle (r);
    if (edges.isEmpty())
        return true;

    const juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    PrefetchingFiller filler (data, state->fillType.colour.getPixelARGB());
    edges.iterate (filler);
    return true;
}

void SoftwarePathFill::stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    juce::Path outline;
    // The outline stays in the context's coordinates, since fill() applies the transform; the
    // scale factor only makes the curves finer on a dense screen.
    type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! fill (g, outline))
        g.fillPath (outline);
}
