/*
 * Draws waveform bars as runs of equal pixel columns whose colours come from precomputed gradient
 * tables. Invalidation and resizing record what is stale in allDirty, dirty and drawnWithoutImage,
 * and paint reads those to choose between blending rows straight to the target and refreshing the
 * cached image. Both routes need prepareColumns first, which turns bars into runs, and then
 * renderRow, which looks up one pixel per run. Sources handed over through setUnderlay serve a
 * single paint.
 */
#include "plugin/ui/waveform/WaveformDisplayComponent.h"

#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"

#include <algorithm>

WaveformDisplayComponent::WaveformDisplayComponent (WaveformPeakList p, int count, float width, float gap)
    : WaveformBarLayer (std::move (p), count, width, gap)
{
    const juce::Colour edge (edgeColour), outer (outerColour), inner (innerColour), centre (centreColour);
    stops = { { { 0.0, edge }, { 0.085, outer }, { 0.265, inner }, { 0.5, centre }, { 0.755, inner }, { 0.905, outer }, { 1.0, edge } } };
    setBufferedToImage (false);
    // Needs stops filled in first, since the tables are sampled from them.
    rebuildTables();
}

// Samples the gradient once per table entry, so that drawing a pixel is only a lookup. Entry 0 is
// position 0.0 and the last entry is position 1.0. dimAlpha is baked into dimTable, which is why
// setDimAlpha has to come back here. The pixels are stored premultiplied, ready for an ARGB image.
void WaveformDisplayComponent::rebuildTables()
{
    juce::ColourGradient gradient;
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour);
    for (std::size_t i = 0; i < fullTable.size(); ++i)
    {
        const auto colour = gradient.getColourAtPosition (static_cast<double> (i) / static_cast<double> (fullTable.size() - 1));
        fullTable[i] = colour.getPixelARGB();
        dimTable[i] = colour.withMultipliedAlpha (dimAlpha).getPixelARGB();
    }
}

// A negative first means every bar changed, which also lets the next paint take the direct route
// again. A plain range leaves drawnWithoutImage alone, so a highlight change after a direct paint
// leads to the image being built.
void WaveformDisplayComponent::barsInvalidated (int first, int last)
{
    if (first < 0 || allDirty)
    {
        if (first < 0)
            drawnWithoutImage = false;
        allDirty = true;
        return;
    }
    // One range is kept, covering both changes: bars 3 to 5 followed by 40 to 42 become 3 to 42,
    // and the bars between are redrawn too.
    dirty = dirty.isValid() ? BarRange { std::min (dirty.first, first), std::max (dirty.last, last) } : BarRange { first, last };
}

void WaveformDisplayComponent::resized()
{
    allDirty = true;
    drawnWithoutImage = false;
}

// A default highlight has both ends at -1 and asks for no repaint.
void WaveformDisplayComponent::repaintHighlight (const BarHighlight& h)
{
    if (h.firstBar >= 0 || h.lastBar >= 0)
        repaintBars (h.firstBar, h.lastBar);
}

void WaveformDisplayComponent::setLaneHighlights (const std::vector<BarHighlight>& highlights)
{
    // Walks the longer of the two lists, so lanes that were removed still get their old bars
    // repainted as dim.
    const auto count = std::max (highlights.size(), laneHighlights.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* before = i < laneHighlights.size() ? &laneHighlights[i] : nullptr;
        const auto* after = i < highlights.size() ? &highlights[i] : nullptr;
        if (before != nullptr && after != nullptr && *before == *after)
            continue;
        if (before != nullptr)
            repaintHighlight (*before);
        if (after != nullptr)
            repaintHighlight (*after);
    }
    // Assigned only after the loop, because before points into the old list.
    laneHighlights = highlights;
}

void WaveformDisplayComponent::setHoverHighlight (const BarHighlight& highlight)
{
    if (highlight == hoverHighlight)
        return;
    // The old span has to lose its brightness and the new one gain it, so both are repainted.
    repaintHighlight (hoverHighlight);
    hoverHighlight = highlight;
    repaintHighlight (hoverHighlight);
}

void WaveformDisplayComponent::setDimAlpha (float alpha)
{
    if (alpha == dimAlpha)
        return;
    dimAlpha = alpha;
    rebuildTables();
    repaintAll();
}

// Lanes win over the hover, and the first lane containing the bar wins over later ones. A bar
// inside a lane with a band therefore keeps that band even while hovered. The pointer refers to a
// member and is good only until the highlights are next set.
const BarHighlight* WaveformDisplayComponent::highlightFor (int bar) const noexcept
{
    for (const auto& lane : laneHighlights)
        if (lane.contains (bar))
            return &lane;
    return hoverHighlight.contains (bar) ? &hoverHighlight : nullptr;
}

