/*
 * Turns a pool of saved chops into a ValueTree and back, and supplies the helpers for chop names,
 * lane ranges and pool comparison. Writing walks the used slots and emits one child per chop, with
 * its automation lanes as nested children. Reading builds a separate pool from the children,
 * limits many of the values on the way in, then repairs ids and fills in blank names before the
 * result replaces the caller's record. The repair steps need the whole pool loaded first, because
 * ids and generated names are checked against the other chops.
 */
#include "plugin/state/chops/SavedChops.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <cstring>

namespace
{
const juce::Identifier savedChopType { "SavedChop" };

// The writer and the reader share these lane tags, so changing one makes the reader skip lanes
// stored under the old tag.
const juce::Identifier speedLaneType { "SpeedLane" };
const juce::Identifier pitchLaneType { "PitchLane" };
const juce::Identifier tempoLaneType { "TempoLane" };
const juce::Identifier volumeLaneType { "VolumeLane" };

// Limits the count before it is used as a loop bound, so a wrong count cannot index past the
// array: 25 gives 20 and -3 gives 0.
int poolSize (const Model::SavedChops& pool)
{
    return juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (pool.count));
}

// Compares bytes, so case matters. The bound keeps the comparison inside the name array even if it
// held no terminating zero.
bool nameEquals (const SavedChop& chop, const char* text)
{
    return std::strncmp (chop.name.data(), text, SavedChop::nameCapacity) == 0;
}

// The limit is applied only when the read reports a value. A stored volume of 30 becomes 12, for
// example.
void clampIfPresent (const juce::ValueTree& tree, const char* name, float& field, float low, float high)
{
    if (readFloatProperty (tree, name, field))
        field = juce::jlimit (low, high, field);
}

// A negative fade means that the global fade applies, so it must skip the limit. Clamping it would
// turn -1 into 0, an explicit zero-length fade. A stored 0.8 becomes 0.5.
void readFade (const juce::ValueTree& tree, const char* name, float& field)
{
    if (readFloatProperty (tree, name, field) && field >= 0.0f)
        field = juce::jlimit (0.0f, 0.5f, field);
}

// Fills one chop from its child tree. It returns false when the start or end position cannot be
// read, and the caller then drops that chop and carries on with the next one.
bool readChop (const juce::ValueTree& child, SavedChop& chop)
{
    chop = SavedChop();
    // A missing id must not pass for a real one. With -1, repairIds sees it as out of range and
    // assigns a free id, while the struct's default of 0 would look valid.
    chop.id = -1;
    // A chop stored without a playback mode gets 1 here, not the 0 of a cleared slot.
    chop.playbackMode = 1;

    readIntProperty (child, "id", chop.id);
    if (! readDoubleProperty (child, "startPercent", chop.startPercent))
        return false;
    if (! readDoubleProperty (child, "endPercent", chop.endPercent))
        return false;

    readFloatProperty (child, "speedSemitoneOffset", chop.speedSemitoneOffset);
    readFloatProperty (child, "pitchSemitoneOffset", chop.pitchSemitoneOffset);
    readFloatProperty (child, "bpmPlusMinusOffset", chop.bpmPlusMinusOffset);
    clampIfPresent (child, "volumeDbOffset", chop.volumeDbOffset, -24.0f, 12.0f);

    readBoolProperty (child, "isReversed", chop.isReversed);
    readBoolProperty (child, "shouldLoop", chop.shouldLoop);
    readBoolProperty (child, "allowOverlap", chop.allowOverlap);
    readBoolProperty (child, "holdToSustain", chop.holdToSustain);
    readBoolProperty (child, "useTailFx", chop.useTailFx);
    readBoolProperty (child, "snapAutomationPoints", chop.snapAutomationPoints);
    readBoolProperty (child, "fullRangeAutomation", chop.fullRangeAutomation);

    clampIfPresent (child, "envelopeAttackSeconds", chop.envelopeAttackSeconds, 0.0f, 5.0f);
    clampIfPresent (child, "envelopeDecaySeconds", chop.envelopeDecaySeconds, 0.0f, 5.0f);
    clampIfPresent (child, "envelopeSustainLevel", chop.envelopeSustainLevel, 0.0f, 1.0f);
    clampIfPresent (child, "envelopeReleaseSeconds", chop.envelopeReleaseSeconds, 0.0f, 5.0f);
    readFade (child, "chopFadeInSeconds", chop.chopFadeInSeconds);
    readFade (child, "chopFadeOutSeconds", chop.chopFadeOutSeconds);

    if (readIntProperty (child, "playbackMode", chop.playbackMode))
        chop.playbackMode = juce::jlimit (0, 2, static_cast<int> (chop.playbackMode));

    juce::String name;
    if (readStringProperty (child, "name", name))
        setSavedChopName (chop, name);

    // The flag has to be read before the lanes, because it selects the value limits handed to the
    // lane reader. A lane without a child tree keeps the state of a fresh SavedChop.
    const auto full = chop.fullRangeAutomation;
    const auto readLane = [&child] (const juce::Identifier& type, AutomationLane& lane, AutomationLaneRange range)
    {
        const auto laneTree = child.getChildWithName (type);
        if (laneTree.isValid())
            readAutomationLaneTree (laneTree, lane, range.minValue, range.maxValue, 0.0f);
    };
    readLane (speedLaneType, chop.speedLane, speedLaneRange (full));
    readLane (pitchLaneType, chop.pitchLane, pitchLaneRange (full));
    readLane (tempoLaneType, chop.tempoLane, tempoLaneRange (full));
    readLane (volumeLaneType, chop.volumeLane, volumeLaneRange (full));
    return true;
}

