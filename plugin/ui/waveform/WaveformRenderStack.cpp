/*
 * Stacks the bar, highlight and chop layers and paints the saved chop glows behind them. Setters
 * store state in track fractions; the update methods turn it into bar indices and row bands for
 * the layers, and have to run again when the view, the bar count or the size changes. For the
 * glows, paint takes a snapshot of all rectangles and compares it with the one last drawn. It then
 * reuses the kept image, redraws part of it, or makes the rows directly, where possible inside the
 * bar layer's own pass so that the screen's pixels are touched once.
 */
#include "plugin/ui/waveform/WaveformRenderStack.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/ui/waveform/cache/GradientStackFill.h"
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"
#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"

#include <algorithm>

WaveformRenderStack::WaveformRenderStack (WaveformPeakList peaks, int count, int trackIndex)
    : barLayer (peaks, count, 1.0f, 0.0f), highlightLayer (peaks, count, 1.0f, 0.0f, trackIndex), barCount (std::max (count, 0))
{
    // The order of adding is the drawing order: bars at the back, highlights over them, chops on
    // top.
    for (auto* layer : { static_cast<juce::Component*> (&barLayer), static_cast<juce::Component*> (&highlightLayer),
                         static_cast<juce::Component*> (&chopLayer) })
    {
        layer->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*layer);
    }
    setInterceptsMouseClicks (false, false);
}

BarRange WaveformRenderStack::barsOf (float a, float b) const noexcept
{
    return WaveformGeometry::barsOfSpan (a, b, viewStart, viewEnd, barCount);
}

RowBand WaveformRenderStack::bandOf (int row, int rowCount) const noexcept
{
    return WaveformGeometry::rowBand (static_cast<float> (getHeight()), row, rowCount);
}

RowBand WaveformRenderStack::frameBand (int frameIndex) const noexcept
{
    if (frameIndex < 0 || frameIndex >= static_cast<int> (chopFrames.size()))
        return {};
    const auto& frame = chopFrames[static_cast<std::size_t> (frameIndex)];
    return bandOf (frame.overlapRow, frame.overlapRowCount);
}

// A chop that shares its place with no other gives an invalid band, while frameBand returns a band
// even for a single row.
RowBand WaveformRenderStack::savedChopBand (int index) const noexcept
{
    if (index < 0 || index >= static_cast<int> (savedChops.size()))
        return {};
    const auto& span = savedChops[static_cast<std::size_t> (index)];
    return span.overlapRowCount > 1 ? bandOf (span.overlapRow, span.overlapRowCount) : RowBand {};
}

void WaveformRenderStack::setVisibleRange (float start, float end)
{
    // A range that is empty, reversed or not finite is ignored and the last good one stays, so the
    // mapping keeps a positive width.
    if (! std::isfinite (start) || ! std::isfinite (end) || end - start <= 0.0f)
        return;
    if (approxEqualF (start, viewStart) && approxEqualF (end, viewEnd))
        return;
    viewStart = start;
    viewEnd = end;
    chopLayer.setVisibleRange (start, end);
    recomputeAll();
    repaint();
}

void WaveformRenderStack::setPeaks (WaveformPeakList peaks, int count)
{
    barCount = std::max (count, 0);
    barLayer.setPeaks (peaks, count);
    highlightLayer.setPeaks (std::move (peaks), count);
    recomputeAll();
}

void WaveformRenderStack::setSavedChops (const std::vector<SavedChopSpan>& spans, int revision)
{
    chopLayer.setSavedChops (spans, revision);
    // A new list ends the edge and move previews, since their indices refer to the old one. The
    // flag forces a repaint even when the list is unchanged; otherwise the glow would stay where
    // it was dragged.
    const auto previewCleared = edgeDrag.active || move.active;
    edgeDrag = {};
    move = {};
    const auto changed = spans != savedChops;
    if (changed)
    {
        savedChops = spans;
        savedChopOrder = WaveformGeometry::sortedSavedChopOrder (savedChops);
        if (split.savedChopIndex >= static_cast<int> (savedChops.size()))
            split = {};
        if (hoveredSavedChopIndex >= static_cast<int> (savedChops.size()))
            hoveredSavedChopIndex = -1;
        // These look up bands in savedChops, so they run after the list has been replaced.
        updateHoverBars();
        updateLaneRanges();
    }
    if (changed || previewCleared)
        repaint();
}

