/*
 * Checks reading, repair and writing of the pool of saved chops, with their names and automation
 * lanes. Chop trees are built with a valid span plus the fields a test cares about, then read as a
 * whole pool, because ids and default names depend on the other chops in it. Lane trees hang below
 * a chop and are cleaned up in the same read. The remaining tests call the name, number and
 * envelope helpers directly.
 */
#include "plugin/state/chops/SavedChops.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

using korvo::test::makeTree;

namespace
{
juce::ValueTree chopTree (std::initializer_list<std::pair<const char*, juce::var>> extra = {})
{
    auto chop = makeTree ("SavedChop", { { "startPercent", 10.0 }, { "endPercent", 20.0 } }, false);
    // Extras are set last, so they can also replace the default start and end.
    for (const auto& [name, value] : extra)
        chop.setProperty (juce::Identifier (name), value, nullptr);
    return chop;
}

Model::SavedChops readPool (std::initializer_list<juce::ValueTree> chops)
{
    auto tree = makeTree ("SavedChopsTree", {});
    for (const auto& chop : chops)
        tree.appendChild (chop, nullptr);
    Model::SavedChops pool;
    EXPECT_TRUE (readSavedChopsTree (tree, pool));
    return pool;
}

juce::ValueTree laneTree (const char* type, std::initializer_list<AutomationPoint> points)
{
    juce::ValueTree lane { juce::Identifier (type) };
    for (const auto& p : points)
        lane.appendChild (makeTree ("AutomationPoint", { { "positionNormalized", p.position }, { "value", p.value }, { "tension", p.tension } }, false), nullptr);
    return lane;
}
} // namespace

TEST (SavedChopsTree, chopsWithoutASpanAreDroppedAndAbsentFieldsTakeTheirDefaults)
{
    auto noEnd = chopTree();
    noEnd.removeProperty ("endPercent", nullptr);
    const auto pool = readPool ({ noEnd, chopTree ({ { "volumeDbOffset", 30.0 } }), chopTree() });
    // The chop without an end takes no slot, so the one with the 30 dB offset moves up to slot 0,
    // where the offset is clamped to 12.
    ASSERT_EQ (pool.count, 2);
    EXPECT_EQ (pool.chops[0].volumeDbOffset, 12.0f);
    EXPECT_EQ (pool.chops[1].volumeDbOffset, 0.0f);
    EXPECT_EQ (pool.chops[1].playbackMode, 1);
    EXPECT_EQ (pool.chops[1].chopFadeInSeconds, -1.0f);
    EXPECT_EQ (pool.chops[1].envelopeSustainLevel, 1.0f);
    EXPECT_TRUE (pool.chops[1].snapAutomationPoints);
    // An absent playback mode reads as 1, but a slot past the count was never read and still holds
    // the record's own 0.
    EXPECT_EQ (pool.chops[5].playbackMode, 0);
}

TEST (SavedChopsTree, clampsWhatItReads)
{
    const auto pool = readPool ({ chopTree ({ { "chopFadeInSeconds", -1.0 }, { "chopFadeOutSeconds", 0.8 }, { "playbackMode", 7 }, { "envelopeAttackSeconds", 9.0 }, { "envelopeSustainLevel", -2.0 } }),
                                  chopTree ({ { "chopFadeInSeconds", -0.25 }, { "playbackMode", -3 } }) });
    // A fade of -1 is also what an absent fade reads as, and it passes unchanged. Negative fades
    // are not raised to 0, as -0.25 below shows, while 0.8 is cut to 0.5.
    EXPECT_EQ (pool.chops[0].chopFadeInSeconds, -1.0f);
    EXPECT_EQ (pool.chops[0].chopFadeOutSeconds, 0.5f);
    EXPECT_EQ (pool.chops[0].playbackMode, 2);
    EXPECT_EQ (pool.chops[0].envelopeAttackSeconds, 5.0f);
    EXPECT_EQ (pool.chops[0].envelopeSustainLevel, 0.0f);
    EXPECT_EQ (pool.chops[1].chopFadeInSeconds, -0.25f);
    EXPECT_EQ (pool.chops[1].playbackMode, 0);
}

TEST (SavedChopsTree, repairsRepeatedOrOutOfRangeIds)
{
    const auto pool = readPool ({ chopTree ({ { "id", 3 } }), chopTree ({ { "id", 3 } }), chopTree ({ { "id", 25 } }) });
    // The first chop to claim 3 keeps it. The second claimant gets the lowest free id, 0, and the
    // chop with 25 gets the next one, 1.
    EXPECT_EQ (pool.chops[0].id, 3);
    EXPECT_EQ (pool.chops[1].id, 0);
    EXPECT_EQ (pool.chops[2].id, 1);
}

TEST (SavedChopsTree, namesEmptyChopsUniquely)
{
    const auto plain = readPool ({ chopTree(), chopTree(), chopTree() });
    EXPECT_EQ (savedChopName (plain.chops[0]), "Chop 1");
    EXPECT_EQ (savedChopName (plain.chops[2]), "Chop 3");

    // The stored "Chop 1" comes after the first unnamed chop, yet that one must already avoid it.
    // Names in the whole pool therefore have to be known before any default is handed out; the
    // unnamed chops then get 2, 3 and 4.
    const auto withTaken = readPool ({ chopTree(), chopTree ({ { "name", "Chop 1" } }), chopTree(), chopTree() });
    EXPECT_EQ (savedChopName (withTaken.chops[0]), "Chop 2");
    EXPECT_EQ (savedChopName (withTaken.chops[2]), "Chop 3");
    EXPECT_EQ (savedChopName (withTaken.chops[3]), "Chop 4");
}