// Makes ids unique and in range while changing as few as possible. An id is replaced if it is
// outside 0..19 or already used by an earlier chop, so the first holder of a duplicate keeps it.
// Ids 3, 3, -1 become 3, 0, 1.
void repairIds (Model::SavedChops& pool)
{
    const auto n = poolSize (pool);
    for (int k = 0; k < n; ++k)
    {
        auto& id = pool.chops[static_cast<size_t> (k)].id;
        bool bad = id < 0 || id >= Model::SavedChops::maxChops;
        for (int j = 0; j < k && ! bad; ++j)
            bad = pool.chops[static_cast<size_t> (j)].id == id;
        if (! bad)
            continue;

        // Takes the lowest id that no other chop holds, looking at later chops too, so that a
        // valid id further on is not taken away. At most 19 other chops exist for 20 ids, so a
        // free one is always found.
        for (int m = 0; m < Model::SavedChops::maxChops; ++m)
        {
            bool taken = false;
            for (int j = 0; j < n && ! taken; ++j)
                taken = j != k && pool.chops[static_cast<size_t> (j)].id == m;
            if (! taken)
            {
                id = m;
                break;
            }
        }
    }
}
} // namespace

// Floats are compared exactly. Names are compared up to their terminating zero, so bytes behind it
// do not count. A new field in SavedChop must be added here as well, or a change to it goes
// unnoticed.
bool operator== (const SavedChop& a, const SavedChop& b)
{
    return a.id == b.id && a.startPercent == b.startPercent && a.endPercent == b.endPercent
           && a.speedSemitoneOffset == b.speedSemitoneOffset && a.pitchSemitoneOffset == b.pitchSemitoneOffset
           && a.bpmPlusMinusOffset == b.bpmPlusMinusOffset && a.volumeDbOffset == b.volumeDbOffset
           && a.isReversed == b.isReversed && a.shouldLoop == b.shouldLoop && a.allowOverlap == b.allowOverlap
           && a.holdToSustain == b.holdToSustain && a.useTailFx == b.useTailFx
           && a.envelopeAttackSeconds == b.envelopeAttackSeconds && a.envelopeDecaySeconds == b.envelopeDecaySeconds
           && a.envelopeSustainLevel == b.envelopeSustainLevel && a.envelopeReleaseSeconds == b.envelopeReleaseSeconds
           && a.chopFadeInSeconds == b.chopFadeInSeconds && a.chopFadeOutSeconds == b.chopFadeOutSeconds
           && std::strncmp (a.name.data(), b.name.data(), SavedChop::nameCapacity) == 0
           && a.playbackMode == b.playbackMode && a.snapAutomationPoints == b.snapAutomationPoints
           && a.fullRangeAutomation == b.fullRangeAutomation && a.speedLane == b.speedLane
           && a.pitchLane == b.pitchLane && a.tempoLane == b.tempoLane && a.volumeLane == b.volumeLane;
}