void WaveformRenderStack::setChopFrames (const std::vector<ChopFrameSpan>& frames)
{
    chopFrames = frames;
    chopLayer.setChopFrames (frames);
    // Among the things painted here only the save fill takes its row from a frame, so other frame
    // changes need no repaint of the glows.
    if (save.visible && save.frameIndex >= 0)
        repaint();
}

void WaveformRenderStack::setSavedChopEdgeDrag (int index, bool isStartEdge, float position)
{
    chopLayer.setSavedChopEdgeDrag (index, isStartEdge, position);
    // A negative index ends the preview; setMovePreview works the same way.
    edgeDrag = { index >= 0, index, isStartEdge, position };
    repaint();
}

void WaveformRenderStack::setMovePreview (int index, float start, float end)
{
    chopLayer.setMovePreview (index, start, end);
    move = { index >= 0, index, start, end };
    repaint();
}

void WaveformRenderStack::setSplitPreview (bool active, int index, float position)
{
    chopLayer.setSplitPreview (active, index, position);
    if (active == split.active && index == split.savedChopIndex && position == split.position)
        return;
    split = { active, index, position };
    repaint();
}

void WaveformRenderStack::setSavePreview (const SavePreview& preview)
{
    chopLayer.setSavePreview (preview);
    if (preview == save)
        return;
    save = preview;
    repaint();
}

void WaveformRenderStack::setHighlightLanes (const Lanes& lanes)
{
    auto repaintNeeded = false;
    // Only a lane's visibility and saved chop decide whether a glow is strong. A lane that merely
    // moves is passed to the layers below without redrawing the glows.
    for (std::size_t k = 0; k < lanes.size(); ++k)
        repaintNeeded = repaintNeeded || lanes[k].visible != highlightLanes[k].visible
                        || lanes[k].savedChopIndex != highlightLanes[k].savedChopIndex;
    highlightLanes = lanes;
    updateLaneRanges();
    if (repaintNeeded)
        repaint();
}

void WaveformRenderStack::setHoverSpan (const HoverSpan& span, int hoveredIndex)
{
    hover = span;
    // The hover's band follows the saved chop hovered now, not the one hovered before.
    const auto hoveredChanged = hoveredIndex != hoveredSavedChopIndex;
    hoveredSavedChopIndex = hoveredIndex;
    updateHoverBars();
    chopLayer.setHoveredSavedChop (hoveredIndex);
    if (hoveredChanged)
        repaint();
}

void WaveformRenderStack::setPlayhead (float fraction, bool visible)
{
    // A position that is not finite would spoil the bar mapping, so it falls back to the track's
    // start.
    playheadFraction = std::isfinite (fraction) ? fraction : 0.0f;
    playheadVisible = visible;
    updatePlayedRegion();
}

void WaveformRenderStack::setPlayRange (float start, float end, bool visible)
{
    playRangeStart = start;
    playRangeEnd = end;
    playRangeVisible = visible;
    updatePlayedRegion();
}

void WaveformRenderStack::setHighlightSpans (const Spans& spans)
{
    highlightSpans = spans;
    updateHighlightBars();
}

void WaveformRenderStack::setSweep (float start, float end, bool visible)
{
    sweepStart = start;
    sweepEnd = end;
    sweepVisible = visible;
    updateSweepBars();
}

// Every bar index depends on the view and the bar count, and the bands on the height, so a change
// to one of them refreshes all five.
void WaveformRenderStack::recomputeAll()
{
    updatePlayedRegion();
    updateHighlightBars();
    updateLaneRanges();
    updateHoverBars();
    updateSweepBars();
}

void WaveformRenderStack::updatePlayedRegion()
{
    BarRange played;
    if (playheadVisible)
    {
        if (playRangeVisible)
        {
            // The range may run backwards, and clamp needs its limits in order. For a range from
            // 0.8 to 0.3 with the playhead at 0.5, the played span is 0.8 to 0.5, which barsOfSpan
            // orders itself.
            const auto lo = std::min (playRangeStart, playRangeEnd);
            const auto hi = std::max (playRangeStart, playRangeEnd);
            played = barsOf (playRangeStart, std::clamp (playheadFraction, lo, hi));
        }
        else
            played = barsOf (0.0f, playheadFraction);
    }
    // With the playhead hidden, the untouched range passes -1 and -1, which clears the played
    // bars.
    highlightLayer.setPlayedBars (played.first, played.last);
}

