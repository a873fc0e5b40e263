/*
 * Selects the points that cut a track and turns their percentages into sample ranges. Both
 * collectors go through forEachActivePosition, so the vector and array forms choose by the same
 * rule. chopRangesFromPercents does not sort, so its input must already be ascending, while the
 * collectors keep the order of the point list.
 */
#include "plugin/engine/triggers/ChopPositions.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool isActive (const ChopPoint& point, const Model::SavedChops& savedChops, int chopCount) noexcept
    {
        // Locked or frozen points skip both tests below: they stay active whatever the chop count,
        // even inside a saved chop.
        if (point.locked || point.frozen)
            return true;
        return point.priority <= chopCount && ! isInsideSavedChop (savedChops, point.positionPercent);
    }

    // The sink returns false to end the walk early, which is how the array form stops at its
    // capacity.
    template <typename Sink>
    void forEachActivePosition (const Model::ChopPoints& chopPoints, const Model::SavedChops& savedChops,
                                int chopCount, Sink&& sink) noexcept
    {
        if (! chopPoints.analysisValid)
            return;

        for (const auto& point : chopPoints.points)
            if (isActive (point, savedChops, chopCount) && ! sink (point.positionPercent))
                return;
    }
}

bool operator== (const ChopRange& a, const ChopRange& b)
{
    return a.start == b.start && a.end == b.end;
}

int percentToSampleIndex (double percent, int length) noexcept
{
    // Clamping would let NaN through, and converting NaN to int is undefined.
    if (! std::isfinite (percent))
        return 0;

    const auto index = std::round (std::clamp (percent, 0.0, 100.0) * 0.01 * static_cast<double> (length));
    // Only a negative length gets here, as the percentage is already clamped.
    if (index < 0.0)
        return 0;
    return std::min (static_cast<int> (index), length);
}

bool hasLeadingChop (double firstPositionPercent) noexcept
{
    return firstPositionPercent > leadingChopThresholdPercent;
}

bool isInsideSavedChop (const Model::SavedChops& savedChops, double positionPercent) noexcept
{
    const auto count = std::clamp (static_cast<int> (savedChops.count), 0, Model::SavedChops::maxChops);
    for (int i = 0; i < count; ++i)
    {
        const auto& chop = savedChops.chops[static_cast<size_t> (i)];
        // Both borders count as outside: for a chop from 20 to 40, a point at 20 or 40 stays
        // active and one at 30 does not.
        if (positionPercent > chop.startPercent && positionPercent < chop.endPercent)
            return true;
    }
    return false;
}

std::vector<double> collectActiveChopPositions (const Model::ChopPoints& chopPoints,
                                                const Model::SavedChops& savedChops,
                                                int chopCount)
{
    std::vector<double> positions;
    positions.reserve (static_cast<size_t> (numChopPoints));
    forEachActivePosition (chopPoints, savedChops, chopCount, [&positions] (double position)
    {
        positions.push_back (position);
        return true;
    });
    return positions;
}

int collectActiveChopPositions (const Model::ChopPoints& chopPoints,
                                const Model::SavedChops& savedChops,
                                int chopCount,
                                ChopPositionArray& out) noexcept
{
    int count = 0;
    forEachActivePosition (chopPoints, savedChops, chopCount, [&out, &count] (double position)
    {
        out[static_cast<size_t> (count++)] = position;
        // Checked after the write, so the element that fills the array is kept and no write
        // follows it.
        return count < maxActiveChopPositions;
    });
    return count;
}

std::vector<ChopRange> chopRangesFromPercents (const std::vector<double>& sortedPositions, int length)
{
    std::vector<ChopRange> ranges;
    if (length <= 0 || sortedPositions.empty())
        return ranges;

    ranges.reserve (sortedPositions.size() + 1);
    const auto add = [&ranges, length] (double startPercent, double endPercent)
    {
        // Neighbouring ranges convert the same percentage, so they meet without gap or overlap:
        // positions 25 and 50 with length 1000 give 0 to 250, 250 to 500 and 500 to 1000.
        const ChopRange range { percentToSampleIndex (startPercent, length), percentToSampleIndex (endPercent, length) };
        if (range.end > range.start)
            ranges.push_back (range);
    };

    // When the first position is at or below the threshold, any samples before it belong to no
    // range.
    if (hasLeadingChop (sortedPositions.front()))
        add (0.0, sortedPositions.front());

    for (size_t i = 0; i < sortedPositions.size(); ++i)
        add (sortedPositions[i], i + 1 < sortedPositions.size() ? sortedPositions[i + 1] : 100.0);

    return ranges;
}