namespace Model
{
SavedChops& SavedChops::clear (SavedChops& record)
{
    // Cleared slots all carry id 0. Ids are unique only among the first count slots.
    record.chops.fill (SavedChop {});
    record.count = 0;
    return record;
}

bool operator== (const SavedChops& a, const SavedChops& b)
{
    // Leftover data in a slot beyond the count makes two pools differ, so code that removes a chop
    // should reset the slot it frees.
    return a.count == b.count && a.chops == b.chops;
}
} // namespace Model

// The wide range doubles both ends of the normal one in all four lanes. Volume alone is lopsided,
// with less room above zero than below.
AutomationLaneRange speedLaneRange (bool fullRange) noexcept { return fullRange ? AutomationLaneRange { -24.0f, 24.0f } : AutomationLaneRange { -12.0f, 12.0f }; }
AutomationLaneRange pitchLaneRange (bool fullRange) noexcept { return fullRange ? AutomationLaneRange { -24.0f, 24.0f } : AutomationLaneRange { -12.0f, 12.0f }; }
AutomationLaneRange tempoLaneRange (bool fullRange) noexcept { return fullRange ? AutomationLaneRange { -120.0f, 120.0f } : AutomationLaneRange { -60.0f, 60.0f }; }
AutomationLaneRange volumeLaneRange (bool fullRange) noexcept { return fullRange ? AutomationLaneRange { -24.0f, 12.0f } : AutomationLaneRange { -12.0f, 6.0f }; }

