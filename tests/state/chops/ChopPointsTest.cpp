/*
 * Checks that a chop point record takes only complete lists from its tree and marks the rest
 * invalid. The helpers nest: single points make up a ranking, two rankings make a combination, and
 * all of these are appended to a main tree that claims a valid analysis. Each test then damages or
 * shortens one part, reads the tree into a fresh record and looks at which slots are valid. Some
 * tests write the record again to see what is left out or reordered.
 */
#include "plugin/state/chops/ChopPoints.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using korvo::test::makeTree;

namespace
{
juce::ValueTree pointTree (double position, int priority)
{
    return makeTree ("ChopPoint", { { "positionPercent", position }, { "priority", priority } }, false);
}

juce::ValueTree rankingTree (const juce::String& name, int numPoints, double offset = 0.0)
{
    juce::ValueTree list { juce::Identifier (name) };
    for (int i = 0; i < numPoints; ++i)
        list.appendChild (pointTree (offset + i, i + 1), nullptr);
    return list;
}

// Only the transient list can be made short; the spacey list is always full, so a refused
// combination can be traced to the one list.
juce::ValueTree comboTree (int mask, int transientPoints = numChopPoints)
{
    auto combo = makeTree ("StemComboRanking", { { "mask", mask }, { "numRealTransients", mask * 2 } }, false);
    combo.appendChild (rankingTree ("TransientRanking", transientPoints), nullptr);
    combo.appendChild (rankingTree ("SpaceyRanking", numChopPoints), nullptr);
    return combo;
}

juce::ValueTree chopPointsTree (int numMainPoints, int version = 2)
{
    auto tree = makeTree ("ChopPointsTree", { { "version", version }, { "analysisValid", true } });
    // Positions stay below 100 for a full list: the 64th point lies at 63 * 1.5 = 94.5.
    for (int i = 0; i < numMainPoints; ++i)
        tree.appendChild (pointTree (i * 1.5, i + 1), nullptr);
    return tree;
}

std::unique_ptr<Model::ChopPoints> read (const juce::ValueTree& tree)
{
    auto record = std::make_unique<Model::ChopPoints>();
    EXPECT_TRUE (readChopPointsTree (tree, *record));
    return record;
}
} // namespace

TEST (ChopPointsTree, anIncompleteMainListInvalidatesTheAnalysisAndFeedsTheRankings)
{
    const auto record = read (chopPointsTree (63));
    // The tree says analysisValid is true, but 63 points are one short of a full list, so the
    // reader overrides the flag. Slot 63 keeps a default point.
    EXPECT_FALSE (record->analysisValid);
    EXPECT_TRUE ((record->points[63] == ChopPoint {}));
    // With no ranking lists in the tree, both rankings are copies of the main points, the default
    // one at the end included.
    EXPECT_EQ (record->transientRanking, record->points);
    EXPECT_EQ (record->spaceyRanking, record->points);
    EXPECT_TRUE (read (chopPointsTree (64))->analysisValid);
}

TEST (ChopPointsTree, pointsWithoutPriorityAreSkippedAndOriginalPositionDefaultsToPosition)
{
    auto tree = chopPointsTree (0);
    tree.appendChild (makeTree ("ChopPoint", { { "positionPercent", 10.0 } }, false), nullptr);
    tree.appendChild (pointTree (20.0, 4), nullptr);
    tree.appendChild (makeTree ("ChopPoint", { { "positionPercent", std::numeric_limits<double>::quiet_NaN() }, { "priority", 2 }, { "originalPositionPercent", 7.0 } }, false), nullptr);
    const auto record = read (tree);
    // The first child has no priority and takes no slot, so the point at 20 lands in slot 0.
    EXPECT_EQ (record->points[0].positionPercent, 20.0);
    EXPECT_EQ (record->points[0].originalPositionPercent, 20.0);
    EXPECT_EQ (record->points[0].priority, 4);
    // A NaN position reads as 0 and does not drop the point, and the stored original position of 7
    // is kept apart from it.
    EXPECT_EQ (record->points[1].positionPercent, 0.0);
    EXPECT_EQ (record->points[1].originalPositionPercent, 7.0);
}

TEST (ChopPointsTree, stemSlotsAreValidOnlyWithBothListsComplete)
{
    auto tree = chopPointsTree (64);
    tree.appendChild (rankingTree ("StemTransientRanking2", 64), nullptr);
    tree.appendChild (rankingTree ("StemSpaceyRanking2", 63), nullptr);
    tree.appendChild (rankingTree ("StemTransientRanking4", 64), nullptr);
    tree.appendChild (rankingTree ("StemSpaceyRanking4", 64), nullptr);
    tree.setProperty ("stemNumRealTransients4", 9, nullptr);
    const auto record = read (tree);
    // Property and child names count stems from 1, the arrays from 0: "StemTransientRanking2"
    // belongs to slot 1. Its spacey list has 63 points, so the whole slot is invalid.
    EXPECT_FALSE (record->stemRankingValid[1]);
    EXPECT_TRUE (record->stemRankingValid[3]);
    EXPECT_EQ (record->stemNumRealTransients[3], 9);

    // An invalid slot is not written at all, neither its lists nor its counts.
    const auto written = writeChopPointsTree (*record);
    EXPECT_FALSE (written.getChildWithName ("StemTransientRanking2").isValid());
    EXPECT_FALSE (written.hasProperty ("stemNumRealTransients2"));
    EXPECT_TRUE (written.getChildWithName ("StemSpaceyRanking4").isValid());
}

