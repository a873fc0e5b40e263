/*
 * Draws selected bars in a track's colours, from played, lane and sweep ranges kept as bar
 * numbers. The setters compare new values with the stored ones and repaint just the bars affected,
 * or the whole layer where the change can reach any bar. drawAll() decides what is drawn for both
 * painting routes: paint() fills bars directly, while lendRows() collects them for another layer's
 * pass. The routes share rowsTaken, so lendRows() has to run before the paint() it may replace.
 */
#include "plugin/ui/waveform/HighlightOverlayComponent.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/TrackColours.h"

#include <algorithm>

HighlightOverlayComponent::HighlightOverlayComponent (WaveformPeakList p, int count, float width, float gap, int trackIndex)
    : WaveformBarLayer (std::move (p), count, width, gap)
{
    const auto& row = TrackColours::rowForTrack (trackIndex);
    // The row may have at most five entries, the size of trackColours.
    for (std::size_t i = 0; i < row.size(); ++i)
        trackColours[i] = juce::Colour (row[i]);
    const auto& c = trackColours;
    // The gradient starts and ends on c[0] and peaks at c[4] in the middle; c[3] flanks the peak
    // on both sides, while c[1] and c[2] each appear on one side.
    stops = { { { 0.0, c[0] }, { 0.1, c[1] }, { 0.265, c[3] }, { 0.5, c[4] }, { 0.755, c[3] }, { 0.905, c[2] }, { 1.0, c[0] } } };
    // Mostly empty: drawing its few bars again costs less than blending a full-size cache over
    // the bars on every repaint.
    setBufferedToImage (false);
}

bool HighlightOverlayComponent::sameBand (const RowBand& a, const RowBand& b) noexcept
{
    return approxEqualF (a.top, b.top) && approxEqualF (a.bottom, b.bottom);
}

// Repaints just the stretch an end has moved over: from 10 to 14 it covers bars 10 to 14, however
// long the range is. The ends may come in either order. If one is negative there is no stretch, so
// the other bar alone is repainted.
void HighlightOverlayComponent::repaintBetween (int oldEnd, int newEnd)
{
    if (oldEnd == newEnd)
        return;
    if (oldEnd < 0 || newEnd < 0)
        repaintBars (std::max (oldEnd, newEnd), std::max (oldEnd, newEnd));
    else
        repaintBars (oldEnd, newEnd);
}

void HighlightOverlayComponent::setPlayedBars (int first, int last)
{
    if (first == playedFirstBar && last == playedLastBar)
        return;
    // The old state has to be read before the fields are overwritten below. Visibility hangs on
    // the last bar alone; a negative first bar counts as 0.
    const auto wasShown = playedLastBar >= 0;
    const auto nowShown = last >= 0;
    const BarRange before { std::max (playedFirstBar, 0), playedLastBar };
    playedFirstBar = first;
    playedLastBar = last;
    if (wasShown != nowShown)
    {
        const auto& shown = wasShown ? before : BarRange { std::max (first, 0), last };
        repaintBars (shown.first, shown.last);
        return;
    }
    // Going from 0..40 to 0..43 repaints nothing at the front and bars 40 to 43 at the back.
    if (nowShown)
    {
        repaintBetween (before.first, std::max (first, 0));
        repaintBetween (before.last, last);
    }
}

void HighlightOverlayComponent::setLaneBars (const LaneBars& bars)
{
    const auto active = std::any_of (bars.begin(), bars.end(), [] (const BarRange& r) { return r.isValid(); });
    // The played range is drawn only while no lane is valid, so the first lane to appear or the
    // last to go also hides or reveals it. Repainting the lanes' own bars would miss that.
    if (active != lanesActive)
    {
        laneBars = bars;
        lanesActive = active;
        repaintAll();
        return;
    }
    for (std::size_t k = 0; k < bars.size(); ++k)
    {
        const auto before = laneBars[k];
        const auto after = bars[k];
        if (before == after)
            continue;
        laneBars[k] = after;
        if (before.isValid() && after.isValid())
        {
            repaintBetween (before.first, after.first);
            repaintBetween (before.last, after.last);
        }
        else if (before.isValid())
            repaintBars (before.first, before.last);
        else if (after.isValid())
            repaintBars (after.first, after.last);
    }
}