void WaveformRenderStack::updateHighlightBars()
{
    HighlightOverlayComponent::LaneBars bars;
    for (std::size_t k = 0; k < highlightSpans.size(); ++k)
        if (highlightSpans[k].visible)
            bars[k] = barsOf (highlightSpans[k].start, highlightSpans[k].end);
    highlightLayer.setLaneBars (bars);
}

void WaveformRenderStack::updateLaneRanges()
{
    std::vector<BarHighlight> highlights;
    std::vector<BarRange> ranges;
    HighlightOverlayComponent::LaneBands bands;
    for (std::size_t k = 0; k < highlightLanes.size(); ++k)
    {
        // Hidden lanes and lanes outside the view are skipped, so highlights and ranges are packed
        // lists that match each other entry by entry, while bands stays indexed by lane.
        const auto& lane = highlightLanes[k];
        if (! lane.visible)
            continue;
        const auto bars = barsOf (lane.start, lane.end);
        if (! bars.isValid())
            continue;
        RowBand band;
        // A frame's row comes first, then a row given by the lane, and last the row of the lane's
        // saved chop.
        if (lane.useFrameRow)
            band = frameBand (lane.frameIndex);
        else if (lane.useExplicitRow)
            band = lane.rowCount > 1 ? bandOf (lane.row, lane.rowCount) : RowBand {};
        else
            band = savedChopBand (lane.savedChopIndex);
        highlights.push_back ({ bars.first, bars.last, band.top, band.bottom });
        ranges.push_back (bars);
        bands[k] = band;
    }
    barLayer.setLaneHighlights (highlights);
    highlightLayer.setLaneRanges (ranges);
    highlightLayer.setLaneBands (bands);
}

void WaveformRenderStack::updateHoverBars()
{
    const auto bars = hover.visible ? barsOf (hover.start, hover.end) : BarRange {};
    // Both layers have to be cleared together, or one would keep showing a hover that has ended or
    // left the view.
    if (! bars.isValid())
    {
        barLayer.setHoverHighlight ({});
        highlightLayer.setActiveBars (-1, -1);
        return;
    }
    RowBand band;
    if (hover.isFrame)
        band = frameBand (hover.frameIndex);
    else if (hover.hasRow && hover.rowCount > 1)
        band = bandOf (hover.row, hover.rowCount);
    else
        band = savedChopBand (hoveredSavedChopIndex);
    barLayer.setHoverHighlight ({ bars.first, bars.last, band.top, band.bottom });
    highlightLayer.setActiveBars (bars.first, bars.last);
}

void WaveformRenderStack::updateSweepBars()
{
    const auto bars = sweepVisible ? barsOf (sweepStart, sweepEnd) : BarRange {};
    highlightLayer.setSweepBars (bars.first, bars.last);
}

void WaveformRenderStack::resized()
{
    // All children get the full bounds; sharing one drawing pass in paint depends on the layers
    // covering exactly the same pixels.
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
    recomputeAll();
}

namespace
{
struct GlowShape
{
    juce::Path outline;
    std::array<juce::ColourGradient, 4> gradients;
};

// Builds a glow from four gradients over one rounded outline, each running from one side to the
// opposite one. Drawn over each other they add up along the rim and leave the middle faint. Both
// drawing paths use this function, so a glow looks the same whether it comes from the image or is
// made directly.
GlowShape glowShape (juce::Rectangle<float> r, bool strong)
{
    GlowShape shape;
    // The radius shrinks with small shapes: 5 by 40 px gives min (2, 16, 3) = 2.
    shape.outline.addRoundedRectangle (r, std::min ({ 0.4f * r.getWidth(), 0.4f * r.getHeight(), 3.0f }));
    const juce::Colour edge (strong ? 0x8CFA3E2Du : 0x4DFA3E2Du);
    const juce::Colour mid (strong ? 0x1FFA3E2Du : 0x0DFA3E2Du);
    const juce::Colour far (strong ? 0x0AFA3E2Du : 0x00FA3E2Du);
    const std::array<std::pair<juce::Point<float>, juce::Point<float>>, 4> directions { {
        { { r.getX(), r.getY() }, { r.getX(), r.getBottom() } },
        { { r.getX(), r.getBottom() }, { r.getX(), r.getY() } },
        { { r.getX(), r.getY() }, { r.getRight(), r.getY() } },
        { { r.getRight(), r.getY() }, { r.getX(), r.getY() } },
    } };
    for (std::size_t i = 0; i < directions.size(); ++i)
    {
        shape.gradients[i] = juce::ColourGradient (edge, directions[i].first, far, directions[i].second, false);
        shape.gradients[i].addColour (0.35, mid);
    }
    return shape;
}

constexpr juce::uint32 saveFillColour = 0x30FA3E2Du;
} // namespace

