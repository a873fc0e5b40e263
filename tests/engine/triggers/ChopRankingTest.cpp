/*
 * Checks two decisions about ranked chop points: which ranking a stem mode selects, and how a new
 * analysis is merged with the points the user has pinned. The selection tests read a tag planted
 * in the first point of each list. The merge tests pass the old list as the first argument, which
 * also receives the result, sorted by position and then by priority.
 */
#include "engine/ChopPointMaker.h"
#include "plugin/engine/triggers/ChopRanking.h"

#include <gtest/gtest.h>

namespace
{
    // Every list gets a first point whose position names it, so the tests see which was picked.
    void mark (ChopPointList& list, double tag)
    {
        list[0].positionPercent = tag;
    }

    Model::ChopPoints taggedRankings()
    {
        Model::ChopPoints record;
        mark (record.transientRanking, 1.0);
        mark (record.spaceyRanking, 2.0);
        for (int slot = 0; slot < numStemSlots; ++slot)
        {
            // Slot 1 gets 21 and 22, slot 3 gets 41 and 42, so the tens digit names the stem and
            // the last digit the kind of ranking.
            mark (record.stemTransientRankings[static_cast<size_t> (slot)], 10.0 * (slot + 1) + 1.0);
            mark (record.stemSpaceyRankings[static_cast<size_t> (slot)], 10.0 * (slot + 1) + 2.0);
            record.stemRankingValid[static_cast<size_t> (slot)] = true;
        }
        // The slot number differs from the mask on purpose, so a lookup that used the mask as an
        // index would fail.
        record.comboRankings[1].mask = 3;   // vocals and drums
        mark (record.comboRankings[1].transientRanking, 101.0);
        mark (record.comboRankings[1].spaceyRanking, 102.0);
        record.comboRankings[2].mask = 13;  // vocals, other and bass
        mark (record.comboRankings[2].transientRanking, 111.0);
        mark (record.comboRankings[2].spaceyRanking, 112.0);
        return record;
    }

    ChopPoint point (double position, int priority, bool locked = false, bool frozen = false)
    {
        return korvo::test::chopPoint (position, priority, locked, frozen);
    }
}

TEST (ChopRanking, stemModePicksTheStemTheCombinationOrTheFullMix)
{
    auto record = taggedRankings();
    record.stemRankingValid[2] = false; // other

    struct Case { int mode; bool spacey; double tag; };
    // Modes 1 to 4 name one stem, and modes 16 to 31 carry a mask of stems in mode - 16. For 24
    // the mask is 8, a single bit, so it uses the ranking of slot 3. For 29 the mask is 13, which
    // is looked up among the combinations and found even though the ranking of the stem other is
    // marked invalid. Modes that find no ranking fall back to the full mix.
    const Case cases[] = {
        { 0, false, 1.0 }, { 0, true, 2.0 }, { -7, true, 2.0 },
        { 1, false, 11.0 }, { 2, true, 22.0 }, { 4, false, 41.0 },
        { 3, false, 1.0 },      // the other stem's ranking is not valid
        { 17, false, 11.0 },    // mask 1: vocals alone
        { 24, true, 42.0 },     // mask 8: bass alone
        { 20, false, 1.0 },     // mask 4: other alone, not valid
        { 19, false, 101.0 }, { 19, true, 102.0 },
        { 29, true, 112.0 },
        { 21, false, 1.0 },     // vocals and other: no slot holds it
        { 31, false, 1.0 },     // all four stems
        { 16, true, 2.0 },      // empty mask
        { 5, false, 1.0 }, { 15, false, 1.0 }, { 32, true, 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chopRankingForStemMode (record, c.mode, c.spacey)[0].positionPercent, c.tag)
            << "mode " << c.mode << (c.spacey ? " spacey" : " transient");
}

TEST (ChopRanking, aPinnedPointReplacesTheLeastImportantNewPoint)
{
    ChopPointList current {};
    current[5] = point (33.0, 2, true);
    current[9] = point (66.0, 7, false, true);
    // 91.3 is not a multiple of 1.5, so no new point can share this position.
    current[12] = point (91.3, 1); // not pinned: goes with the old analysis

    ChopPointList fresh {};
    for (int i = 0; i < numChopPoints; ++i)
        fresh[static_cast<size_t> (i)] = point (i * 1.5, i + 1);
    fresh[20].priority = 64; // ties with the last point for the greatest priority; the first wins

    mergePinnedChopPoints (current, fresh);

    // The pins are found by their flags, because the new points 22 and 44 also lie at 33.0 and
    // 66.0 and a search by position could not tell them apart.
    int lockedAt = -1, frozenAt = -1;
    for (int i = 0; i < numChopPoints; ++i)
    {
        const auto& p = current[static_cast<size_t> (i)];
        if (i > 0)
        {
            EXPECT_LE (current[static_cast<size_t> (i - 1)].positionPercent, p.positionPercent) << i;
        }
        if (p.locked)
            lockedAt = i;
        if (p.frozen)
            frozenAt = i;
        EXPECT_NE (p.positionPercent, 30.0) << "the first of the tied points was replaced";
        EXPECT_NE (p.positionPercent, 91.3);
    }
    ASSERT_GE (lockedAt, 0);
    ASSERT_GE (frozenAt, 0);
    EXPECT_EQ (current[static_cast<size_t> (lockedAt)].positionPercent, 33.0);
    EXPECT_EQ (current[static_cast<size_t> (frozenAt)].positionPercent, 66.0);

    // The first pin takes the place of point 20 at 30.0. That leaves the last point, at 63 x 1.5 =
    // 94.5, with the greatest priority number, so the second pin replaces it.
    bool keptLastPoint = false;
    for (const auto& p : current)
        keptLastPoint |= p.positionPercent == 63 * 1.5;
    EXPECT_FALSE (keptLastPoint) << "after the tie, the next greatest priority goes for the second pin";
}

TEST (ChopRanking, pinsBeyondTheUnpinnedNewPointsAreDropped)
{
    ChopPointList current {};
    current[0] = point (10.0, 1, true);
    current[1] = point (20.0, 2, true);

    ChopPointList fresh {};
    // New points that are pinned themselves may not be replaced, which leaves the one at 57.0 as
    // the single free place.
    for (int i = 0; i < numChopPoints; ++i)
        fresh[static_cast<size_t> (i)] = point (i + 50.0, i + 1, i != 7); // only one unpinned new point

    mergePinnedChopPoints (current, fresh);

    EXPECT_EQ (current[0].positionPercent, 10.0) << "the first pin takes the only free place";
    for (const auto& p : current)
    {
        EXPECT_NE (p.positionPercent, 20.0) << "the second pin has no place left";
        EXPECT_NE (p.positionPercent, 57.0);
    }
}

TEST (ChopRanking, equalPositionsSortByPriority)
{
    ChopPointList current {};
    ChopPointList fresh {};
    // The three points at 5.0 arrive with priorities 10, 9 and 8 and must come out reversed. There
    // are no pins, so the merge just sorts the new list.
    for (int i = 0; i < numChopPoints; ++i)
        fresh[static_cast<size_t> (i)] = point (i < 3 ? 5.0 : 50.0 + i, 10 - i);

    mergePinnedChopPoints (current, fresh);

    EXPECT_EQ (current[0].priority, 8);
    EXPECT_EQ (current[1].priority, 9);
    EXPECT_EQ (current[2].priority, 10);
}
