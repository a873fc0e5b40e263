/*
 * Keeps a full-size image together with one flag per tile that says whether paint may lie in or
 * near it. prepare() sizes both; after painting into the image, rescan() or markPainted() must
 * bring the flags up to date, because clearAll() and draw() go by the flags alone and would pass
 * over paint in an unflagged tile. draw() hands the flagged tiles to SoftwareImageBlend first and
 * falls back to the Graphics, clipped to those tiles or not.
 */
#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// A tile also counts as painted when paint lies this close outside it: a draw at a fractional
// offset resamples, and a painted pixel then reaches into its neighbour.
constexpr int reach = 2;

// Premultiplied pixels without paint are zero, so OR-ing them together leaves zero only when all
// are clear.
bool anyPaint (const juce::uint32* pixels, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    auto bits = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4)
        bits = _mm_or_si128 (bits, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + i)));
    // Each zero lane compares to four set mask bits, so 0xffff means no paint; a painted second
    // lane alone would give 0xff0f.
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, _mm_setzero_si128())) != 0xffff)
        return true;
#endif
    juce::uint32 rest = 0;
    for (; i < count; ++i)
        rest |= pixels[i];
    return rest != 0;
}
} // namespace

// True means a new, clear image with all flags down: whatever was painted before is gone and the
// caller has to paint it again.
bool SparseLayerImage::prepare (int width, int height)
{
    width = std::max (width, 1);
    height = std::max (height, 1);
    if (! image.isNull() && image.getWidth() == width && image.getHeight() == height)
        return false;
    image = juce::Image (juce::Image::ARGB, width, height, true);
    // Rounded up so that a partial tile at the edge gets a flag; tiles 64 wide would give a width
    // of 130 (130 + 63) / 64 = 3 tiles.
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

void SparseLayerImage::rescan (juce::Rectangle<int> area)
{
    if (image.isNull())
        return;
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    // Every tile within reach of the area is decided again, from every pixel within reach of it.
    const auto tiles = area.expanded (reach).getIntersection (image.getBounds());
    const auto firstX = tiles.getX() / tileWidth, lastX = (tiles.getRight() - 1) / tileWidth;
    const auto firstY = tiles.getY() / tileHeight, lastY = (tiles.getBottom() - 1) / tileHeight;
    // This also forgets paint the tiles hold outside the area, which is why the scan below covers
    // whole tiles and not just the area.
    for (int ty = firstY; ty <= lastY; ++ty)
        std::fill_n (occupied.begin() + ty * tilesAcross + firstX, lastX - firstX + 1, 0);

    const auto scan = juce::Rectangle<int>::leftTopRightBottom (firstX * tileWidth - reach, firstY * tileHeight - reach,
                                                                (lastX + 1) * tileWidth + reach, (lastY + 1) * tileHeight + reach)
                          .getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<char> columnHit (static_cast<std::size_t> (lastX - firstX + 1));
    for (int y = scan.getY(); y < scan.getBottom(); ++y)
    {
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        std::fill (columnHit.begin(), columnHit.end(), 0);
        auto any = false;
        for (int tx = firstX; tx <= lastX; ++tx)
        {
            // Neighbouring windows overlap by the reach: with tiles 64 wide, tile 1 looks at
            // columns 62 to 129, so paint in column 63 flags both tile 0 and tile 1.
            const auto from = std::max (scan.getX(), tx * tileWidth - reach);
            const auto to = std::min (scan.getRight(), (tx + 1) * tileWidth + reach);
            if (anyPaint (line + from, to - from))
            {
                columnHit[static_cast<std::size_t> (tx - firstX)] = 1;
                any = true;
            }
        }
        if (! any)
            continue;
        // The tiles whose reach holds this row.
        const auto rowFirst = std::max (firstY, (y - reach) / tileHeight);
        // With tiles 32 high, row 33 still counts for tile row 0, as (33 - 2) / 32 = 0, and row 30
        // already counts for tile row 1, as (30 + 2) / 32 = 1.
        const auto rowLast = std::min (lastY, (y + reach) / tileHeight);
        for (int ty = rowFirst; ty <= rowLast; ++ty)
            for (int tx = firstX; tx <= lastX; ++tx)
                if (columnHit[static_cast<std::size_t> (tx - firstX)] != 0)
                    occupied[static_cast<std::size_t> (ty * tilesAcross + tx)] = 1;
    }
}

std::vector<juce::Rectangle<int>> SparseLayerImage::paintedRuns (int tileY) const
{
    std::vector<juce::Rectangle<int>> runs;
    for (int tx = 0; tx < tilesAcross;)
    {
        if (! isTileOccupied (tx, tileY))
        {
            ++tx;
            continue;
        }
        const auto from = tx;
        while (tx < tilesAcross && isTileOccupied (tx, tileY))
            ++tx;
        // Runs are whole tiles, so those at the right and bottom edges may reach past the image;
        // users clip them.
        runs.emplace_back (from * tileWidth, tileY * tileHeight, (tx - from) * tileWidth, tileHeight);
    }
    return runs;
}

// Leaves the flags as they are; clearAll() resets them itself.
void SparseLayerImage::clear (juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    // Straight to the pixels: a graphics context for each run costs more than clearing it.
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        std::fill_n (reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)), pixels.width, 0u);
}