void WaveformRenderStack::paintGlow (juce::Graphics& g, juce::Rectangle<float> r, bool strong)
{
    if (r.getWidth() <= 0.0f)
        return;
    const auto shape = glowShape (r, strong);
    for (const auto& gradient : shape.gradients)
    {
        g.setGradientFill (gradient);
        g.fillPath (shape.outline);
    }
}

// Draws the snapshot into an image held at display scale, touching only the clip. The save fill
// comes last and so lies over the glows.
void WaveformRenderStack::GlowPicture::paint (juce::Image& image, juce::Rectangle<int> clip, float scale) const
{
    const auto transform = juce::AffineTransform::scale (scale);
    for (const auto& glow : glows)
        if (glow.area.getWidth() > 0.0f)
        {
            const auto shape = glowShape (glow.area, glow.strong);
            GradientStackFill::fill (image, clip, transform, shape.outline, shape.gradients);
        }
    if (! saveFill.isEmpty())
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        g.addTransform (transform);
        g.setColour (juce::Colour (saveFillColour));
        g.fillRect (saveFill);
    }
}

// Collects everything paint shows here as plain rectangles in component coordinates, in paint
// order. Anything that changes the look of the glows has to be part of this snapshot, since
// comparing two of them decides whether the kept pixels can be used again.
WaveformRenderStack::GlowPicture WaveformRenderStack::glowPicture() const
{
    GlowPicture picture;
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto toX = [&] (float f) { return WaveformGeometry::fractionToX (f, viewStart, viewEnd, width); };

    for (const auto index : savedChopOrder)
    {
        const auto& span = savedChops[static_cast<std::size_t> (index)];
        auto start = span.startFraction;
        auto end = span.endFraction;
        // A preview replaces the stored bounds only for drawing; savedChops itself stays
        // unchanged. A move takes precedence over an edge drag.
        if (move.active && move.savedChopIndex == index)
        {
            start = move.start;
            end = move.end;
        }
        else if (edgeDrag.active && edgeDrag.savedChopIndex == index)
            (edgeDrag.isStartEdge ? start : end) = edgeDrag.position;
        // A dragged edge may pass the other one, so the ends are put in order first.
        const auto left = toX (std::min (start, end));
        const auto right = toX (std::max (start, end));
        if (right - left <= 0.0f)
            continue;
        auto strong = index == hoveredSavedChopIndex;
        for (const auto& lane : highlightLanes)
            strong = strong || (lane.visible && lane.savedChopIndex == index);
        const auto band = bandOf (span.overlapRow, span.overlapRowCount);
        const juce::Rectangle<float> rect (left, band.top, right - left, band.bottom - band.top);
        if (split.active && split.savedChopIndex == index)
        {
            // The split leaves a gap of 4 px: a glow from 100 to 200 split at 150 becomes 100 to
            // 148 and 152 to 200. Close to an end the clamp gives a part of zero width, which the
            // drawing code skips.
            const auto splitX = toX (split.position);
            picture.glows.push_back ({ rect.withRight (std::max (splitX - 2.0f, left)), strong });
            picture.glows.push_back ({ rect.withLeft (std::min (splitX + 2.0f, right)), strong });
        }
        else
            picture.glows.push_back ({ rect, strong });
    }

    if (save.visible)
    {
        const auto left = toX (std::min (save.start, save.end));
        const auto right = toX (std::max (save.start, save.end));
        if (right - left > 0.0f)
        {
            RowBand band;
            if (save.frameIndex >= 0)
            {
                if (save.frameIndex < static_cast<int> (chopFrames.size())
                    && chopFrames[static_cast<std::size_t> (save.frameIndex)].overlapRowCount > 1)
                    band = frameBand (save.frameIndex);
            }
            else if (save.rowCount > 1)
                band = bandOf (save.row, save.rowCount);
            // Without a valid band the save fill covers the full height.
            const auto top = band.isValid() ? band.top : 0.0f;
            const auto bottom = band.isValid() ? band.bottom : height;
            picture.saveFill = juce::Rectangle<float> (left, top, right - left, bottom - top);
        }
    }
    return picture;
}

