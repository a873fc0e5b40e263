/*
 * Saves and restores a track's chop points together with their rankings for the whole track, for
 * single stems and for stem combinations. The main points are direct children of the root tree,
 * while each ranking sits in a named list child of its own. Reading clears the record first and
 * then judges each list by whether it is complete: the main rankings fall back to the main points,
 * a stem slot is marked invalid, and a combination is dropped. The steps depend on their order,
 * since the fallbacks need the main points and the version rule overrides flags set earlier.
 */
#include "plugin/state/chops/ChopPoints.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <algorithm>
#include <numeric>

namespace
{
const juce::Identifier chopPointType { "ChopPoint" };
const juce::Identifier comboType { "StemComboRanking" };
const juce::Identifier positionId { "positionPercent" };
const juce::Identifier priorityId { "priority" };
const juce::Identifier originalPositionId { "originalPositionPercent" };
const juce::Identifier lockedId { "locked" };
const juce::Identifier frozenId { "frozen" };
const juce::Identifier maskId { "mask" };
const juce::Identifier numRealTransientsId { "numRealTransients" };
const juce::Identifier numRealSpaceyId { "numRealSpaceyPoints" };
const juce::Identifier analysisValidId { "analysisValid" };
const juce::Identifier mirroredId { "mirroredForReverse" };
// These names are used both in the root and inside each combination child. They do not clash,
// because getChildWithName looks only at the direct children of the tree it is called on.
const char* const transientListName = "TransientRanking";
const char* const spaceyListName = "SpaceyRanking";

constexpr int currentVersion = 2;
constexpr int otherStemSlot = 2;

// Slots count from 0 but stored names from 1, so slot 2 gives "StemTransientRanking3". Changing
// this would make existing trees unreadable for the stem lists.
juce::String stemListName (const char* base, int slot)
{
    return juce::String (base) + juce::String (slot + 1);
}

juce::Identifier stemPropertyName (const char* base, int slot)
{
    return juce::Identifier (juce::String (base) + juce::String (slot + 1));
}

int bitCount (int bits)
{
    int count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}
} // namespace

bool operator== (const ChopPoint& a, const ChopPoint& b)
{
    return a.positionPercent == b.positionPercent && a.priority == b.priority
           && a.originalPositionPercent == b.originalPositionPercent && a.locked == b.locked
           && a.frozen == b.frozen && a.lastPlayedStamp == b.lastPlayedStamp;
}

void clearChopPointArray (ChopPointList& points)
{
    points.fill (ChopPoint {});
}

bool operator== (const StemComboRanking& a, const StemComboRanking& b)
{
    return a.mask == b.mask && a.transientRanking == b.transientRanking && a.spaceyRanking == b.spaceyRanking
           && a.numRealTransients == b.numRealTransients && a.numRealSpaceyPoints == b.numRealSpaceyPoints
           && a.order == b.order;
}

// The range test comes first, so bitCount sees only 0 to 15. Mask 3 (two bits) and 14 (three bits)
// pass; 8 and 15 do not. Mask 0 fails too, which leaves it free to mark an unused combination
// slot.
bool isValidStemComboMask (int mask) noexcept
{
    if (mask < 0 || mask > 15)
        return false;
    const auto bits = bitCount (mask);
    return bits == 2 || bits == 3;
}

