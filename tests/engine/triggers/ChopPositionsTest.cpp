/*
 * Checks how chop points, stored as percentages of a sample, become the positions and sample
 * ranges that can be played. percentToSampleIndex does the conversion and chopRangesFromPercents
 * builds ranges between neighbouring positions. collectActiveChopPositions chooses the points by
 * count, pins and saved chops, and comes in a vector form and a form that fills a fixed array.
 */
#include "engine/ChopPointMaker.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <limits>

using korvo::test::AudioThreadGuard;

namespace
{
    ChopPoint point (double position, int priority, bool locked = false, bool frozen = false)
    {
        return korvo::test::chopPoint (position, priority, locked, frozen);
    }

    // 64 analysed points at 1, 2, ... percent with priorities 1..64.
    Model::ChopPoints analysedPoints()
    {
        Model::ChopPoints record;
        record.analysisValid = true;
        for (int i = 0; i < numChopPoints; ++i)
            record.points[static_cast<size_t> (i)] = point (i + 1.0, i + 1);
        return record;
    }

    Model::SavedChops savedChopsSpanning (std::initializer_list<std::pair<double, double>> spans)
    {
        Model::SavedChops pool;
        for (const auto& [start, end] : spans)
        {
            // The count grows with each span and is the index of the next free chop, so the spans
            // must fit into the pool's array.
            auto& chop = pool.chops[static_cast<size_t> (pool.count++)];
            chop.startPercent = start;
            chop.endPercent = end;
        }
        return pool;
    }
}

TEST (ChopPositions, percentToSampleIndexClampsRoundsAndRejectsNonFinite)
{
    struct Case { double percent; int length; int index; };
    // An index equal to the length is allowed, because it serves as the exclusive end of a range.
    // Infinity gives 0 and is not clamped to the length. The last row needs double precision: as a
    // float the largest int would round up to one more and no longer fit.
    const Case cases[] = {
        { 0.0, 48000, 0 },
        { 50.0, 48000, 24000 },
        { 100.0, 48000, 48000 },
        { 150.0, 1000, 1000 },
        { -5.0, 1000, 0 },
        { 0.15, 1000, 2 },   // 1.5 samples rounds away from zero
        { 0.149, 1000, 1 },
        { 33.3333, 3, 1 },
        { 50.0, 0, 0 },
        { 50.0, -100, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 1000, 0 },
        { std::numeric_limits<double>::infinity(), 1000, 0 },
        { -std::numeric_limits<double>::infinity(), 1000, 0 },
        { 100.0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percentToSampleIndex (c.percent, c.length), c.index) << c.percent << " of " << c.length;
}

TEST (ChopPositions, chopRangesGetALeadingChopOnlyWhenTheFirstPositionIsAboveTheThreshold)
{
    using Ranges = std::vector<ChopRange>;
    struct Case { std::vector<double> positions; int length; Ranges ranges; };
    // The threshold behaves as the float 0.01f, which is slightly below the double 0.01. A first
    // position of exactly 0.01f therefore gets no leading chop, while 0.01 does. In the first row
    // position 0.005 is sample 5, and the samples 0 to 4 belong to no chop.
    const Case cases[] = {
        { { 0.005, 50.0 }, 100000, Ranges { { 5, 50000 }, { 50000, 100000 } } },
        { { 0.02, 50.0 }, 100000, Ranges { { 0, 20 }, { 20, 50000 }, { 50000, 100000 } } },
        { { 0.0, 25.0, 75.0 }, 1000, Ranges { { 0, 250 }, { 250, 750 }, { 750, 1000 } } },
        { { static_cast<double> (0.01f) }, 10000000, Ranges { { 1000, 10000000 } } },
        { { 0.01 }, 10000000, Ranges { { 0, 1000 }, { 1000, 10000000 } } },
        { { 10.0, 10.0, 100.0 }, 1000, Ranges { { 0, 100 }, { 100, 1000 } } }, // empty chops are left out
        { { 10.0 }, 0, Ranges {} },
        { {}, 1000, Ranges {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.positions));
        EXPECT_EQ (chopRangesFromPercents (c.positions, c.length), c.ranges);
    }
}

TEST (ChopPositions, savedChopsCoverOnlyTheirInsideAndOnlyTheUsedOnes)
{
    auto pool = savedChopsSpanning ({ { 10.0, 20.0 }, { 40.0, 60.0 } });
    EXPECT_TRUE (isInsideSavedChop (pool, 15.0));
    EXPECT_TRUE (isInsideSavedChop (pool, 59.9));
    EXPECT_FALSE (isInsideSavedChop (pool, 10.0)) << "the edges are not inside";
    EXPECT_FALSE (isInsideSavedChop (pool, 20.0));
    EXPECT_FALSE (isInsideSavedChop (pool, 30.0));

    pool.chops[2].startPercent = 70.0;
    pool.chops[2].endPercent = 80.0;
    EXPECT_FALSE (isInsideSavedChop (pool, 75.0)) << "a chop past the count is not in the pool";
    pool.count = 99;
    EXPECT_TRUE (isInsideSavedChop (pool, 75.0)) << "a corrupt count reads the whole pool and no further";
}

TEST (ChopPositions, activePositionsFollowTheCountThePinsAndTheSavedChops)
{
    auto chopPoints = analysedPoints();
    chopPoints.points[40] = point (41.0, 41, true);          // locked, beyond the count
    chopPoints.points[50] = point (51.0, 51, false, true);   // frozen, beyond the count
    chopPoints.points[3] = point (4.0, 4, true);             // locked inside a saved chop
    const auto pool = savedChopsSpanning ({ { 2.5, 5.5 } }); // covers 3, 4 and 5 percent

    // A count of 6 admits the points at 1 to 6 percent. The saved chop removes 3 and 5, while 4
    // stays because it is locked. The removed points are not made up for by 7 and 8, and the two
    // pins beyond the count are added.
    const std::vector<double> expected { 1.0, 2.0, 4.0, 6.0, 41.0, 51.0 };
    EXPECT_EQ (collectActiveChopPositions (chopPoints, pool, 6), expected);

    ChopPositionArray fixed {};
    // The guard covers the fixed form alone, since returning a vector needs an allocation. The
    // caller owns the array and reads just the returned number of entries.
    AudioThreadGuard guard;
    const auto count = collectActiveChopPositions (chopPoints, pool, 6, fixed);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    ASSERT_EQ (count, 6);
    EXPECT_EQ (std::vector<double> (fixed.begin(), fixed.begin() + count), expected);

    // Without a valid analysis even pinned points give no positions.
    chopPoints.analysisValid = false;
    EXPECT_TRUE (collectActiveChopPositions (chopPoints, pool, 64).empty());
    EXPECT_EQ (collectActiveChopPositions (chopPoints, pool, 64, fixed), 0);
}

TEST (ChopPositions, theFixedFormStopsWhenTheArrayIsFull)
{
    const auto chopPoints = analysedPoints();
    const Model::SavedChops none;

    ChopPositionArray fixed {};
    // The count asks for far more than the 64 points there are. The last entry must be point 64,
    // which shows that the array is filled to its end with nothing skipped.
    EXPECT_EQ (collectActiveChopPositions (chopPoints, none, 1000, fixed), maxActiveChopPositions);
    EXPECT_EQ (fixed.back(), 64.0);
    EXPECT_EQ (collectActiveChopPositions (chopPoints, none, 1000).size(), 64u);
}