// Compares with the bands last stored, so tiny shifts are ignored until they add up to a real
// difference. Then the full set is taken over, since a band clips every bar of its lane.
void HighlightOverlayComponent::setLaneBands (const LaneBands& bands)
{
    for (std::size_t k = 0; k < bands.size(); ++k)
        if (! sameBand (bands[k], laneBands[k]))
        {
            laneBands = bands;
            repaintAll();
            return;
        }
}

void HighlightOverlayComponent::setLaneRanges (const std::vector<BarRange>& ranges)
{
    if (ranges == laneRanges)
        return;
    // Lane ranges matter only to alphaOf(), which ignores them without an active range, so nothing
    // visible changes in that case. With one, bars of the old ranges may dim and bars of the new
    // ones brighten, so both sets are repainted.
    const auto hoverActive = activeFirstBar >= 0 && activeLastBar >= 0;
    if (hoverActive)
    {
        for (const auto& r : laneRanges)
            repaintBars (r.first, r.last);
        for (const auto& r : ranges)
            repaintBars (r.first, r.last);
    }
    laneRanges = ranges;
}

void HighlightOverlayComponent::setActiveBars (int first, int last)
{
    if (first == activeFirstBar && last == activeLastBar)
        return;
    activeFirstBar = first;
    activeLastBar = last;
    // Any bar outside the old or new range may switch between full and dimmed alpha.
    repaintAll();
}

void HighlightOverlayComponent::setSweepBars (int first, int last)
{
    if (first == sweepFirstBar && last == sweepLastBar)
        return;
    const BarRange before { sweepFirstBar, sweepLastBar };
    sweepFirstBar = first;
    sweepLastBar = last;
    // A sweep that stays visible repaints only where its ends moved; one that appears or vanishes
    // needs its full range.
    if (before.isValid() && first >= 0 && last >= 0)
    {
        repaintBetween (before.first, first);
        repaintBetween (before.last, last);
    }
    else if (before.isValid())
        repaintBars (before.first, before.last);
    else if (first >= 0 && last >= 0)
        repaintBars (first, last);
}

// With active bars 10 to 20 and a lane range of 30 to 35, bars 15 and 32 get 1.0 and bar 25 gets
// 0.6. The active ends must be in ascending order here, unlike those given to drawBars().
float HighlightOverlayComponent::alphaOf (int bar) const noexcept
{
    if (activeFirstBar < 0 || activeLastBar < 0)
        return 1.0f;
    if (bar >= activeFirstBar && bar <= activeLastBar)
        return 1.0f;
    for (const auto& r : laneRanges)
        if (r.isValid() && bar >= r.first && bar <= r.last)
            return 1.0f;
    return 0.6f;
}

void HighlightOverlayComponent::drawBars (int first, int last, juce::Range<int> clipBars, const BarDraw& draw,
                                          const std::function<bool (int)>& skip)
{
    const auto lo = std::max ({ std::min (first, last), clipBars.getStart(), 0 });
    // The clip range excludes its end, hence the -1. With 100 bars, all in the clip, a range of 90
    // to 120 draws 90 to 99; if nothing overlaps, hi falls below lo and the loop doesn't run.
    const auto hi = std::min ({ std::max (first, last), clipBars.getEnd() - 1, barCount - 1 });
    for (auto i = lo; i <= hi; ++i)
        if (! skip || ! skip (i))
            draw (i, alphaOf (i));
}

// Has to change together with the conditions in drawAll(). It doesn't look at clip or bar count,
// so false can still mean that no bar is drawn.
bool HighlightOverlayComponent::paintsNothing() const noexcept
{
    // The draws of paint(), each under the condition it is made on.
    const auto played = playedLastBar >= 0 && ! lanesActive;
    const auto lanes = lanesActive && std::any_of (laneBars.begin(), laneBars.end(), [] (const BarRange& r) { return r.isValid(); });
    const auto sweep = sweepFirstBar >= 0 && sweepLastBar >= 0;
    return ! (played || lanes || sweep);
}