namespace Model
{
// Every list holds its own ChopPoint values, so clearing the flag in the main points alone would
// leave the rankings frozen. Locks and the revision are not touched.
void ChopPoints::unfreezeAll (ChopPoints& record) noexcept
{
    const auto unfreeze = [] (ChopPointList& list) {
        for (auto& point : list)
            point.frozen = false;
    };
    unfreeze (record.points);
    unfreeze (record.transientRanking);
    unfreeze (record.spaceyRanking);
    for (auto& list : record.stemTransientRankings)
        unfreeze (list);
    for (auto& list : record.stemSpaceyRankings)
        unfreeze (list);
    for (auto& combo : record.comboRankings)
    {
        unfreeze (combo.transientRanking);
        unfreeze (combo.spaceyRanking);
    }
}

// Resets the record in place, field by field. A field added to the record must be reset here too,
// because readChopPointsTree counts on this call to remove the old contents.
ChopPoints& ChopPoints::clear (ChopPoints& record)
{
    clearChopPointArray (record.points);
    clearChopPointArray (record.transientRanking);
    clearChopPointArray (record.spaceyRanking);
    record.numRealTransients = 0;
    record.numRealSpaceyPoints = 0;
    record.analysisValid = false;
    for (auto& list : record.stemTransientRankings)
        clearChopPointArray (list);
    for (auto& list : record.stemSpaceyRankings)
        clearChopPointArray (list);
    record.stemNumRealTransients.fill (0);
    record.stemNumRealSpacey.fill (0);
    record.stemRankingValid.fill (false);
    for (auto& combo : record.comboRankings)
    {
        combo.mask = 0;
        clearChopPointArray (combo.transientRanking);
        clearChopPointArray (combo.spaceyRanking);
        combo.numRealTransients = 0;
        combo.numRealSpaceyPoints = 0;
        combo.order = 0;
    }
    record.comboSequence = 0;
    record.mirroredForReverse = false;
    record.revision = 0;
    return record;
}

// The revision is left out, so records that differ only in it are equal.
bool operator== (const ChopPoints& a, const ChopPoints& b)
{
    return a.points == b.points && a.transientRanking == b.transientRanking && a.spaceyRanking == b.spaceyRanking
           && a.numRealTransients == b.numRealTransients && a.numRealSpaceyPoints == b.numRealSpaceyPoints
           && a.analysisValid == b.analysisValid && a.stemTransientRankings == b.stemTransientRankings
           && a.stemSpaceyRankings == b.stemSpaceyRankings && a.stemNumRealTransients == b.stemNumRealTransients
           && a.stemNumRealSpacey == b.stemNumRealSpacey && a.stemRankingValid == b.stemRankingValid
           && a.comboRankings == b.comboRankings && a.comboSequence == b.comboSequence
           && a.mirroredForReverse == b.mirroredForReverse;
}
} // namespace Model

// lastPlayedStamp is not written, so a point read back has the default stamp, although operator==
// does compare it.
juce::ValueTree writeChopPointTree (const ChopPoint& point)
{
    juce::ValueTree tree { chopPointType };
    tree.setProperty (positionId, point.positionPercent, nullptr);
    tree.setProperty (priorityId, static_cast<int> (point.priority), nullptr);
    tree.setProperty (originalPositionId, point.originalPositionPercent, nullptr);
    tree.setProperty (lockedId, point.locked, nullptr);
    tree.setProperty (frozenId, point.frozen, nullptr);
    return tree;
}

// Position and priority are required. The point is built in a local, so out keeps its value when
// either one is missing.
bool readChopPointTree (const juce::ValueTree& tree, ChopPoint& out)
{
    ChopPoint point;
    if (! readDoubleProperty (tree, positionId, point.positionPercent))
        return false;
    if (! readIntProperty (tree, priorityId, point.priority))
        return false;
    // Set before the optional read below, so a point stored without an original position takes its
    // current one.
    point.originalPositionPercent = point.positionPercent;
    readDoubleProperty (tree, originalPositionId, point.originalPositionPercent);
    readBoolProperty (tree, lockedId, point.locked);
    readBoolProperty (tree, frozenId, point.frozen);
    out = point;
    return true;
}

void writeRankingTree (juce::ValueTree& parent, const juce::String& listName, const ChopPointList& points)
{
    juce::ValueTree list { juce::Identifier (listName) };
    for (const auto& point : points)
        list.appendChild (writeChopPointTree (point), nullptr);
    parent.appendChild (list, nullptr);
}

