/*
 * Checks the state held for one track: its defaults, its reset and its index helpers. Small
 * records are read directly from their fields, while the four large ones are published with
 * replaceWithRevision and read with acquire or liveValue. One helper states the small defaults for
 * both a new track and a reset one, so the two cannot drift apart unnoticed.
 */
#include "plugin/core/TrackState.h"
#include "state/RandomModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// EXPECT checks let one run report each field that is off. Several defaults are not zero, such as
// tempo 120, reverb type 1, chop count 12 and trigger mode 2, so clearing the memory would not
// amount to a reset.
void expectDefaultHeader (const TrackState& t)
{
    EXPECT_EQ (t.speed.speedSemitone.load(), 0.0f);
    EXPECT_EQ (t.pitch.pitchSemitone.load(), 0.0f);
    EXPECT_EQ (t.tempo.bpmPlusMinus.load(), 0.0f);
    EXPECT_EQ (t.originalTempo.originalTempo.load(), 120.0f);
    EXPECT_EQ (t.key.originalKey.load(), 0);
    EXPECT_FALSE (t.key.isMinor.load());
    EXPECT_FALSE (t.reverb.UseReverb.load());
    EXPECT_EQ (t.reverb.ReverbType.load(), 1);
    EXPECT_FALSE (t.reverse.isReversed.load());
    EXPECT_EQ (t.stemMode.stemMode.load(), 0);
    EXPECT_TRUE (t.lastImport.lastImportPath.get().isEmpty());
    EXPECT_TRUE (t.displayName.displayName.get().isEmpty());
    EXPECT_EQ (t.chopCount.chopCount.load(), 12);
    EXPECT_EQ (t.chopMode.chopMode.load(), 0);
    EXPECT_FALSE (t.polyphony.isPolyphonic.load());
    EXPECT_EQ (t.triggerMode.mode.load(), 2);
    EXPECT_TRUE (t.velocityToVolume.enabled.load());
    EXPECT_TRUE (t.autoRoundTempo.enabled.load());
}
} // namespace

TEST (TrackState, startsAtTheDefaultsWithItsRingsPublished)
{
    const auto track = std::make_unique<TrackState>();
    expectDefaultHeader (*track);
    // Nothing has been published by the test at this point, so acquire must already deliver a
    // default value straight after construction.
    EXPECT_TRUE (track->effectsRack.acquire() == Model::EffectsRack());
    EXPECT_TRUE (track->chopPoints.acquire() == Model::ChopPoints());
    EXPECT_EQ (track->savedChops.acquire().count, 0);
    EXPECT_EQ (track->chopFrames.acquire().count, 0);
}

TEST (TrackState, resetPutsEveryRecordBackAndRaisesEachLargeRevisionByOne)
{
    auto track = std::make_unique<TrackState>();
    // The fixed seed makes the random contents the same on each run.
    juce::Random random (5);
    korvo::test::fillRandom (random, track->speed);
    korvo::test::fillRandom (random, track->originalTempo);
    // These values are picked by hand to differ from the defaults, for instance chop count 40
    // against 12, so a record left out of the reset shows up.
    track->key.originalKey = 5;
    track->key.isMinor = true;
    track->reverb.UseReverb = true;
    track->reverb.ReverbType = 2;
    track->reverse.isReversed = true;
    track->stemMode.stemMode = 23;
    track->lastImport.lastImportPath = "/music/loop.wav";
    track->displayName.displayName = "Loop";
    track->chopCount.chopCount = 40;
    track->chopMode.chopMode = 1;
    track->polyphony.isPolyphonic = true;
    track->triggerMode.mode = 0;
    track->velocityToVolume.enabled = false;
    track->autoRoundTempo.enabled = false;

    // Each large record is filled apart from the track and then handed over whole, so the reset
    // has published contents to replace.
    auto points = std::make_unique<Model::ChopPoints>();
    korvo::test::fillRandom (random, *points);
    track->chopPoints.replaceWithRevision (*points);
    auto saved = std::make_unique<Model::SavedChops>();
    korvo::test::fillRandom (random, *saved);
    track->savedChops.replaceWithRevision (*saved);
    auto frames = std::make_unique<Model::ChopFrames>();
    korvo::test::fillRandom (random, *frames);
    track->chopFrames.replaceWithRevision (*frames);
    Model::EffectsRack rack;
    korvo::test::fillRandom (random, rack);
    track->effectsRack.replaceWithRevision (rack);

    // Taken after the replacements and right before the reset, so the difference measured below
    // comes from the reset alone.
    const auto before = std::array<int, 4> { track->chopPoints.liveValue().revision, track->savedChops.liveValue().revision,
                                             track->chopFrames.liveValue().revision, track->effectsRack.liveValue().revision };
    track->resetToDefaults();
    expectDefaultHeader (*track);

    EXPECT_TRUE (track->chopPoints.acquire() == Model::ChopPoints());
    EXPECT_TRUE (track->savedChops.acquire() == Model::SavedChops());
    EXPECT_TRUE (track->chopFrames.acquire() == Model::ChopFrames());
    // The rack is compared with its raised revision filled in, so its contents and its revision
    // are checked together. The three chop records are compared with plain defaults, and their
    // revisions are checked on their own below.
    auto defaultRack = Model::EffectsRack();
    defaultRack.revision = before[3] + 1;
    EXPECT_TRUE (track->effectsRack.acquire() == defaultRack);
    // The revision goes up by one from its previous value and does not return to its default,
    // although the contents do.
    EXPECT_EQ (track->chopPoints.liveValue().revision, before[0] + 1);
    EXPECT_EQ (track->savedChops.liveValue().revision, before[1] + 1);
    EXPECT_EQ (track->chopFrames.liveValue().revision, before[2] + 1);
}

TEST (TrackState, namesAndIndices)
{
    // Names count from 1 while indices count from 0, so index 8 is "TrackState_9".
    EXPECT_EQ (TrackState::childName (0), "TrackState_1");
    EXPECT_EQ (TrackState::childName (8), "TrackState_9");
    // Indices outside 0 to 8 move to the nearest end: -5 gives 0 and 12 gives 8.
    EXPECT_EQ (TrackState::clampTrackIndex (-5), 0);
    EXPECT_EQ (TrackState::clampTrackIndex (12), 8);
    EXPECT_EQ (TrackState::clampTrackIndex (4), 4);
}