void SparseLayerImage::clearAll()
{
    for (int ty = 0; ty < tilesDown; ++ty)
        for (const auto& run : paintedRuns (ty))
            clear (run);
    // Only now, since paintedRuns() reads the flags to find what to clear.
    std::fill (occupied.begin(), occupied.end(), 0);
}

// Raises flags without looking at the pixels and lowers none. A tile flagged needlessly only costs
// some blending.
void SparseLayerImage::markPainted (juce::Rectangle<int> area)
{
    area = area.expanded (reach).getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    for (int ty = area.getY() / tileHeight; ty <= (area.getBottom() - 1) / tileHeight; ++ty)
        for (int tx = area.getX() / tileWidth; tx <= (area.getRight() - 1) / tileWidth; ++tx)
            occupied[static_cast<std::size_t> (ty * tilesAcross + tx)] = 1;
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
    {
        // hasPaint() has made sure there is at least one run; an empty list would have the blend
        // draw the whole image.
        std::vector<juce::Rectangle<int>> runs;
        for (int ty = 0; ty < tilesDown; ++ty)
            for (const auto& run : paintedRuns (ty))
                runs.push_back (run.getIntersection (image.getBounds()));
        if (SoftwareImageBlend::draw (g, image, transform, runs))
            return;
    }
    // Clipping to many rectangles costs more than it saves once most of the image holds paint.
    if (2 * std::count (occupied.begin(), occupied.end(), 1) > static_cast<std::ptrdiff_t> (occupied.size()))
    {
        // With 6 of 10 tiles flagged, 12 > 10 draws the image unclipped; exactly half still goes
        // on to the clip.
        g.drawImageTransformed (image, transform, false);
        return;
    }

    // Runs of painted tiles along each tile row, joined downwards where a run below spans the
    // same columns, so a layer of thin vertical lines clips to a few tall rectangles.
    std::vector<juce::Rectangle<int>> open, done;
    for (int ty = 0; ty < tilesDown; ++ty)
    {
        std::vector<juce::Rectangle<int>> next;
        for (const auto& run : paintedRuns (ty))
        {
            // Only an exact match in columns is joined, so that the result is still a rectangle.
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
        // Rectangles extended by this row have left `open`, so the ones still there end here and
        // are finished.
        done.insert (done.end(), open.begin(), open.end());
        open = std::move (next);
    }
    done.insert (done.end(), open.begin(), open.end());

    // Rounded outwards, so no painted pixel is cut off at a fractional scale; the extra pixels let
    // in are drawn from the image like the rest.
    juce::RectangleList<int> region;
    for (const auto& r : done)
        region.add (r.getIntersection (image.getBounds()).toFloat().transformedBy (transform).getSmallestIntegerContainer());

    juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (region))
        g.drawImageTransformed (image, transform, false);
}