TEST (SavedChopNames, areCutAfterTheLastWholeCharacterWithin63Bytes)
{
    SavedChop chop;
    setSavedChopName (chop, juce::String::repeatedString ("a", 70));
    EXPECT_EQ (savedChopName (chop), juce::String::repeatedString ("a", 63));

    const auto euro = juce::String::fromUTF8 (u8"\u20ac"); // three bytes
    // 62 + 3 bytes is 65, two over the limit, so the whole euro sign goes and 62 bytes remain.
    // With 60 letters the total is exactly 63 and it stays.
    setSavedChopName (chop, juce::String::repeatedString ("a", 62) + euro);
    EXPECT_EQ (savedChopName (chop), juce::String::repeatedString ("a", 62));
    setSavedChopName (chop, juce::String::repeatedString ("a", 60) + euro);
    EXPECT_EQ (savedChopName (chop), juce::String::repeatedString ("a", 60) + euro);
}

TEST (AutomationLanes, areSanitisedOnReading)
{
    auto chop = chopTree();
    // A lane with a single point is not kept; it reads as flat at zero.
    chop.appendChild (laneTree ("SpeedLane", { { 40.0f, 3.0f, 0.0f } }), nullptr);
    // The points are out of order. Once sorted, the one at 20 comes first and is moved to 0, with
    // its value cut from 30 to 12 and its tension from 2 to 1; the one at 50 comes last and is
    // moved to 100.
    chop.appendChild (laneTree ("PitchLane", { { 50.0f, 3.0f, 0.0f }, { 20.0f, 30.0f, 2.0f } }), nullptr);
    juce::ValueTree many { "TempoLane" };
    for (int i = 0; i < 20; ++i)
        many.appendChild (makeTree ("AutomationPoint", { { "positionNormalized", i * 5.0 }, { "value", static_cast<double> (i) } }, false), nullptr);
    chop.appendChild (many, nullptr);

    const auto pool = readPool ({ chop });
    const auto& c = pool.chops[0];
    EXPECT_TRUE (c.speedLane.isFlatAtZero());
    ASSERT_EQ (c.pitchLane.count, 2);
    EXPECT_EQ (c.pitchLane.points[0].position, 0.0f);
    EXPECT_EQ (c.pitchLane.points[0].value, 12.0f);
    EXPECT_EQ (c.pitchLane.points[0].tension, 1.0f);
    EXPECT_EQ (c.pitchLane.points[1].position, 100.0f);
    EXPECT_EQ (c.pitchLane.points[1].value, 3.0f);
    // The cut to 16 points comes before the ends are fixed: point 15 was stored at 75 and becomes
    // the new last point at 100.
    ASSERT_EQ (c.tempoLane.count, 16);
    EXPECT_EQ (c.tempoLane.points[15].value, 15.0f);
    EXPECT_EQ (c.tempoLane.points[15].position, 100.0f);
}

TEST (AutomationLanes, onlyNonFlatLanesAreWritten)
{
    Model::SavedChops pool;
    pool.count = 1;
    // A lane that is flat at another value than zero still has to be written, here as two points;
    // the untouched speed lane is left out.
    AutomationLane::makeFlat (pool.chops[0].volumeLane, 5.0f);
    const auto chop = writeSavedChopsTree (pool).getChild (0);
    EXPECT_FALSE (chop.getChildWithName ("SpeedLane").isValid());
    EXPECT_EQ (chop.getChildWithName ("VolumeLane").getNumChildren(), 2);

    AutomationLane a;
    // A count of 17 is above the 16 points that reading keeps, and comparison must still cope with
    // it and see a change in point 0.
    a.count = 17;
    auto b = a;
    b.points[0].value = 1.0f;
    EXPECT_TRUE (a == a);
    EXPECT_FALSE (a == b);
}

TEST (SavedChopsTree, writesAtMostTwentyAndNoneForANegativeCount)
{
    Model::SavedChops pool;
    // The count is a plain field that can hold any number, so the writer limits it to 0 to 20
    // itself. The reader applies the same upper limit to the 30 children below.
    pool.count = 25;
    EXPECT_EQ (writeSavedChopsTree (pool).getNumChildren(), 20);
    pool.count = -1;
    EXPECT_EQ (writeSavedChopsTree (pool).getNumChildren(), 0);

    auto tree = makeTree ("SavedChopsTree", {});
    for (int i = 0; i < 30; ++i)
        tree.appendChild (chopTree(), nullptr);
    Model::SavedChops back;
    readSavedChopsTree (tree, back);
    EXPECT_EQ (back.count, 20);
}

TEST (SavedChopHelpers, numbersAndNeutralEnvelopes)
{
    EXPECT_EQ (oneBasedNumberText (-1), "");
    EXPECT_EQ (oneBasedNumberText (8), "9");
    SavedChop chop;
    EXPECT_TRUE (isNeutralChopEnvelope (chop));
    // A sustain level below the default of 1 is enough to make the envelope count as changed.
    chop.envelopeSustainLevel = 0.9f;
    EXPECT_FALSE (isNeutralChopEnvelope (chop));
}
