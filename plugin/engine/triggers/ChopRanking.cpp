/*
 * Chooses which ranked list of chop points a stem mode uses, and merges a fresh list with the
 * points the user pinned. The choice goes from a single stem to a cached combination and falls
 * back to the full mix. The result is a reference into the given chop points, so those must
 * outlive it.
 */
#include "plugin/engine/triggers/ChopRanking.h"

#include "plugin/state/StemMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    const ChopPointList& pick (const ChopPointList& transient, const ChopPointList& spacey, bool useSpacey) noexcept
    {
        return useSpacey ? spacey : transient;
    }

    const ChopPointList& fullMixRanking (const Model::ChopPoints& chopPoints, bool spacey) noexcept
    {
        return pick (chopPoints.transientRanking, chopPoints.spaceyRanking, spacey);
    }

    const ChopPointList& singleStemRanking (const Model::ChopPoints& chopPoints, int stemMode, bool spacey) noexcept
    {
        // Slots count from vocals, so the caller must pass only a mode that isSingleStemMode
        // accepted.
        const auto slot = static_cast<size_t> (stemMode - StemModes::vocals);
        if (! chopPoints.stemRankingValid[slot])
            return fullMixRanking (chopPoints, spacey);
        return pick (chopPoints.stemTransientRankings[slot], chopPoints.stemSpaceyRankings[slot], spacey);
    }

    bool isSingleStemMode (int mode) noexcept
    {
        return mode >= StemModes::vocals && mode <= StemModes::bass;
    }

    // Unordered positions would break the sort's ordering; they go last.
    double sortKey (double position) noexcept
    {
        return std::isnan (position) ? std::numeric_limits<double>::infinity() : position;
    }
}

const ChopPointList& chopRankingForStemMode (const Model::ChopPoints& chopPoints, int stemMode, bool spacey) noexcept
{
    const auto mode = std::max (0, stemMode);

    if (isSingleStemMode (mode))
        return singleStemRanking (chopPoints, mode, spacey);

    if (mode >= StemModes::comboBase && mode <= StemModes::comboBase + 15)
    {
        const auto mask = mode - StemModes::comboBase;
        const auto resolved = stemModeForMask (mask);
        if (isSingleStemMode (resolved))
            return singleStemRanking (chopPoints, resolved, spacey);

        // Masks that come down to one stem were served above. Mask 0 and combinations without a
        // cached slot drop through to the full mix.
        if (resolved == StemModes::comboBase + mask && mask != 0)
            for (const auto& slot : chopPoints.comboRankings)
                if (slot.mask == mask)
                    return pick (slot.transientRanking, slot.spaceyRanking, spacey);
    }

    return fullMixRanking (chopPoints, spacey);
}

void mergePinnedChopPoints (ChopPointList& current, const ChopPointList& newPoints) noexcept
{
    // The merge works on a copy because current is still read in the loop below.
    auto work = newPoints;

    for (const auto& pinned : current)
    {
        if (! (pinned.locked || pinned.frozen))
            continue;

        // A higher priority number matters less: of unpinned points with priorities 3, 40 and 12,
        // the 40 gives way. A pin written here is skipped in later rounds, so no pin overwrites
        // another.
        ChopPoint* replaced = nullptr;
        for (auto& candidate : work)
            if (! (candidate.locked || candidate.frozen) && (replaced == nullptr || candidate.priority > replaced->priority))
                replaced = &candidate;

        // With no unpinned place left the remaining pins are dropped, which keeps the length of
        // the new list.
        if (replaced == nullptr)
            break;
        *replaced = pinned;
    }

    std::stable_sort (work.begin(), work.end(), [] (const ChopPoint& a, const ChopPoint& b)
    {
        const auto pa = sortKey (a.positionPercent), pb = sortKey (b.positionPercent);
        if (pa != pb)
            return pa < pb;
        return a.priority < b.priority;
    });

    current = work;
}