juce::ValueTree writeSavedChopsTree (const Model::SavedChops& pool)
{
    juce::ValueTree tree { "SavedChopsTree" };
    tree.setProperty (StateTree::version, 1, nullptr);

    const auto n = poolSize (pool);
    for (int k = 0; k < n; ++k)
    {
        const auto& chop = pool.chops[static_cast<size_t> (k)];
        juce::ValueTree child { savedChopType };
        // Widening a float to double is exact, so this conversion does not change the value.
        const auto setF = [&child] (const char* name, float v) { child.setProperty (name, static_cast<double> (v), nullptr); };
        const auto setB = [&child] (const char* name, bool v) { child.setProperty (name, v, nullptr); };

        child.setProperty ("id", static_cast<int> (chop.id), nullptr);
        child.setProperty ("startPercent", chop.startPercent, nullptr);
        child.setProperty ("endPercent", chop.endPercent, nullptr);
        setF ("speedSemitoneOffset", chop.speedSemitoneOffset);
        setF ("pitchSemitoneOffset", chop.pitchSemitoneOffset);
        setF ("bpmPlusMinusOffset", chop.bpmPlusMinusOffset);
        setF ("volumeDbOffset", chop.volumeDbOffset);
        setB ("isReversed", chop.isReversed);
        setB ("shouldLoop", chop.shouldLoop);
        setB ("allowOverlap", chop.allowOverlap);
        setB ("holdToSustain", chop.holdToSustain);
        setB ("useTailFx", chop.useTailFx);
        setB ("snapAutomationPoints", chop.snapAutomationPoints);
        setB ("fullRangeAutomation", chop.fullRangeAutomation);
        setF ("envelopeAttackSeconds", chop.envelopeAttackSeconds);
        setF ("envelopeDecaySeconds", chop.envelopeDecaySeconds);
        setF ("envelopeSustainLevel", chop.envelopeSustainLevel);
        setF ("envelopeReleaseSeconds", chop.envelopeReleaseSeconds);
        setF ("chopFadeInSeconds", chop.chopFadeInSeconds);
        setF ("chopFadeOutSeconds", chop.chopFadeOutSeconds);
        child.setProperty ("playbackMode", static_cast<int> (chop.playbackMode), nullptr);
        child.setProperty ("name", savedChopName (chop), nullptr);

        // A lane that is flat at zero is left out to keep the tree small.
        const auto addLane = [&child] (const juce::Identifier& type, const AutomationLane& lane)
        {
            if (! lane.isFlatAtZero())
                child.appendChild (writeAutomationLaneTree (type, lane), nullptr);
        };
        addLane (speedLaneType, chop.speedLane);
        addLane (pitchLaneType, chop.pitchLane);
        addLane (tempoLaneType, chop.tempoLane);
        addLane (volumeLaneType, chop.volumeLane);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// Returns false with the output untouched if the tree is not an accepted versioned tree. On
// success the whole record is replaced, including its revision, which becomes the fresh pool's 0.
bool readSavedChopsTree (const juce::ValueTree& tree, Model::SavedChops& out)
{
    if (! StateTree::isVersionedTree (tree, "SavedChopsTree"))
        return false;

    Model::SavedChops pool;
    for (const auto& child : tree)
    {
        // Stops before a write past the last slot. Children of another type or without positions
        // do not use up a slot.
        if (pool.count >= Model::SavedChops::maxChops)
            break;
        if (! child.hasType (savedChopType))
            continue;
        SavedChop chop;
        if (readChop (child, chop))
            pool.chops[static_cast<size_t> (pool.count++)] = chop;
    }

    repairIds (pool);
    // Runs after loading, so generated names also avoid the names of later chops. Each name is
    // stored before the next is made: blank, "Chop 1", blank becomes "Chop 2", "Chop 1", "Chop 3".
    for (int k = 0; k < pool.count; ++k)
    {
        auto& chop = pool.chops[static_cast<size_t> (k)];
        if (chop.name[0] == 0)
            setSavedChopName (chop, makeUniqueSavedChopName (pool));
    }

    out = pool;
    return true;
}

// True when the envelope would leave the level alone: no attack, decay or release time and full
// sustain. The fades are separate and not considered.
bool isNeutralChopEnvelope (const SavedChop& chop) noexcept
{
    return chop.envelopeAttackSeconds <= 0.0f && chop.envelopeDecaySeconds <= 0.0f
           && chop.envelopeReleaseSeconds <= 0.0f && chop.envelopeSustainLevel >= 1.0f;
}

juce::String savedChopName (const SavedChop& chop)
{
    // The bounded length keeps the read inside the array.
    const auto length = ::strnlen (chop.name.data(), SavedChop::nameCapacity);
    return juce::String::fromUTF8 (chop.name.data(), static_cast<int> (length));
}

void setSavedChopName (SavedChop& chop, const juce::String& text)
{
    // The writes below add no terminator. Zeroing the array first and using at most 63 bytes
    // guarantees one.
    chop.name.fill (0);
    const auto maxBytes = static_cast<size_t> (SavedChop::nameCapacity - 1);
    size_t used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        // Checks the full size of the character before writing, so none is split. With 62 bytes
        // used, a two-byte character ends the copy, even if a shorter one follows.
        if (used + bytes > maxBytes)
            break;
        juce::CharPointer_UTF8 destination (chop.name.data() + used);
        destination.write (*p);
        used += bytes;
    }
}

juce::String makeUniqueSavedChopName (const Model::SavedChops& pool)
{
    const auto c = poolSize (pool);
    // With c chops, at most c of the c + 1 candidates can be taken, so the loop always finds a
    // free name. "Chop 1" and "Chop 3" in the pool give "Chop 2".
    for (int n = 1; n <= c + 1; ++n)
    {
        const auto candidate = "Chop " + juce::String (n);
        const auto utf8 = candidate.toRawUTF8();
        bool taken = false;
        for (int k = 0; k < c && ! taken; ++k)
            taken = nameEquals (pool.chops[static_cast<size_t> (k)], utf8);
        if (! taken)
            return candidate;
    }
    return "Chop " + juce::String (c + 1);
}

juce::String oneBasedNumberText (int index)
{
    // Widening before the addition keeps the largest int from overflowing. A negative index gives
    // empty text.
    return index < 0 ? juce::String() : juce::String (static_cast<juce::int64> (index) + 1);
}