// Finds the pixels to redraw when going from the other picture to this one. Glows are compared by
// position in the list, and a differing pair adds both its rectangles, so the old place is cleared
// as well as the new one drawn. Entries beyond the shorter list count as changed.
juce::Rectangle<int> WaveformRenderStack::GlowPicture::changedArea (const GlowPicture& other, float scale) const
{
    // Antialiased edges stay inside the pixels a shape's rectangle touches; the margin is spare.
    const auto pixelsOf = [scale] (juce::Rectangle<float> r) {
        return r.isEmpty() ? juce::Rectangle<int>() : (r * scale).getSmallestIntegerContainer().expanded (2);
    };
    juce::Rectangle<int> area;
    const auto add = [&area] (juce::Rectangle<int> r) { area = area.isEmpty() ? r : (r.isEmpty() ? area : area.getUnion (r)); };
    const auto count = std::max (glows.size(), other.glows.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* a = i < glows.size() ? &glows[i] : nullptr;
        const auto* b = i < other.glows.size() ? &other.glows[i] : nullptr;
        if (a != nullptr && b != nullptr && *a == *b)
            continue;
        if (a != nullptr)
            add (pixelsOf (a->area));
        if (b != nullptr)
            add (pixelsOf (b->area));
    }
    if (saveFill != other.saveFill)
    {
        add (pixelsOf (saveFill));
        add (pixelsOf (other.saveFill));
    }
    if (area.isEmpty())
        return area;

    // The renderer samples a shape's slanted edges differently where a clip cuts through it, so
    // every shape the area touches is drawn whole: the pixels then match a full redraw exactly.
    for (auto grown = true; grown;)
    {
        // Growing over one shape can reach the next, so the rounds repeat until one adds nothing.
        // Only shapes of the new picture matter, because the old ones are not drawn again.
        grown = false;
        const auto include = [&] (juce::Rectangle<float> r) {
            const auto pixels = pixelsOf (r);
            if (! pixels.isEmpty() && pixels.intersects (area) && ! area.contains (pixels))
            {
                area = area.getUnion (pixels);
                grown = true;
            }
        };
        for (const auto& glow : glows)
            include (glow.area);
        include (saveFill);
    }
    return area;
}

// Prepares what straightGlowRow reads: one fill per visible glow and one band image per lane. It
// has to run before rows of a new picture are asked for.
void WaveformRenderStack::prepareStraightGlows (const GlowPicture& picture, float scale, int width, int height)
{
    const auto transform = juce::AffineTransform::scale (scale);
    const juce::Rectangle<int> bounds (width, height);
    straightFills.clear();
    for (const auto& glow : picture.glows)
        if (glow.area.getWidth() > 0.0f)
        {
            const auto shape = glowShape (glow.area, glow.strong);
            straightFills.emplace_back (bounds, transform, shape.outline, shape.gradients);
        }
    // Bands for the lanes the bars' pass may use, made here on the message thread.
    static_assert (SoftwareImageBlend::bandRows % glowBandRows == 0, "a glow band lies within one band of the pass");
    for (auto lane = 0; lane < std::min (barLayer.getBandLanes(), BandWorkers::maxLanes); ++lane)
    {
        auto& band = glowBands[static_cast<std::size_t> (lane)];
        if (band.image.isNull() || band.image.getWidth() != width)
            band.image = juce::Image (juce::Image::ARGB, width, glowBandRows, true);
        // The image may be reused, but its rows belong to the previous picture; -1 makes the next
        // request fill it anew.
        band.top = -1;
    }
    straightHeight = height;
}

