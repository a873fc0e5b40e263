#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <algorithm>

namespace
{
// A tile also counts as painted when paint lies this close outside it: a draw at a fractional
// offset resamples, and a painted pixel then reaches into its neighbour.
constexpr int reach = 2;
} // namespace

bool SparseLayerImage::prepare (int width, int height)
{
    width = std::max (width, 1);
    height = std::max (height, 1);
    if (! image.isNull() && image.getWidth() == width && image.getHeight() == height)
        return false;
    image = juce::Image (juce::Image::ARGB, width, height, true);
    tilesAcross = (width + tileWidth - 1) / tileWidth;
    tilesDown = (height + tileHeight - 1) / tileHeight;
    occupied.assign (static_cast<std::size_t> (tilesAcross * tilesDown), 0);
    return true;
}

void SparseLayerImage::release()
{
    image = {};
    tilesAcross = tilesDown = 0;
    occupied.clear();
}

bool SparseLayerImage::tileHasPaint (int tileX, int tileY) const
{
    const auto area = juce::Rectangle<int> (tileX * tileWidth, tileY * tileHeight, tileWidth, tileHeight)
                          .expanded (reach)
                          .getIntersection (image.getBounds());
    if (area.isEmpty())
        return false;
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        juce::uint32 any = 0;
        for (int x = 0; x < pixels.width; ++x)
            any |= line[x];
        if (any != 0)
            return true;
    }
    return false;
}

void SparseLayerImage::rescan (juce::Rectangle<int> area)
{
    if (image.isNull())
        return;
    area = area.expanded (reach).getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    const auto firstX = area.getX() / tileWidth;
    const auto lastX = std::min (tilesAcross - 1, (area.getRight() - 1) / tileWidth);
    const auto firstY = area.getY() / tileHeight;
    const auto lastY = std::min (tilesDown - 1, (area.getBottom() - 1) / tileHeight);
    for (int ty = firstY; ty <= lastY; ++ty)
        for (int tx = firstX; tx <= lastX; ++tx)
            occupied[static_cast<std::size_t> (ty * tilesAcross + tx)] = tileHasPaint (tx, ty) ? 1 : 0;
}

bool SparseLayerImage::hasPaint() const noexcept
{
    return std::find (occupied.begin(), occupied.end(), 1) != occupied.end();
}

bool SparseLayerImage::isTileOccupied (int tileX, int tileY) const noexcept
{
    if (tileX < 0 || tileY < 0 || tileX >= tilesAcross || tileY >= tilesDown)
        return false;
    return occupied[static_cast<std::size_t> (tileY * tilesAcross + tileX)] != 0;
}

void SparseLayerImage::draw (juce::Graphics& g, const juce::AffineTransform& transform) const
{
    if (image.isNull() || ! hasPaint())
        return;
    // Clipping to many rectangles costs more than it saves once most of the image holds paint.
    if (2 * std::count (occupied.begin(), occupied.end(), 1) > static_cast<std::ptrdiff_t> (occupied.size()))
    {
        g.drawImageTransformed (image, transform, false);
        return;
    }

    // Runs of painted tiles along each tile row, joined downwards where a run below spans the
    // same columns, so a layer of thin vertical lines clips to a few tall rectangles.
    std::vector<juce::Rectangle<int>> open, done;
    for (int ty = 0; ty < tilesDown; ++ty)
    {
        std::vector<juce::Rectangle<int>> next;
        for (int tx = 0; tx < tilesAcross;)
        {
            if (! isTileOccupied (tx, ty))
            {
                ++tx;
                continue;
            }
            const auto from = tx;
            while (tx < tilesAcross && isTileOccupied (tx, ty))
                ++tx;
            const juce::Rectangle<int> run (from * tileWidth, ty * tileHeight, (tx - from) * tileWidth, tileHeight);
            const auto above = std::find_if (open.begin(), open.end(), [&run] (const juce::Rectangle<int>& r) {
                return r.getX() == run.getX() && r.getWidth() == run.getWidth() && r.getBottom() == run.getY();
            });
            if (above != open.end())
            {
                next.push_back (above->withBottom (run.getBottom()));
                open.erase (above);
            }
            else
                next.push_back (run);
        }
        done.insert (done.end(), open.begin(), open.end());
        open = std::move (next);
    }
    done.insert (done.end(), open.begin(), open.end());

    juce::RectangleList<int> region;
    for (const auto& r : done)
        region.add (r.getIntersection (image.getBounds()).toFloat().transformedBy (transform).getSmallestIntegerContainer());

    juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (region))
        g.drawImageTransformed (image, transform, false);
}