void HighlightOverlayComponent::drawAll (juce::Graphics& g, const BarDraw& draw)
{
    const auto clipBars = barsInClip (g.getClipBounds());
    if (clipBars.isEmpty())
        return;
    // An invalid band leaves the full height. A valid one is rounded outwards, so 10.4 to 20.2
    // clips to rows 10 to 21.
    const auto clipToBand = [this, &g] (const RowBand& band) {
        if (band.isValid())
            g.reduceClipRegion (juce::Rectangle<float> (0.0f, band.top, static_cast<float> (getWidth()), band.bottom - band.top)
                                    .getSmallestIntegerContainer());
    };

    if (playedLastBar >= 0 && ! lanesActive)
    {
        juce::Graphics::ScopedSaveState state (g);
        clipToBand (laneBands[0]);
        const auto from = std::max (playedFirstBar, 0);
        drawBars (std::min (playedLastBar, from), std::max (playedLastBar, from), clipBars, draw);
    }

    if (lanesActive)
    {
        for (std::size_t k = 0; k < laneBars.size(); ++k)
        {
            const auto pair = laneBars[k];
            if (! pair.isValid())
                continue;
            // Restores the clip after each lane; otherwise the bands would intersect and later
            // lanes would lose rows.
            juce::Graphics::ScopedSaveState state (g);
            clipToBand (laneBands[k]);
            // Skips bars that an earlier lane with the same band has drawn. Blending an opaque
            // colour twice at alpha 0.6 would give 0.84, making shared bars too strong.
            drawBars (pair.first, pair.last, clipBars, draw, [this, k] (int bar) {
                for (std::size_t j = 0; j < k; ++j)
                {
                    const auto earlier = laneBars[j];
                    if (earlier.isValid() && sameBand (laneBands[j], laneBands[k])
                        && bar >= std::min (earlier.first, earlier.last) && bar <= std::max (earlier.first, earlier.last))
                        return true;
                }
                return false;
            });
        }
    }

    if (sweepFirstBar >= 0 && sweepLastBar >= 0)
        drawBars (sweepFirstBar, sweepLastBar, clipBars, draw);
}

void HighlightOverlayComponent::paint (juce::Graphics& g)
{
    // Reads and clears the flag in one step, so a lent pass suppresses a single paint.
    if (rowsTaken.exchange (false))
        return;
    drawAll (g, [this, &g] (int bar, float alpha) { paintBar (g, bar, stops, alpha); });
}

SoftwareImageBlend::RowPainter HighlightOverlayComponent::lendRows (juce::Graphics& g)
{
    // Drops a flag left by an earlier pass, which would otherwise blank the next paint.
    rowsTaken = false;
    passRows.clear();
    auto paintable = true;
    drawAll (g, [this, &g, &paintable] (int bar, float alpha) {
        juce::Rectangle<float> area;
        juce::ColourGradient gradient;
        // A bar without a fill is passed over, but one that can't be added ends the collecting, as
        // a partial set would lose bars.
        if (paintable && barFill (bar, stops, alpha, area, gradient))
            paintable = passRows.add (g, area, gradient);
    });
    // The empty painter leaves rowsTaken false, so paint() draws the layer itself.
    if (! paintable)
    {
        passRows.clear();
        return {};
    }
    // The painter captures this and reads passRows, so it is good only while the component lives
    // and until the next lendRows().
    return [this] (int, juce::uint32* line, int x, int y, int width) {
        // Loading first avoids a write to shared memory for every row. Relaxed order is enough for
        // the flag itself, but the pass must have finished before paint() reads it.
        if (! rowsTaken.load (std::memory_order_relaxed))
            rowsTaken.store (true, std::memory_order_relaxed);
        passRows.paintRow (line, x, y, width);
    };
}