TEST (ChopPointsTree, combinationChildrenNeedAValidMaskAndCompleteLists)
{
    auto tree = chopPointsTree (64);
    // Of these, only 3 and 7, with two and three bits set, are accepted; 15, 1 and 0 take no slot
    // and no order number.
    for (const auto mask : { 3, 7, 15, 1, 0 })
        tree.appendChild (comboTree (mask), nullptr);
    // Mask 5 is accepted elsewhere, so here its ten-point transient list is what rules it out.
    tree.appendChild (comboTree (5, 10), nullptr);
    const auto record = read (tree);
    EXPECT_EQ (record->comboRankings[0].mask, 3);
    EXPECT_EQ (record->comboRankings[0].order, 1);
    EXPECT_EQ (record->comboRankings[0].numRealTransients, 6);
    EXPECT_EQ (record->comboRankings[1].mask, 7);
    EXPECT_EQ (record->comboRankings[1].order, 2);
    EXPECT_EQ (record->comboRankings[2].mask, 0);
    EXPECT_EQ (record->comboSequence, 2);

    auto five = chopPointsTree (64);
    for (const auto mask : { 3, 5, 6, 9, 10 })
        five.appendChild (comboTree (mask), nullptr);
    // There are four slots, filled in tree order, so mask 10 finds no room and the sequence stops
    // at 4.
    const auto four = read (five);
    EXPECT_EQ (four->comboRankings[3].mask, 9);
    EXPECT_EQ (four->comboSequence, 4);
}

TEST (ChopPointsTree, combinationsAreWrittenOldestFirstAndRenumberedOnReading)
{
    auto record = std::make_unique<Model::ChopPoints>();
    // Slot 1 is left empty, and the orders 9, 4 and 7 have gaps and do not follow the slots.
    // Sorted by order, the masks come out as 5, 6, 3; reading then packs them into slots 0 to 2
    // with orders 1 to 3.
    record->comboRankings[0].mask = 3;
    record->comboRankings[0].order = 9;
    record->comboRankings[2].mask = 5;
    record->comboRankings[2].order = 4;
    record->comboRankings[3].mask = 6;
    record->comboRankings[3].order = 7;

    const auto tree = writeChopPointsTree (*record);
    juce::Array<int> masks;
    for (const auto& child : tree)
        if (child.hasType ("StemComboRanking"))
            masks.add (child["mask"]);
    EXPECT_EQ (masks, (juce::Array<int> { 5, 6, 3 }));

    const auto back = read (tree);
    EXPECT_EQ (back->comboRankings[0].mask, 5);
    EXPECT_EQ (back->comboRankings[1].order, 2);
    EXPECT_EQ (back->comboRankings[2].order, 3);
    EXPECT_EQ (back->comboSequence, 3);
}

TEST (ChopPointsTree, versionOneInvalidatesTheOtherStem)
{
    auto tree = chopPointsTree (64, 1);
    for (int s = 1; s <= 4; ++s)
    {
        tree.appendChild (rankingTree ("StemTransientRanking" + juce::String (s), 64), nullptr);
        tree.appendChild (rankingTree ("StemSpaceyRanking" + juce::String (s), 64), nullptr);
        tree.setProperty ("stemNumRealSpacey" + juce::String (s), 5, nullptr);
    }
    // All four stems have complete lists, so only the version can make slot 2 invalid. Its spacey
    // count of 5 is dropped with it.
    const auto record = read (tree);
    EXPECT_TRUE (record->stemRankingValid[0]);
    EXPECT_TRUE (record->stemRankingValid[1]);
    EXPECT_FALSE (record->stemRankingValid[2]);
    EXPECT_EQ (record->stemNumRealSpacey[2], 0);
    EXPECT_TRUE (record->stemRankingValid[3]);
}

TEST (ChopPointsTree, foreignTreesLeaveTheRecordUntouched)
{
    auto record = std::make_unique<Model::ChopPoints>();
    record->numRealTransients = 17;
    // Both refusals, for another tree type and for the right type built with false as the last
    // argument, must come before the record is changed.
    EXPECT_FALSE (readChopPointsTree (makeTree ("SavedChopsTree", {}), *record));
    EXPECT_FALSE (readChopPointsTree (makeTree ("ChopPointsTree", {}, false), *record));
    EXPECT_EQ (record->numRealTransients, 17);
}