void WaveformDisplayComponent::prepareColumns (int firstColumn, int endColumn, float scale, int height)
{
    const auto componentHeight = static_cast<float> (getHeight());
    const auto drawable = drawableBarCount();

    // Each physical column belongs to the bar under its centre, so neighbouring bars never share a
    // pixel and any run of columns can be drawn again on its own. The columns of one bar (four at
    // 400 %) are the same column, so a row works out each bar's pixel once.
    columnRuns.clear();
    // Below any value bar can take, so the first column always opens a run and columnRuns.back()
    // is never reached on an empty list.
    auto previousBar = -2;
    for (auto column = firstColumn; column < endColumn; ++column)
    {
        // The column's centre in logical units, measured from the left pad: at scale 2, column 10
        // is sampled at 5.25 before the pad is taken off.
        const auto x = (static_cast<float> (column) + 0.5f) / scale - WaveformGeometry::leftPad;
        auto bar = -1;
        if (x >= 0.0f && barPitch > 0.0f)
        {
            bar = static_cast<int> (x / barPitch);
            // The last test finds the gap: past barWidth within its pitch, a column belongs to no
            // bar. Such columns still form runs, whose empty top and bottom make renderRow write
            // transparent pixels over whatever the row held.
            if (bar >= drawable || static_cast<std::size_t> (bar) >= peaks.size() || x - static_cast<float> (bar) * barPitch >= barWidth)
                bar = -1;
        }
        if (bar == previousBar)
        {
            ++columnRuns.back().count;
            continue;
        }
        previousBar = bar;
        ColumnRun run;
        run.first = column;
        if (bar >= 0)
        {
            auto& c = run.column;
            const auto span = WaveformGeometry::barVerticalSpan (peaks[static_cast<std::size_t> (bar)], componentHeight);
            const auto* highlight = highlightFor (bar);
            c.top = juce::jlimit (0, height, juce::roundToInt (span.getStart() * scale));
            c.bottom = juce::jlimit (0, height, juce::roundToInt (span.getEnd() * scale));
            // Taken from the unclamped span, so a bar cut off by the edge keeps its gradient in
            // place. The scale is table entries per logical unit: with 256 entries, a span 51 high
            // advances 5 entries per unit.
            c.start = span.getStart();
            c.scale = static_cast<float> (fullTable.size() - 1) / std::max (span.getLength(), 0.001f);
            c.bright = highlight != nullptr;
            if (c.bright && highlight->hasBand())
            {
                c.bandTop = highlight->bandTop;
                c.bandBottom = highlight->bandBottom;
            }
        }
        columnRuns.push_back (run);
    }
}

// Reads only the prepared runs and the tables and writes only to out, so separate rows can be
// rendered at the same time as long as nothing calls prepareColumns meanwhile. Index 0 of out is
// firstColumn.
void WaveformDisplayComponent::renderRow (int row, float scale, int firstColumn, int count, juce::uint32* out) const
{
    const auto lastEntry = static_cast<float> (fullTable.size() - 1);
    const auto y = (static_cast<float> (row) + 0.5f) / scale;
    const auto endColumn = firstColumn + count;
    // The first run reaching into the columns asked for; the runs cover every column.
    auto run = std::upper_bound (columnRuns.begin(), columnRuns.end(), firstColumn,
                                 [] (int column, const ColumnRun& r) { return column < r.first; });
    // upper_bound lands one past the run wanted: with runs starting at 0, 4 and 6, column 5 finds
    // the run at 6 and steps back to the one at 4.
    if (run != columnRuns.begin())
        --run;
    for (; run != columnRuns.end() && run->first < endColumn; ++run)
    {
        const auto& c = run->column;
        juce::uint32 pixel = 0;
        if (row >= c.top && row < c.bottom)
        {
            const auto t = juce::jlimit (0.0f, lastEntry, (y - c.start) * c.scale);
            // A negative bandTop means the highlight covers the bar's full height; otherwise only
            // rows whose centre lies in the band are bright.
            const auto bright = c.bright && (c.bandTop < 0.0f || (y >= c.bandTop && y < c.bandBottom));
            pixel = (bright ? fullTable : dimTable)[static_cast<std::size_t> (t + 0.5f)].getNativeARGB();
        }
        const auto from = std::max (run->first, firstColumn) - firstColumn;
        const auto to = std::min (run->first + run->count, endColumn) - firstColumn;
        // A bar's columns at a whole scale are a fixed count, written without a loop's branches.
        if (to - from == 4)
        {
            out[from] = out[from + 1] = out[from + 2] = out[from + 3] = pixel;
            continue;
        }
        if (to - from == 2)
        {
            out[from] = out[from + 1] = pixel;
            continue;
        }
        for (auto k = from; k < to; ++k)
            out[k] = pixel;
    }
}

void WaveformDisplayComponent::renderColumns (int firstColumn, int endColumn, float scale)
{
    if (endColumn <= firstColumn)
        return;
    // The view begins at firstColumn, matching how renderRow indexes its output. Treating a line
    // as 32-bit pixels relies on the cache being an ARGB image.
    const juce::Image::BitmapData pixels (cache, firstColumn, 0, endColumn - firstColumn, cache.getHeight(),
                                          juce::Image::BitmapData::writeOnly);
    prepareColumns (firstColumn, endColumn, scale, pixels.height);
    for (int row = 0; row < pixels.height; ++row)
        renderRow (row, scale, firstColumn, pixels.width, reinterpret_cast<juce::uint32*> (pixels.getLinePointer (row)));
}

