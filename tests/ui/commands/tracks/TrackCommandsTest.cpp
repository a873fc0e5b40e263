/*
 * Runs duplicate, delete, stem cache and playback rate commands against a model filled by the
 * fixture. The engine's audio work is replaced by two hooks that count requests and run the
 * settings step at once, so a test can check the model as soon as a command returns. Duplicate and
 * delete also check the undo history, because a step left over from before would write old
 * settings onto the changed track. The last test covers two free helpers that need no editor.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"

namespace korvo::test
{
class TrackCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs before editor() is used to install the hooks.
        EditorCommandsFixture::SetUp();
        // Stands in for the engine's audio copy and removal: refused without source audio, as the
        // engine refuses, and otherwise the settings step runs at once.
        editor().tracks().setTrackAudioRequests (
            { [this] (int from, int, std::function<void()> completion)
              {
                  // Counted before the refusal, so a count of 0 proves that the command stopped
                  // before asking for audio.
                  ++audioRequests;
                  if (! model().trackHasAudio (from))
                      return false;
                  // Runs inside the request, so the settings are already copied when
                  // duplicateTrack returns.
                  completion();
                  return true;
              },
              [this] (int, std::function<void()> completion)
              {
                  ++audioRequests;
                  completion();
                  return true;
              } });
    }

    TrackCommands& tracks() { return editor().tracks(); }

    // Fills a track with records that differ from what a deleted track shows, such as 20 chops
    // against 12, so both a full copy and a full reset can be seen.
    void giveTrackRecords (int track)
    {
        giveAnalysis (track);
        model().setSavedChops (track, pool ({ { 10.0, 20.0 }, { 30.0, 40.0 } }));
        Model::ChopFrames frames;
        frames.frames[0] = { 50.0, 10.0, 3, 120.0f };
        frames.count = 1;
        model().setChopFrames (track, frames);
        model().setTrackDisplayName (track, "Drums");
        model().trackChopCount (track).store (20);
        model().trackIsReversed (track).store (true);
        model().trackStemMode (track).store (2);
    }

    int audioRequests = 0;
};

TEST_F (TrackCommandsTest, DuplicatingCopiesTheWholeTrackAndDropsStepsThatWouldOverwriteIt)
{
    // A track onto itself and a target past the last track are dropped silently: no audio request
    // and no message.
    tracks().duplicateTrack (0, 0);
    tracks().duplicateTrack (2, 9);
    EXPECT_EQ (audioRequests, 0);
    EXPECT_TRUE (infoTexts.empty());

    // Track 1 has no audio yet, so the hook returns false and the command reports that it cannot
    // run.
    tracks().duplicateTrack (1, 2);
    EXPECT_EQ (lastInfoText(), "Cannot duplicate right now: wait for the current import or processing to finish");

    giveAudio (0);
    giveTrackRecords (0);
    model().setSavedChops (2, pool ({ { 1.0, 2.0 } }));
    // Leaves an undo step for the target track. Undone after the duplicate, it would put the older
    // chops over the copy.
    editor().savedChops().renameSavedChop (2, 0, "older step of track C");
    ASSERT_EQ (undoSteps(), 1);

    tracks().duplicateTrack (0, 2);
    EXPECT_EQ (lastInfoText(), "Duplicated Audio Track A to Audio Track C");
    EXPECT_EQ (model().copySavedChops (2), model().copySavedChops (0));
    EXPECT_EQ (model().copyChopPoints (2), model().copyChopPoints (0));
    EXPECT_EQ (model().copyChopFrames (2), model().copyChopFrames (0));
    EXPECT_EQ (model().trackDisplayName (2).get(), "Drums");
    EXPECT_EQ (model().trackChopCount (2).load(), 20);
    EXPECT_TRUE (model().trackIsReversed (2).load()) << "the copied audio keeps its direction";
    EXPECT_EQ (model().trackStemMode (2).load(), 2);

    // With the step dropped there is nothing to undo, and the copy stays equal to its source.
    EXPECT_FALSE (editor().undo());
    EXPECT_EQ (model().copySavedChops (2), model().copySavedChops (0));
}

TEST_F (TrackCommandsTest, DeletingResetsTheTrackWithoutAnyStepLeftToBringItBack)
{
    giveAudio (1);
    giveTrackRecords (1);
    // Page 2 shows track 1, so the chop count step below belongs to the track that gets deleted.
    model().activePage.activePage.store (2);
    editor().chops().setChopCount (30);
    ASSERT_EQ (undoSteps(), 1);

    tracks().deleteTrack (9);
    EXPECT_EQ (audioRequests, 0);
    tracks().deleteTrack (1);
    EXPECT_EQ (lastInfoText(), "Deleted Audio Track B");
    // The reset value, neither the 20 from the records nor the 30 set through the command.
    EXPECT_EQ (model().trackChopCount (1).load(), 12);
    EXPECT_EQ (model().copySavedChops (1).count, 0);
    EXPECT_EQ (model().copyChopFrames (1).count, 0);
    EXPECT_TRUE (model().trackDisplayName (1).get().isEmpty());
    EXPECT_EQ (model().trackTriggerMode (1).load(), 2);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_FALSE (editor().undo());
    EXPECT_EQ (model().trackChopCount (1).load(), 12);
}

TEST_F (TrackCommandsTest, ClearingTheStemCacheSparesTheCurrentSessionAndWhatLiesOutside)
{
    const auto userData = FileLocations::getUserDataFolder();
    for (auto number : { 33333, 55555, 88888 })
        TemporaryRoots::makeFile (userData.getChildFile ("Session " + juce::String (number) + "/Stems/Track 1/Drums.flac"), juce::String::repeatedString ("x", 1000));
    const auto outside = TemporaryRoots::makeFile (userData.getParentDirectory().getChildFile ("elsewhere/keep.flac"));
    userData.getChildFile ("Session 44444").createDirectory();
    // The stems folder of session 44444 is a link to a folder outside the user data; clearing
    // through it would delete keep.flac.
    outside.getParentDirectory().createSymbolicLink (userData.getChildFile ("Session 44444/Stems"), true);
    model().setSessionNumber (55555);

    const auto others = listOtherSessionStemFolders (userData, "Session ", model().getCurrentSessionFolder());
    // Four sessions have a Stems entry, but 55555 is the current one and 44444 is only a link,
    // which leaves 33333 and 88888.
    EXPECT_EQ (others.size(), 2);

    tracks().clearStemCache();
    EXPECT_FALSE (userData.getChildFile ("Session 33333/Stems").exists());
    EXPECT_FALSE (userData.getChildFile ("Session 88888/Stems").exists());
    EXPECT_TRUE (userData.getChildFile ("Session 55555/Stems/Track 1/Drums.flac").existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    // Two removed files of 1000 bytes.
    EXPECT_EQ (lastInfoText(), "Cleared " + juce::File::descriptionOfSizeInBytes (2000) + " of stem cache");
}

TEST_F (TrackCommandsTest, LengthAndPlaybackRateOfATrack)
{
    EXPECT_EQ (tracks().getTrackLengthSeconds (0), 0.0f);
    // 96000 samples at 48000 Hz last 2 seconds; without audio the length is 0.
    giveAudio (0, 96000);
    model().runtimeStatus.sampleRate.store (48000.0f);
    EXPECT_FLOAT_EQ (tracks().getTrackLengthSeconds (0), 2.0f);

    model().trackOriginalTempo (1).store (100.0f);
    model().trackSpeed (1).store (12.0f);
    model().trackTempoOffset (1).store (-50.0f);
    // 12 semitones double 100 BPM to 200, the offset takes off 50, and 150 / 100 gives 1.5.
    EXPECT_FLOAT_EQ (tracks().getPlaybackRate (1), 1.5f);
    model().trackTempoOffset (1).store (-300.0f);
    // 200 - 300 would make the rate negative, so it stops at a small positive floor.
    EXPECT_FLOAT_EQ (tracks().getPlaybackRate (1), 0.0001f);
}

TEST (EditorHelpersTest, DurationsAndTileRows)
{
    for (auto [seconds, text] : { std::pair { 2.5, "2s 500ms" }, { 75.25, "1m 15s 250ms" }, { -1.0, "0s 0ms" },
                                  { std::numeric_limits<double>::quiet_NaN(), "0s 0ms" } })
        EXPECT_EQ (formatDurationText (seconds), text) << seconds;

    // Nine tiles of 80 with eight gaps of 12 need 816, more than 600. The gap shrinks to its
    // minimum of 4 and the tiles share the rest: (600 - 32) / 9 = 63.11.
    const auto squeezed = fitTileRow (600.0f, 9, 80.0f, 12.0f, 40.0f, 4.0f);
    EXPECT_FLOAT_EQ (squeezed.gap, 4.0f);
    EXPECT_NEAR (squeezed.tile, 63.11f, 0.01f);
    // 816 fits into 2000, so tile and gap keep their full size and do not grow.
    const auto roomy = fitTileRow (2000.0f, 9, 80.0f, 12.0f, 40.0f, 4.0f);
    EXPECT_FLOAT_EQ (roomy.tile, 80.0f);
    EXPECT_FLOAT_EQ (roomy.gap, 12.0f);
}
} // namespace korvo::test