// Returns the glow pixels of one row from x on. Each lane has a band of its own, so lanes do not
// overwrite each other's rows. The pointer holds the asked row only until the same lane asks for a
// row in another band.
const juce::uint32* WaveformRenderStack::straightGlowRow (int lane, int x, int y)
{
    // Rows are made a band at a time into a small image that stays in the cache, by the same
    // fills in the same order as into the kept image, which starts clear as the band does.
    auto& glowBand = glowBands[static_cast<std::size_t> (lane)];
    const juce::Image::BitmapData band (glowBand.image, juce::Image::BitmapData::readWrite);
    if (glowBand.top < 0 || y < glowBand.top || y >= glowBand.top + glowBandRows)
    {
        // Bands start at multiples of glowBandRows: with 16 rows, y 37 would start one at 32. The
        // last band is cut off at the picture's height.
        glowBand.top = y - y % glowBandRows;
        const juce::Range<int> rows (glowBand.top, std::min (glowBand.top + glowBandRows, straightHeight));
        for (int row = 0; row < band.height; ++row)
            std::fill_n (reinterpret_cast<juce::uint32*> (band.getLinePointer (row)), band.width, 0u);
        for (const auto& fill : straightFills)
            if (fill.getRows().intersects (rows))
                fill.fillRows (band, glowBand.top, rows, lane);
    }
    return reinterpret_cast<const juce::uint32*> (band.getPixelPointer (x, y - glowBand.top));
}

void WaveformRenderStack::paintOverChildren (juce::Graphics&)
{
    // Rows handed to the bar layer serve only the paint they were made for.
    barLayer.setUnderlay ({});
}

// Lends the highlight rows only when painting them straight onto the bars gives the same result as
// painting the component. A hidden or empty layer, other bounds, an alpha below 1, a transform or
// a cached image gives an empty painter, and the layer is then left to paint itself.
SoftwareImageBlend::RowPainter WaveformRenderStack::highlightRowsForBars (juce::Graphics& g)
{
    // The layer would paint straight onto the screen's pixels through this same context.
    auto& layer = highlightLayer;
    if (! layer.isVisible() || layer.paintsNothing() || layer.getBounds() != getLocalBounds() || layer.getAlpha() != 1.0f
        || layer.isTransformed() || layer.getCachedComponentImage() != nullptr)
        return {};
    return layer.lendRows (g);
}

SoftwareImageBlend::TakenSource WaveformRenderStack::chopRowsForBars (float scale, bool highlightInThePass)
{
    // Only when all that is drawn between the bars and the chop layer, which covers the same
    // pixels, goes in the pass before it.
    if (! chopLayer.isVisible() || chopLayer.getBounds() != getLocalBounds()
        || ! (highlightInThePass || ! highlightLayer.isVisible() || highlightLayer.paintsNothing()))
        return {};
    // Only this kind of cache can lend its rows; with another one, or none, the source stays empty
    // and the chop layer draws as usual.
    auto* cache = dynamic_cast<SparseCachedComponentImage*> (chopLayer.getCachedComponentImage());
    return cache != nullptr ? cache->lendRows (scale) : SoftwareImageBlend::TakenSource();
}

bool WaveformRenderStack::barsShareThePass() const noexcept
{
    return barLayer.isVisible() && barLayer.getBounds() == getLocalBounds() && barLayer.getAlpha() == 1.0f;
}

