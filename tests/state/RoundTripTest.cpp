/*
 * Fills records with seeded random values, writes them to value trees, reads them back and expects
 * an equal record. The template checks one writer and reader pair at a time, on the tree itself
 * and again after a trip through XML text; the first three tests just list the pairs for it. The
 * last test sends a whole session through the host blob instead. Rounds share no records or
 * generators, so a failure can be repeated from the seed or round number it prints.
 */
#include "plugin/state/tree/StateXml.h"
#include "state/RandomSession.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int numRounds = 40;

// Random record → tree → record, directly and through XML text, for many seeds.
template <typename Record, typename Writer, typename Reader>
void expectRoundTrips (Writer write, Reader read)
{
    // An ASSERT failure inside returns from this helper only: the remaining rounds for this record
    // type are skipped, but the calling test goes on with its next pair.
    for (int round = 0; round < numRounds; ++round)
    {
        // Seeds are fixed and distinct: round 0 gives 17, round 1 gives 7936, round 2 gives 15855.
        // The cast to 64 bits comes before the multiplication.
        const auto seed = static_cast<juce::int64> (round) * 7919 + 17;
        juce::Random random (seed);
        auto original = std::make_unique<Record>();
        korvo::test::fillRandom (random, *original);
        const auto tree = write (*original);

        // The direct tree comes first, so a fault in the writer or reader shows before one that
        // needs the XML text to appear.
        for (const auto& candidate : { tree, korvo::test::throughXmlText (tree) })
        {
            // A fresh record for each candidate keeps a property the reader missed at its default,
            // where the comparison can see it, instead of holding the value from the pass before.
            auto back = std::make_unique<Record>();
            ASSERT_TRUE (read (candidate, *back)) << "seed " << seed;
            EXPECT_TRUE (*back == *original) << "seed " << seed << "\n"
                                             << candidate.toXmlString() << "\nread back as\n"
                                             << write (*back).toXmlString();
        }
    }
}
} // namespace

TEST (RecordRoundTrips, perTrackScalarRecords)
{
    // The record type has to be spelled out, since the arguments let the compiler deduce only the
    // writer and reader types.
    expectRoundTrips<Model::Speed> (writeSpeedTree, readSpeedTree);
    expectRoundTrips<Model::Pitch> (writePitchTree, readPitchTree);
    expectRoundTrips<Model::Tempo> (writeTempoTree, readTempoTree);
    expectRoundTrips<Model::Reverb> (writeReverbTree, readReverbTree);
    expectRoundTrips<Model::Key> (writeKeyTree, readKeyTree);
    expectRoundTrips<Model::OriginalTempo> (writeOriginalTempoTree, readOriginalTempoTree);
    expectRoundTrips<Model::LastImport> (writeLastImportTree, readLastImportTree);
    expectRoundTrips<Model::TrackDisplayName> (writeTrackDisplayNameTree, readTrackDisplayNameTree);
    expectRoundTrips<Model::Reverse> (writeReverseTree, readReverseTree);
    expectRoundTrips<Model::ChopCount> (writeChopCountTree, readChopCountTree);
    expectRoundTrips<Model::ChopMode> (writeChopModeTree, readChopModeTree);
    expectRoundTrips<Model::TrackPolyphony> (writeTrackPolyphonyTree, readTrackPolyphonyTree);
    expectRoundTrips<Model::TrackTriggerMode> (writeTrackTriggerModeTree, readTrackTriggerModeTree);
    expectRoundTrips<Model::TrackVelocityToVolume> (writeTrackVelocityToVolumeTree, readTrackVelocityToVolumeTree);
    expectRoundTrips<Model::TrackAutoRoundTempo> (writeTrackAutoRoundTempoTree, readTrackAutoRoundTempoTree);
    expectRoundTrips<Model::StemMode> (writeStemModeTree, readStemModeTree);
}

TEST (RecordRoundTrips, globalScalarRecords)
{
    expectRoundTrips<Model::Preset> (writePresetTree, readPresetTree);
    expectRoundTrips<Model::PlaybackMode> (writePlaybackModeTree, readPlaybackModeTree);
    expectRoundTrips<Model::ProcessingEffects> (writeProcessingEffectsTree, readProcessingEffectsTree);
    expectRoundTrips<Model::ActivePage> (writeActivePageTree, readActivePageTree);
    expectRoundTrips<Model::PerformancePolyphony> (writePerformancePolyphonyTree, readPerformancePolyphonyTree);
    expectRoundTrips<Model::PerformanceForceMidiHold> (writePerformanceForceMidiHoldTree, readPerformanceForceMidiHoldTree);
    expectRoundTrips<Model::PerformancePlayWithDaw> (writePerformancePlayWithDawTree, readPerformancePlayWithDawTree);
    expectRoundTrips<Model::PerformanceBypassSpacebar> (writePerformanceBypassSpacebarTree, readPerformanceBypassSpacebarTree);
    expectRoundTrips<Model::StopKey> (writeStopKeyTree, readStopKeyTree);
    expectRoundTrips<Model::ReelTitle> (writeReelTitleTree, readReelTitleTree);
    expectRoundTrips<Model::Session> (writeSessionTree, readSessionTree);
    expectRoundTrips<Model::SamplerEngineConfig> (writeSamplerEngineConfigTree, readSamplerEngineConfigTree);
    expectRoundTrips<Model::ClickTrack> (writeClickTrackTree, readClickTrackTree);
    expectRoundTrips<MidiMapping> (writeMidiMappingTree, readMidiMappingTree);
}

TEST (RecordRoundTrips, largeRecords)
{
    expectRoundTrips<Model::ChopPoints> (writeChopPointsTree, readChopPointsTree);
    expectRoundTrips<Model::SavedChops> (writeSavedChopsTree, readSavedChopsTree);
    expectRoundTrips<Model::ChopFrames> (writeChopFramesTree, readChopFramesTree);
    expectRoundTrips<Model::DrumMachine> (writeDrumMachineTree, readDrumMachineTree);
    expectRoundTrips<StemCacheTable> (writeStemCacheTree, readStemCacheTree);
    expectRoundTrips<Model::EffectsRack> (writeEffectsRackTree, readEffectsRackTree);
}

TEST (RecordRoundTrips, aWholeRandomSessionThroughTheHostBlob)
{
    for (int round = 0; round < 4; ++round)
    {
        // Seeds run from 101 to 104, so the round number in the failure message is enough to
        // rebuild the session.
        juce::Random random (round + 101);
        auto saved = std::make_unique<korvo::test::SessionRecords>();
        korvo::test::fillRandom (random, *saved);

        juce::MemoryBlock blob;
        // The XML element is a temporary that lives until the end of this statement, so the blob
        // must be complete by then.
        StateXml::writeBlob (*korvo::test::writeStateTree (*saved).createXml(), blob);
        juce::String error;
        const auto xml = StateXml::readBlob (blob.getData(), blob.getSize(), error);
        // This has to stop the test, because a null result would be dereferenced below; the
        // reader's own error text becomes the message.
        ASSERT_NE (xml, nullptr) << error;

        auto restored = std::make_unique<korvo::test::SessionRecords>();
        korvo::test::readStateTree (juce::ValueTree::fromXml (*xml), *restored);
        // An empty string means that no difference was found; otherwise the text shows up in the
        // failure output.
        EXPECT_EQ (korvo::test::firstDifference (*restored, *saved), juce::String()) << "round " << round;
    }
}
