/*
 * Damages trees written from records and checks that reading them never leaves a record with
 * values outside its rules. Large records are filled at random, written, corrupted and read into a
 * fresh record; small ones start from defaults and have one property spoilt. What counts as a
 * problem is decided by the shared invariant checks, which return an empty string for a sound
 * record.
 */
#include "state/RandomModel.h"
#include "state/RecordInvariants.h"
#include "state/StateTestHelpers.h"
#include "state/TreeCorruptor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int numRounds = 60;

// Random sound record → tree → damage → read into a fresh record, which must stay sound (or,
// when the reader refuses the tree, untouched).
template <typename Record, typename Writer, typename Reader>
void expectDamageAbsorbed (Writer write, Reader read)
{
    for (int round = 0; round < numRounds; ++round)
    {
        // The one generator drives both the filling and the damage, so the seed printed on failure
        // is enough to repeat that round.
        const auto seed = static_cast<juce::int64> (round) * 104729 + 3;
        juce::Random random (seed);
        auto original = std::make_unique<Record>();
        korvo::test::fillRandom (random, *original);
        auto tree = write (*original);
        korvo::test::corrupt (tree, random);

        // The tree in memory keeps its typed values, while the trip through XML turns them into
        // text, so the reader meets both forms.
        for (const auto& candidate : { tree, korvo::test::throughXmlText (tree) })
        {
            auto back = std::make_unique<Record>();
            read (candidate, *back);
            // A record still equal to a default one was refused or holds nothing new, so there is
            // nothing to check.
            if (! (*back == Record()))
            {
                EXPECT_EQ (korvo::test::problemsOf (*back), juce::String()) << "seed " << seed << "\n" << candidate.toXmlString();
            }
        }
    }
}
} // namespace

TEST (DamagedTrees, leaveLargeRecordsSound)
{
    expectDamageAbsorbed<Model::SavedChops> (writeSavedChopsTree, readSavedChopsTree);
    expectDamageAbsorbed<Model::ChopFrames> (writeChopFramesTree, readChopFramesTree);
    expectDamageAbsorbed<Model::ChopPoints> (writeChopPointsTree, readChopPointsTree);
    expectDamageAbsorbed<Model::DrumMachine> (writeDrumMachineTree, readDrumMachineTree);
    expectDamageAbsorbed<StemCacheTable> (writeStemCacheTree, readStemCacheTree);
    expectDamageAbsorbed<Model::EffectsRack> (writeEffectsRackTree, readEffectsRackTree);
    expectDamageAbsorbed<Model::SamplerEngineConfig> (writeSamplerEngineConfigTree, readSamplerEngineConfigTree);
}

TEST (DamagedTrees, leaveScalarRecordsInRange)
{
    for (int round = 0; round < numRounds; ++round)
    {
        juce::Random random (round);
        Model::Tempo tempo;
        Model::OriginalTempo originalTempo;
        Model::TrackTriggerMode mode;
        Model::StopKey key;
        Model::StemMode stemMode;
        Model::Speed speed;
        Model::ClickTrack click;

        // Replaces the last property of a freshly written tree, so the tree must have at least
        // one. The other properties stay valid, and successive calls draw further values from the
        // same generator.
        const auto damaged = [&random] (juce::ValueTree tree)
        {
            tree.setProperty (tree.getPropertyName (tree.getNumProperties() - 1), korvo::test::badValue (random), nullptr);
            return tree;
        };
        readTempoTree (damaged (writeTempoTree (tempo)), tempo);
        readOriginalTempoTree (damaged (writeOriginalTempoTree (originalTempo)), originalTempo);
        readTrackTriggerModeTree (damaged (writeTrackTriggerModeTree (mode)), mode);
        readStopKeyTree (damaged (writeStopKeyTree (key)), key);
        readStemModeTree (damaged (writeStemModeTree (stemMode)), stemMode);
        readSpeedTree (damaged (writeSpeedTree (speed)), speed);
        readClickTrackTree (damaged (writeClickTrackTree (click)), click);
        EXPECT_EQ (korvo::test::problemsOfScalars (tempo, originalTempo, mode, key, stemMode, speed, click), juce::String()) << round;
    }
}

TEST (DamagedTrees, duplicatedChildrenTakeTheFirstList)
{
    Model::ChopPoints points;
    points.transientRanking[0].positionPercent = 42.0;
    auto tree = writeChopPointsTree (points);
    // The deep copy has no parent and shares nothing, so it can be appended, and setting 7.0 in it
    // leaves the first list's 42.0 alone.
    auto second = tree.getChildWithName ("TransientRanking").createCopy();
    second.getChild (0).setProperty ("positionPercent", 7.0, nullptr);
    tree.appendChild (second, nullptr);

    Model::ChopPoints back;
    readChopPointsTree (tree, back);
    EXPECT_EQ (back.transientRanking[0].positionPercent, 42.0);
}
