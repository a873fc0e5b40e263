/*
 * Blends rows of premultiplied pixels straight into the software renderer's image. The public
 * draws differ in where their rows come from, and all end in blend(), which gets the whole-pixel
 * offset and the clip from blitOf() and gives up before touching a pixel when that refuses. Inside
 * blend() rectangles are in destination pixels while sources are asked in image pixels, so the
 * offset is subtracted on each request. A row goes through under, source, between and over in that
 * order, on one thread or in bands over worker lanes.
 */
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"

#include "plugin/ui/waveform/cache/BandWorkers.h"
#include "plugin/ui/waveform/cache/PixelBlend.h"
#include "plugin/ui/waveform/cache/SoftwareRendererState.h"

#include <algorithm>
#include <array>

bool SoftwareImageBlend::draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
                               const std::vector<juce::Rectangle<int>>& areas)
{
    if (image.isNull() || image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    if (src.pixelStride != 4)
        return false;
    return blend (g, image.getBounds(), transform, areas, [&src] (int, int x, int y, int) {
        return reinterpret_cast<const juce::uint32*> (src.getPixelPointer (x, y));
    });
}

bool SoftwareImageBlend::drawRows (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform, const RowSource& rows,
                                   const LaneSource& under, const TakenSource& over, BandWorkers* workers, const RowPainter& between)
{
    // Each lane has its own row, so lanes at work together do not overwrite one another; a row
    // only has to last until the same lane asks for its next one. resize() keeps the old pixels,
    // so the row source has to write all `count` of them, clear ones included.
    std::array<std::vector<juce::uint32>, BandWorkers::maxLanes> laneRows;
    return blend (
        g, { width, height }, transform, {},
        [&] (int lane, int x, int y, int count) {
            auto& row = laneRows[static_cast<std::size_t> (lane)];
            row.resize (static_cast<std::size_t> (count));
            rows (y, x, count, row.data());
            return static_cast<const juce::uint32*> (row.data());
        },
        under, over, workers, between);
}

bool SoftwareImageBlend::drawRowsFrom (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform, const Source& rows,
                                       const std::vector<juce::Rectangle<int>>& areas)
{
    return blend (g, { width, height }, transform, areas, [&rows] (int, int x, int y, int count) { return rows (x, y, count); });
}

namespace
{
// The renderer's state and the whole-pixel offset of a draw it would take for a plain blit.
struct Blit
{
    SoftwareRendererState::State* state = nullptr;
    const SoftwareRendererState::RectangleListRegion* clip = nullptr;
    int tx = 0, ty = 0;
};

// False where the draw is left to the caller; a state without clip draws nothing.
bool blitOf (juce::Graphics& g, const juce::AffineTransform& transform, Blit& blit)
{
    auto* state = SoftwareRendererState::of (g);
    // The renderer multiplies an image by the fill's alpha; the blend has no such step, so only an
    // opaque colour will do.
    if (state == nullptr || ! state->fillType.isColour() || state->fillType.colour.getAlpha() != 0xff)
        return false;
    blit.state = state;
    // Success with blit.clip still null tells the callers that there is nothing to draw.
    if (state->clip == nullptr)
        return true;
    blit.clip = dynamic_cast<const SoftwareRendererState::RectangleListRegion*> (state->clip.get());
    if (blit.clip == nullptr)
        return false;

    // Where the renderer takes a draw for a plain blit, and its rounding of the offset.
    const auto t = state->transform.getTransformWith (transform);
    const auto nearly = [] (float a, float b) { return std::abs (a - b) < 0.002f; };
    if (! (nearly (t.mat01, 0.0f) && nearly (t.mat10, 0.0f) && nearly (t.mat00, 1.0f) && nearly (t.mat11, 1.0f)))
        return false;
    // Offsets in 256ths of a pixel. Bits 5 to 7 of the fraction must be clear, so only fractions
    // below 32/256 pass: 10.1 becomes 2585, fraction 25, and rounds to (2585 + 128) >> 8 = 10,
    // while 10.5 has fraction 128 and is refused unless the quality is low, when it rounds to 11.
    auto tx = static_cast<int> (t.getTranslationX() * 256.0f);
    auto ty = static_cast<int> (t.getTranslationY() * 256.0f);
    if (((tx | ty) & 224) != 0 && state->interpolationQuality != juce::Graphics::lowResamplingQuality)
        return false;
    blit.tx = (tx + 128) >> 8;
    blit.ty = (ty + 128) >> 8;
    return true;
}
} // namespace

bool SoftwareImageBlend::canDraw (juce::Graphics& g, const juce::AffineTransform& transform)
{
    Blit blit;
    return blitOf (g, transform, blit);
}

bool SoftwareImageBlend::drawRowsTaking (juce::Graphics& g, int width, int height, const juce::AffineTransform& transform,
                                         const TakenSource& rows, juce::Rectangle<int> area, bool& takenWhole)
{
    takenWhole = false;
    Blit blit;
    if (! blitOf (g, transform, blit))
        return false;
    // Whole when one clip rectangle holds every pixel of the area the screen has.
    const auto onScreen = area.translated (blit.tx, blit.ty).getIntersection (blit.state->image.getBounds());
    // An area partly off the image, or split over two clip rectangles, counts as not whole. The
    // split one may have been cleared completely, but a false answer only costs the caller another
    // clear.
    takenWhole = blit.clip != nullptr && onScreen == area.translated (blit.tx, blit.ty)
                 && std::any_of (blit.clip->clip.begin(), blit.clip->clip.end(), [&] (const juce::Rectangle<int>& r) { return r.contains (onScreen); });
    // With source and under empty, taking the rows is the only step blend() performs.
    return blend (g, { width, height }, transform, { area }, {}, {}, rows);
}

bool SoftwareImageBlend::blend (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::AffineTransform& transform,
                                const std::vector<juce::Rectangle<int>>& areas, const LaneSource& source, const LaneSource& under,
                                const TakenSource& over, BandWorkers* workers, const RowPainter& between)
{
    Blit blit;
    if (! blitOf (g, transform, blit))
        return false;
    if (blit.clip == nullptr)
        return true;
    auto* state = blit.state;
    const auto* clip = blit.clip;
    const auto tx = blit.tx, ty = blit.ty;

    const auto whole = bounds.translated (tx, ty).getIntersection (state->image.getBounds());
    if (whole.isEmpty())
        return true;
    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    if (dest.pixelStride != 4)
        return false;
    const auto lineOf = [&dest] (int x, int y) { return reinterpret_cast<juce::uint32*> (dest.getPixelPointer (x, y)); };
    const auto blendBeneath = [&] (int lane, juce::Rectangle<int> part, int y) {
        auto* line = lineOf (part.getX(), y);
        if (under)
            PixelBlend::row (line, under (lane, part.getX() - tx, y - ty, part.getWidth()), part.getWidth());
        if (source)
            PixelBlend::row (line, source (lane, part.getX() - tx, y - ty, part.getWidth()), part.getWidth());
        if (between)
            between (lane, line, part.getX(), y, part.getWidth());
    };
    const auto takeAbove = [&] (juce::Rectangle<int> part, int y) {
        PixelBlend::takeRow (lineOf (part.getX(), y), over (part.getX() - tx, y - ty, part.getWidth()), part.getWidth());
    };

    if (areas.empty() && workers != nullptr && workers->getLanes() > 1)
    {
        // Bands of the image's rows from row 0, as the layers' own bands are cut, so no two lanes
        // make rows of one band of theirs; each pixel still gets beneath, rows and above in order.
        const auto firstBand = (whole.getY() - ty) / bandRows;
        // Rounded up, so a last band cut short still counts. With ty = 0 and visible rows 40 to
        // 99, firstBand is 40 / 32 = 1 and bands is 131 / 32 - 1 = 3; partsOf() then trims the
        // outer bands to the visible rows.
        const auto bands = (whole.getBottom() - ty + bandRows - 1) / bandRows - firstBand;
        const auto partsOf = [&] (int band, auto&& each) {
            const auto top = (firstBand + band) * bandRows + ty;
            const auto rows = whole.getIntersection ({ whole.getX(), top, whole.getWidth(), bandRows });
            for (const auto& r : clip->clip)
            {
                const auto part = rows.getIntersection (r);
                for (int y = part.getY(); y < part.getBottom(); ++y)
                    each (part, y);
            }
        };
        BandWorkers::InOrder above;
        if (over)
            above = [&] (int band) { partsOf (band, takeAbove); };
        workers->run (
            bands, [&] (int lane, int band) { partsOf (band, [&] (juce::Rectangle<int> part, int y) { blendBeneath (lane, part, y); }); },
            above);
        return true;
    }

    // Without lanes each pixel row gets all its layers before the next one starts, and sources are
    // asked as lane 0.
    const auto blendArea = [&] (juce::Rectangle<int> area) {
        for (const auto& r : clip->clip)
        {
            const auto part = area.getIntersection (r);
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                blendBeneath (0, part, y);
                if (over)
                    takeAbove (part, y);
            }
        }
    };
    // The areas must not overlap: a pixel in two of them would be blended twice.
    if (areas.empty())
        blendArea (whole);
    else
        for (const auto& a : areas)
            blendArea (a.translated (tx, ty).getIntersection (whole));
    return true;
}