void WaveformDisplayComponent::setBandWorkers (std::shared_ptr<BandWorkers> w)
{
    workers = std::move (w);
}

// Repeats the size, scale and dirty tests of paint, with the same rounding. The two must stay in
// step, or setUnderlay would promise the caller a pass that paint does not make.
bool WaveformDisplayComponent::drawsAnewAt (float scale) const noexcept
{
    const auto width = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    const auto cacheFits = ! cache.isNull() && cache.getWidth() == width && cache.getHeight() == height && scale == cacheScale;
    return barCount > 0 && getWidth() > 0 && getHeight() > 0 && (allDirty || ! cacheFits) && ! drawnWithoutImage;
}

bool WaveformDisplayComponent::setUnderlay (SoftwareImageBlend::LaneSource rows, float scale, SoftwareImageBlend::TakenSource over,
                                            SoftwareImageBlend::RowPainter between)
{
    // With all three sources empty this is false, which clears anything left from an earlier call.
    const auto drawsAnew = (rows || over || between) && drawsAnewAt (scale);
    underlay = drawsAnew ? std::move (rows) : SoftwareImageBlend::LaneSource();
    overlay = drawsAnew ? std::move (over) : SoftwareImageBlend::TakenSource();
    overBars = drawsAnew ? std::move (between) : SoftwareImageBlend::RowPainter();
    return drawsAnew;
}

void WaveformDisplayComponent::paint (juce::Graphics& g)
{
    const auto under = std::move (underlay);
    const auto over = std::move (overlay);
    const auto between = std::move (overBars);
    // The members are emptied before any return below, so a later paint cannot call sources meant
    // for this one.
    underlay = {};
    overlay = {};
    overBars = {};
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    // Everything is rendered in physical pixels, and this undoes the context's scale so that one
    // rendered pixel lands on one physical pixel.
    const auto toScreen = juce::AffineTransform::scale (1.0f / scale);
    // The layer beneath is drawn first, whatever this paint does.
    const auto drawUnder = [&] {
        if (under)
            SoftwareImageBlend::drawRowsFrom (g, width, height, toScreen, [&under] (int x, int y, int count) { return under (0, x, y, count); });
    };
    if (barCount == 0 || getWidth() <= 0 || getHeight() <= 0)
    {
        drawUnder();
        return;
    }
    const auto cacheFits = ! cache.isNull() && cache.getWidth() == width && cache.getHeight() == height && scale == cacheScale;

    // Bars drawn anew in full (a zoom step, new peaks) are blended straight from the rows as they
    // are made: writing them into the image first and reading it back costs two more passes over
    // memory. The image is made on the next paint that finds the bars unchanged.
    if ((allDirty || ! cacheFits) && ! drawnWithoutImage)
    {
        prepareColumns (0, width, scale, height);
        if (SoftwareImageBlend::drawRows (g, width, height, toScreen,
                                          [this, scale] (int row, int x, int count, juce::uint32* out) { renderRow (row, scale, x, count, out); },
                                          under, over, workers.get(), between))
        {
            // allDirty stays set here. The next paint then skips this branch because of
            // drawnWithoutImage, fills the image and clears the flags; paints after that redraw
            // only the dirty columns.
            drawnWithoutImage = true;
            return;
        }
    }
    drawnWithoutImage = false;
    drawUnder();

    if (! cacheFits)
    {
        cache = juce::Image (juce::Image::ARGB, width, height, true);
        cacheScale = scale;
        // A new image is blank, so a partial refresh would leave the other bars missing.
        allDirty = true;
    }
    if (allDirty)
        renderColumns (0, width, scale);
    else if (dirty.isValid())
    {
        // Two logical units of margin on each side, rounded outwards. With a pitch of 3 and scale
        // 2, bars 10 to 11 span 28 to 38 past the pad, about 20 physical columns. Redrawing
        // neighbours is harmless because a column is overwritten, not blended.
        const auto from = static_cast<int> (std::floor ((static_cast<float> (dirty.first) * barPitch + WaveformGeometry::leftPad - 2.0f) * scale));
        const auto to = static_cast<int> (std::ceil ((static_cast<float> (dirty.last + 1) * barPitch + WaveformGeometry::leftPad + 2.0f) * scale));
        renderColumns (juce::jlimit (0, width, from), juce::jlimit (0, width, to), scale);
    }
    allDirty = false;
    dirty = {};
    // Falls back to the context's own image drawing when the software blend declines.
    if (! SoftwareImageBlend::draw (g, cache, toScreen))
        g.drawImageTransformed (cache, toScreen);
    // The layer above, when it could not go in the pass, draws itself: it was asked for no rows.
    if (over)
    {
        auto takenWhole = false;
        SoftwareImageBlend::drawRowsTaking (g, width, height, toScreen, over, { width, height }, takenWhole);
    }
}
