/*
 * Maps between track fractions, pixels and bar indices for a zoomed window of the track, and lays
 * out overlapping spans in rows. The horizontal mappings share windowLength and usableWidth, which
 * keep divisors above zero, and leave leftPad free at the left. Row layout has an order:
 * assignSavedChopRows must fill in the rows before savedChopRowRect or sortedSavedChopOrder reads
 * them.
 */
#include "plugin/ui/waveform/WaveformGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace WaveformGeometry
{
namespace
{
float windowLength (float viewStart, float viewEnd) noexcept { return std::max (viewEnd - viewStart, 0.000001f); }
float usableWidth (float width) noexcept { return std::max (width - leftPad, 1.0f); }
} // namespace

// Not clamped: a fraction outside the window gives an x outside the drawing area, so a partly
// visible span keeps its true edges.
float fractionToX (float f, float viewStart, float viewEnd, float width) noexcept
{
    return (f - viewStart) / windowLength (viewStart, viewEnd) * usableWidth (width) + leftPad;
}

float xToFraction (float x, float viewStart, float viewEnd, float width) noexcept
{
    const auto g = std::clamp ((x - leftPad) / usableWidth (width), 0.0f, 1.0f);
    // Uses the raw window length, so an empty window gives viewStart for every x.
    return std::clamp (viewStart + (viewEnd - viewStart) * g, 0.0f, 1.0f);
}

float minimapFractionToX (float f, float width) noexcept
{
    return leftPad + usableWidth (width) * std::clamp (f, 0.0f, 1.0f);
}

float minimapXToFraction (float x, float width) noexcept
{
    return std::clamp ((x - leftPad) / usableWidth (width), 0.0f, 1.0f);
}

// Scales by barCount - 1 and truncates, so the window's end falls on the last bar: with 101 bars,
// halfway is bar 50. Positions outside the window give the nearest end bar, and -1 means there are
// no bars.
int fractionToBar (float f, float viewStart, float viewEnd, int barCount) noexcept
{
    if (barCount <= 0)
        return -1;
    const auto g = (f - viewStart) / windowLength (viewStart, viewEnd);
    const auto scaled = static_cast<float> (barCount - 1) * g;
    // Far outside the window the product would overflow an int.
    const auto clamped = std::clamp (scaled, -1.0f, static_cast<float> (barCount));
    return std::clamp (static_cast<int> (clamped), 0, barCount - 1);
}

// The ends may come in either order. A span wholly outside the window gives an empty range; one
// partly inside is cut to the visible bars. For window 0.25 to 0.75, span 0 to 0.5 and 101 bars,
// the result is 0 to 50.
BarRange barsOfSpan (float a, float b, float viewStart, float viewEnd, int barCount) noexcept
{
    if (barCount <= 0)
        return {};
    const auto lo = std::min (a, b);
    const auto hi = std::max (a, b);
    const auto length = windowLength (viewStart, viewEnd);
    if ((hi - viewStart) / length < 0.0f || (lo - viewStart) / length > 1.0f)
        return {};
    return { fractionToBar (lo, viewStart, viewEnd, barCount), fractionToBar (hi, viewStart, viewEnd, barCount) };
}

float barToFraction (int bar, int barCount) noexcept
{
    if (barCount <= 1)
        return 0.0f;
    // The small nudge keeps the truncation in fractionToBar from falling to the bar before: bar 3
    // of 11 gives 0.3001, which scales back to 3.001 and so to 3.
    return std::clamp ((static_cast<float> (bar) + 0.001f) / static_cast<float> (barCount - 1), 0.0f, 1.0f);
}

// Peaks run upwards from the middle: at height 100, a max of 0.5 and a min of -0.25 span 25 to
// 62.5. Silence would have no height, so it is widened to 49 to 51. Peaks beyond 1 reach outside
// the height, and the caller has to clip.
juce::Range<float> barVerticalSpan (const WaveformPeak& peak, float height) noexcept
{
    const auto mid = height * 0.5f;
    auto top = mid - mid * peak.max;
    auto bottom = mid - mid * peak.min;
    if (bottom - top < 2.0f)
    {
        const auto centre = (top + bottom) * 0.5f;
        top = centre - 1.0f;
        bottom = centre + 1.0f;
    }
    return { top, bottom };
}

RowBand rowBand (float height, int row, int rowCount) noexcept
{
    const auto n = std::max (rowCount, 1);
    const auto avail = std::max (height - 2.0f - 3.0f, 1.0f);
    // Rows are 2 apart until they would be thinner than 16, after which they overlap instead.
    // Height 105 with 2 rows gives rows of 49 at 2 and 53; height 45 with 3 rows gives rows of 16
    // at 2, 14 and 26.
    const auto rowHeight = std::max ((avail - 2.0f * static_cast<float> (n - 1)) / static_cast<float> (n), 16.0f);
    const auto stride = n > 1 ? (avail - rowHeight) / static_cast<float> (n - 1) : 0.0f;
    const auto top = static_cast<float> (row) * stride + 2.0f;
    return { top, std::max (top + rowHeight, top) };
}

juce::Rectangle<float> savedChopRowRect (const SavedChopSpan& span, float viewStart, float viewEnd, float width,
                                         float height) noexcept
{
    const auto left = fractionToX (span.startFraction, viewStart, viewEnd, width);
    const auto right = fractionToX (span.endFraction, viewStart, viewEnd, width);
    const auto band = rowBand (height, span.overlapRow, span.overlapRowCount);
    return { left, band.top, right - left, band.bottom - band.top };
}

float minimumVisibleSpan (float trackLengthSeconds) noexcept
{
    // Written as a negated comparison so that NaN is caught along with zero and negative lengths.
    if (! (trackLengthSeconds > 0.0f) || ! std::isfinite (trackLengthSeconds))
        return 0.05f;
    // A quarter of a second as a fraction of the track, within limits: 250 seconds gives 0.001,
    // while 2 seconds would give 0.125 and is held to 0.05.
    return std::min (std::max (0.25f / trackLengthSeconds, 0.00001f), 0.05f);
}

float wheelZoomFactor (float deltaY, bool isReversed, bool isSmooth) noexcept
{
    const auto dy = isReversed ? -deltaY : deltaY;
    if (std::abs (dy) <= 1.0e-6f)
        return 1.0f;
    // A smooth delta of 0.06 equals one notch, a factor of 0.8. The power makes small deltas add
    // up: two of 0.03 multiply to the same 0.8.
    return isSmooth ? std::pow (1.25f, -dy / 0.06f) : (dy > 0.0f ? 0.8f : 1.25f);
}

// Puts each span in the first row that is free at its start, and gives all spans of a connected
// cluster the same row count. Spans 0 to 0.5, 0.25 to 0.75 and 0.5 to 1 get rows 0, 1 and 0 with a
// count of 2, given a small touchTolerance.
void assignSavedChopRows (std::vector<SavedChopSpan>& spans)
{
    if (spans.size() < 2)
    {
        for (auto& span : spans)
        {
            span.overlapRow = 0;
            span.overlapRowCount = 1;
        }
        return;
    }

    std::vector<std::size_t> order (spans.size());
    std::iota (order.begin(), order.end(), std::size_t { 0 });
    // Sorts indices, so the caller's list keeps its order. The sweep below needs ascending starts;
    // longer spans go first on a tie and take the upper row, and the id settles what remains.
    std::sort (order.begin(), order.end(), [&spans] (std::size_t a, std::size_t b) {
        const auto& x = spans[a];
        const auto& y = spans[b];
        if (x.startFraction != y.startFraction)
            return x.startFraction < y.startFraction;
        const auto lx = x.endFraction - x.startFraction;
        const auto ly = y.endFraction - y.startFraction;
        if (lx != ly)
            return lx > ly;
        return x.savedChopId < y.savedChopId;
    });

    std::vector<float> rowEnds;
    std::vector<std::size_t> cluster;
    auto clusterEnd = 0.0f;
    const auto closeCluster = [&] {
        const auto rows = static_cast<std::int32_t> (rowEnds.size() < 2 ? 1 : rowEnds.size());
        for (auto index : cluster)
            spans[index].overlapRowCount = rows;
        rowEnds.clear();
        cluster.clear();
        clusterEnd = 0.0f;
    };

    for (auto index : order)
    {
        auto& span = spans[index];
        if (! cluster.empty() && span.startFraction >= clusterEnd - touchTolerance)
            closeCluster();

        auto row = rowEnds.size();
        for (std::size_t r = 0; r < rowEnds.size(); ++r)
            if (span.startFraction >= rowEnds[r] - touchTolerance)
            {
                row = r;
                break;
            }
        if (row == rowEnds.size())
            rowEnds.push_back (span.endFraction);
        else
            rowEnds[row] = span.endFraction;

        span.overlapRow = static_cast<std::int32_t> (row);
        cluster.push_back (index);
        // A maximum, because a short span nested in a longer one must not pull the cluster's end
        // back.
        clusterEnd = std::max (clusterEnd, span.endFraction);
    }
    // The last cluster has no later span to close it.
    closeCluster();
}

std::vector<int> sortedSavedChopOrder (const std::vector<SavedChopSpan>& spans)
{
    std::vector<int> order (spans.size());
    std::iota (order.begin(), order.end(), 0);
    // Stable, so spans sharing a row stay in list order.
    std::stable_sort (order.begin(), order.end(), [&spans] (int a, int b) {
        return spans[static_cast<std::size_t> (a)].overlapRow < spans[static_cast<std::size_t> (b)].overlapRow;
    });
    return order;
}

// True anywhere within a span that overlaps another, not just in the shared part: with spans 0 to
// 0.5 and 0.25 to 0.75, 0.125 counts. Spans that merely touch end to end do not overlap.
bool isInSavedChopOverlap (const std::vector<SavedChopSpan>& spans, float f) noexcept
{
    for (std::size_t i = 0; i < spans.size(); ++i)
    {
        const auto& span = spans[i];
        if (f < span.startFraction - touchTolerance || f > span.endFraction + touchTolerance)
            continue;
        for (std::size_t j = 0; j < spans.size(); ++j)
        {
            if (j == i)
                continue;
            const auto& other = spans[j];
            if (other.endFraction - touchTolerance > span.startFraction
                && span.endFraction - touchTolerance > other.startFraction)
                return true;
        }
    }
    return false;
}
} // namespace WaveformGeometry