namespace
{
// Returns how many points were stored, which callers compare with numChopPoints to see whether the
// list is complete. Entries beyond that number keep what they held before.
int readPointsFrom (const juce::ValueTree& list, ChopPointList& out)
{
    int count = 0;
    for (const auto& child : list)
    {
        if (count >= numChopPoints)
            break;
        // Needed for the root tree, where the main points share their parent with the ranking
        // lists and combinations.
        if (! child.hasType (chopPointType))
            continue;
        ChopPoint point;
        if (readChopPointTree (child, point))
            out[static_cast<size_t> (count++)] = point;
    }
    return count;
}
} // namespace

// A missing list returns 0, so callers handle it in the same way as an incomplete one.
int readRankingTree (const juce::ValueTree& parent, const juce::String& listName, ChopPointList& out)
{
    const auto list = parent.getChildWithName (juce::Identifier (listName));
    if (! list.isValid())
        return 0;
    return readPointsFrom (list, out);
}

juce::ValueTree writeChopPointsTree (const Model::ChopPoints& record)
{
    juce::ValueTree tree { "ChopPointsTree" };
    tree.setProperty (StateTree::version, currentVersion, nullptr);
    tree.setProperty (numRealTransientsId, static_cast<int> (record.numRealTransients), nullptr);
    tree.setProperty (numRealSpaceyId, static_cast<int> (record.numRealSpaceyPoints), nullptr);
    tree.setProperty (analysisValidId, record.analysisValid, nullptr);
    tree.setProperty (mirroredId, record.mirroredForReverse, nullptr);

    for (const auto& point : record.points)
        tree.appendChild (writeChopPointTree (point), nullptr);

    writeRankingTree (tree, transientListName, record.transientRanking);
    writeRankingTree (tree, spaceyListName, record.spaceyRanking);

    for (int slot = 0; slot < numStemSlots; ++slot)
    {
        const auto s = static_cast<size_t> (slot);
        // A slot without a valid ranking leaves no lists in the tree; reading then finds 0 points
        // and marks it invalid again.
        if (! record.stemRankingValid[s])
            continue;
        writeRankingTree (tree, stemListName ("StemTransientRanking", slot), record.stemTransientRankings[s]);
        writeRankingTree (tree, stemListName ("StemSpaceyRanking", slot), record.stemSpaceyRankings[s]);
        tree.setProperty (stemPropertyName ("stemNumRealTransients", slot), static_cast<int> (record.stemNumRealTransients[s]), nullptr);
        tree.setProperty (stemPropertyName ("stemNumRealSpacey", slot), static_cast<int> (record.stemNumRealSpacey[s]), nullptr);
    }

    // Sorts slot indices instead of the rankings, as the record is const. Orders 7, 3, 5 in slots
    // 0, 1, 2 are written as slots 1, 2, 0. The order number itself is not stored; the sequence of
    // the children carries it.
    std::array<size_t, numStemComboSlots> slotsByOrder {};
    std::iota (slotsByOrder.begin(), slotsByOrder.end(), size_t { 0 });
    std::stable_sort (slotsByOrder.begin(), slotsByOrder.end(), [&record] (size_t a, size_t b)
                      { return record.comboRankings[a].order < record.comboRankings[b].order; });

    for (const auto index : slotsByOrder)
    {
        const auto& combo = record.comboRankings[index];
        // Unused slots are passed over here, wherever the sort put them.
        if (combo.mask == 0)
            continue;
        juce::ValueTree child { comboType };
        child.setProperty (maskId, static_cast<int> (combo.mask), nullptr);
        child.setProperty (numRealTransientsId, static_cast<int> (combo.numRealTransients), nullptr);
        child.setProperty (numRealSpaceyId, static_cast<int> (combo.numRealSpaceyPoints), nullptr);
        writeRankingTree (child, transientListName, combo.transientRanking);
        writeRankingTree (child, spaceyListName, combo.spaceyRanking);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

bool readChopPointsTree (const juce::ValueTree& tree, Model::ChopPoints& out)
{
    if (! StateTree::isVersionedTree (tree, "ChopPointsTree"))
        return false;

    Model::ChopPoints::clear (out);
    readIntProperty (tree, numRealTransientsId, out.numRealTransients);
    readIntProperty (tree, numRealSpaceyId, out.numRealSpaceyPoints);
    readBoolProperty (tree, analysisValidId, out.analysisValid);
    readBoolProperty (tree, mirroredId, out.mirroredForReverse);

    // Must come after the stored flag is read, since it overrides it: with too few main points the
    // analysis does not count as valid, whatever the tree says. The points that were found are
    // kept.
    if (readPointsFrom (tree, out.points) < numChopPoints)
        out.analysisValid = false;

    // Relies on the main points being read already. A partly filled ranking is replaced as a
    // whole, so it never mixes stored points with defaults.
    if (readRankingTree (tree, transientListName, out.transientRanking) != numChopPoints)
        out.transientRanking = out.points;
    if (readRankingTree (tree, spaceyListName, out.spaceyRanking) != numChopPoints)
        out.spaceyRanking = out.points;

    for (int slot = 0; slot < numStemSlots; ++slot)
    {
        const auto s = static_cast<size_t> (slot);
        const auto transients = readRankingTree (tree, stemListName ("StemTransientRanking", slot), out.stemTransientRankings[s]);
        const auto spacey = readRankingTree (tree, stemListName ("StemSpaceyRanking", slot), out.stemSpaceyRankings[s]);
        // Both lists have to be complete. There is no fallback here: a partial list stays in the
        // record, and only this flag tells that it must not be used.
        out.stemRankingValid[s] = transients == numChopPoints && spacey == numChopPoints;
        readIntProperty (tree, stemPropertyName ("stemNumRealTransients", slot), out.stemNumRealTransients[s]);
        readIntProperty (tree, stemPropertyName ("stemNumRealSpacey", slot), out.stemNumRealSpacey[s]);
    }

    int filled = 0;
    for (const auto& child : tree)
    {
        if (filled >= numStemComboSlots)
            break;
        if (! child.hasType (comboType))
            continue;

        std::int32_t mask = 0;
        if (! readIntProperty (child, maskId, mask) || ! isValidStemComboMask (mask))
            continue;

        StemComboRanking combo;
        // Read into a local, so an incomplete combination neither changes the record nor uses up a
        // slot.
        if (readRankingTree (child, transientListName, combo.transientRanking) != numChopPoints
            || readRankingTree (child, spaceyListName, combo.spaceyRanking) != numChopPoints)
            continue;

        combo.mask = mask;
        readIntProperty (child, numRealTransientsId, combo.numRealTransients);
        readIntProperty (child, numRealSpaceyId, combo.numRealSpaceyPoints);
        // Numbers are given afresh from 1 in the sequence of the children. Combinations written
        // with orders 3, 5, 7 come back as 1, 2, 3 in slots 0, 1, 2, so such a record does not
        // compare equal to the one that was saved.
        combo.order = filled + 1;
        out.comboRankings[static_cast<size_t> (filled++)] = combo;
    }
    // Equals the highest order just given out, or 0 when no combination was kept.
    out.comboSequence = filled;

    // Trees below version 2 lose the ranking in slot 2, even if both lists were complete. This has
    // to follow the stem loop, which would otherwise set the flag again. The lists keep their
    // points, but the next write skips the slot because it is invalid.
    if (StateTree::toInt32 (tree[StateTree::version]) < currentVersion)
    {
        const auto s = static_cast<size_t> (otherStemSlot);
        out.stemRankingValid[s] = false;
        out.stemNumRealTransients[s] = 0;
        out.stemNumRealSpacey[s] = 0;
    }
    return true;
}