void WaveformRenderStack::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The kept pixels are at display scale and the context already scales, so this undoes it: at
    // scale 2 a component 300 wide has an image 600 wide, drawn at half size.
    const auto toScreen = juce::AffineTransform::scale (1.0f / scale);
    // A chop layer painted anew in full goes in the bars' pass too, when they are drawn anew: its
    // rows land on the screen's pixels while they are in the cache, not as scattered marks later.
    // The highlight layer's played bars between them go in the pass too, painted onto each row
    // after the bars as the framework would paint them.
    const auto passHoldsAll = barsShareThePass() && SoftwareImageBlend::canDraw (g, toScreen);
    // The highlight is settled first, because the chop layer lies above it and may join the pass
    // only if the highlight is in it or draws nothing.
    auto highlightRows = passHoldsAll && barLayer.drawsAnewAt (scale) ? highlightRowsForBars (g) : SoftwareImageBlend::RowPainter();
    auto chopRows = passHoldsAll ? chopRowsForBars (scale, highlightRows != nullptr) : SoftwareImageBlend::TakenSource();

    auto picture = glowPicture();
    if (picture.isEmpty())
    {
        // With no glows the image is freed and its picture forgotten, but rows of the layers above
        // are still handed to the bars.
        glowImage.release();
        glowImagePicture = {};
        drawnStraight = false;
        if (chopRows || highlightRows)
            barLayer.setUnderlay ({}, scale, std::move (chopRows), std::move (highlightRows));
        return;
    }

    // The glows are kept as pixels at the display scale, so a repaint over an unchanged picture
    // blends them from the image and a small change redraws only the glows it touches.
    const auto width = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    const auto imageFits = ! glowImage.isNull() && glowImage.getImage().getWidth() == width && glowImage.getImage().getHeight() == height
                           && scale == glowImageScale;
    auto area = juce::Rectangle<int>();
    // For an unchanged picture the area stays empty, so nothing is redrawn and the image is only
    // blended.
    if (imageFits && ! (picture == glowImagePicture))
    {
        area = picture.changedArea (glowImagePicture, scale).getIntersection (glowImage.getImage().getBounds());
        // Beyond a quarter of the image a full redraw is chosen. At 800 by 200 px, a changed area
        // of 300 by 140 gives 42000 * 4 = 168000 against 160000 and so counts as whole. The 64-bit
        // product keeps large sizes from overflowing.
        if (static_cast<juce::int64> (area.getWidth()) * area.getHeight() * 4 > static_cast<juce::int64> (width) * height)
            area = glowImage.getImage().getBounds();
    }
    const auto wholeRedraw = ! imageFits || area == glowImage.getImage().getBounds();

    // A picture drawn anew in full (a zoom step moves every glow) is blended as it is made,
    // without writing the image and reading it back; the image is made on the next paint that
    // finds the same picture.
    const auto seenBefore = drawnStraight && picture == straightPicture && scale == straightScale && juce::Point<int> (width, height) == straightSize;
    // A save fill rules out the direct way, since straightGlowRow produces glows only.
    if (wholeRedraw && ! seenBefore && picture.saveFill.isEmpty() && SoftwareImageBlend::canDraw (g, toScreen))
    {
        prepareStraightGlows (picture, scale, width, height);
        SoftwareImageBlend::LaneSource rows = [this] (int lane, int x, int y, int) { return straightGlowRow (lane, x, y); };
        // The bar layer painted next over the same pixels, when it draws its bars anew, blends
        // the glows in its own pass: the screen's pixels are then read and written once for both.
        const auto barsTakeRows = barsShareThePass() && barLayer.setUnderlay (rows, scale, std::move (chopRows), std::move (highlightRows));
        // If the bar layer does not take the rows, they are drawn here at once, using lane 0
        // alone.
        if (! barsTakeRows)
            SoftwareImageBlend::drawRowsFrom (g, width, height, toScreen, [this] (int x, int y, int) { return straightGlowRow (0, x, y); });
        drawnStraight = true;
        straightPicture = std::move (picture);
        straightScale = scale;
        straightSize = { width, height };
        // The kept image no longer matches what is on screen. Scale 0 equals no display scale, so
        // the next paint treats the image as unfit instead of comparing against an old picture.
        glowImagePicture = {};
        glowImageScale = 0.0f;
        return;
    }
    drawnStraight = false;

    if (wholeRedraw)
    {
        glowImage.prepare (width, height);
        area = glowImage.getImage().getBounds();
    }
    if (! area.isEmpty())
    {
        // The area is cleared before painting, because the glows are translucent and would
        // otherwise build up over their former pixels.
        if (area == glowImage.getImage().getBounds())
            glowImage.clearAll();
        else
            glowImage.clear (area);
        picture.paint (glowImage.getImage(), area, scale);
        // Every shape stays inside the pixels its rectangle touches.
        for (const auto& glow : picture.glows)
            glowImage.markPainted ((glow.area * scale).getSmallestIntegerContainer());
        glowImage.markPainted ((picture.saveFill * scale).getSmallestIntegerContainer());
    }
    glowImageScale = scale;
    // Stored only after the image has been brought up to date, as the next paint measures its
    // changes against this picture.
    glowImagePicture = std::move (picture);
    glowImage.draw (g, toScreen);
    // The glows are already on screen here, so the bars get no glow rows, only those of the layers
    // above.
    if (chopRows || highlightRows)
        barLayer.setUnderlay ({}, scale, std::move (chopRows), std::move (highlightRows));
}
