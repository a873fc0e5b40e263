/*
 * Exercises the sound settings of one saved chop: offsets, playback mode, envelope, automation
 * lanes, exploring by note and the tooltip. Each setter is given values outside its range, and the
 * stored chop is read back to see the limit. The setters compare the clamped result with what is
 * stored, so a value that changes nothing adds no undo step. Exploring works differently: it puts
 * its value into a runtime override that is armed for one chop.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"

namespace korvo::test
{
class SavedChopSoundCommandsTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        auto record = pool ({ { 10.0, 20.0 } });
        setSavedChopName (record.chops[0], "Kick");
        model().setSavedChops (0, record);
    }

    SavedChopSoundCommands& sound() { return editor().savedChopSound(); }
    SavedChop chop() { return model().copySavedChops (0).chops[0]; }

    // Changes the stored chop without going through a command, so no undo step is recorded and no
    // limit is applied. Tests use it to plant values that the commands must then correct.
    void editChop (std::function<void (SavedChop&)> change)
    {
        auto record = model().copySavedChops (0);
        change (record.chops[0]);
        model().setSavedChops (0, record);
    }

    // Builds a lane from the points exactly as given, unsorted and unclamped. The count is set to
    // zero first so that the points fill the array from index 0.
    static AutomationLane lane (std::initializer_list<AutomationPoint> points)
    {
        AutomationLane result;
        result.count = 0;
        for (const auto& p : points)
            result.points[(size_t) result.count++] = p;
        return result;
    }
};

TEST_F (SavedChopSoundCommandsTest, OffsetsAreClampedAndRecordAStepOnlyWhenTheyChange)
{
    // The stored results show the limits: 20 becomes 12 dB, -500 becomes -120 BPM, and 30 and -30
    // become 24 and -24 semitones.
    sound().setSavedChopVolume (0, 0, 20.0f);
    sound().setSavedChopTempo (0, 0, -500.0f);
    sound().setSavedChopSpeed (0, 0, 30.0f);
    sound().setSavedChopPitch (0, 0, -30.0f);
    EXPECT_EQ (chop().volumeDbOffset, 12.0f);
    EXPECT_EQ (chop().bpmPlusMinusOffset, -120.0f);
    EXPECT_EQ (chop().speedSemitoneOffset, 24.0f);
    EXPECT_EQ (chop().pitchSemitoneOffset, -24.0f);
    EXPECT_EQ (undoSteps(), 4);
    EXPECT_EQ (lastUndoName(), "Chop Pitch Change");

    // The same value again, typed or clamped to it, is no edit.
    const auto revision = editor().savedChops().getSavedChopsRevision (0);
    sound().setSavedChopPitch (0, 0, -24.0f);
    // 99 is clamped to 24, the value already stored, so it counts as unchanged although the number
    // passed in differs.
    sound().setSavedChopSpeed (0, 0, 99.0f);
    sound().setSavedChopVolume (0, 0, 12.0f);
    sound().setSavedChopTempo (0, 0, -120.0f);
    EXPECT_EQ (undoSteps(), 4);
    EXPECT_EQ (editor().savedChops().getSavedChopsRevision (0), revision) << "an unchanged chop keeps its revision, so an explore goes on";

    sound().setSavedChopVolume (0, 4, 3.0f);
    EXPECT_EQ (undoSteps(), 4) << "an index outside the pool changes nothing";
}

TEST_F (SavedChopSoundCommandsTest, PlaybackModeAndEnvelopeRecordNothingWhenUnchanged)
{
    sound().setSavedChopPlaybackMode (0, 0, 7);
    EXPECT_EQ (chop().playbackMode, 2);
    sound().setSavedChopPlaybackMode (0, 0, 2);
    EXPECT_EQ (undoSteps(), 1);

    // The attack is cut from 9 to 5, the sustain from 1.5 to 1 and the fade-out from 0.9 to 0.5. A
    // fade of -1 must not be clamped to 0, as that would replace the global fade with none.
    sound().setSavedChopEnvelope (0, 0, { 9.0f, 0.2f, 1.5f, 0.3f, -1.0f, 0.9f });
    const auto c = chop();
    EXPECT_EQ (c.envelopeAttackSeconds, 5.0f);
    EXPECT_EQ (c.envelopeSustainLevel, 1.0f);
    EXPECT_EQ (c.chopFadeInSeconds, -1.0f) << "a negative fade keeps the global fade";
    EXPECT_EQ (c.chopFadeOutSeconds, 0.5f);
    // The same raw values are clamped again before they are compared, so they match the stored
    // envelope and the history stays at two steps.
    sound().setSavedChopEnvelope (0, 0, { 9.0f, 0.2f, 1.5f, 0.3f, -1.0f, 0.9f });
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoName(), "Chop Envelope Edit");
}

TEST_F (SavedChopSoundCommandsTest, SnappingRoundsEveryLaneIntoItsRange)
{
    editChop ([] (SavedChop& c)
              {
                  c.snapAutomationPoints = false;
                  // 3.4 rounds to 3. 13.6 rounds to 14, which is outside the lane's range and is
                  // therefore held at 12, so rounding alone is not enough.
                  c.speedLane = lane ({ { 0.0f, 3.4f, 0.0f }, { 100.0f, 13.6f, 0.0f } });
              });
    sound().toggleSavedChopSnapAutomation (0, 0);
    EXPECT_TRUE (chop().snapAutomationPoints);
    EXPECT_EQ (chop().speedLane.points[0].value, 3.0f);
    EXPECT_EQ (chop().speedLane.points[1].value, 12.0f);
    EXPECT_EQ (lastUndoName(), "Snap Chop Automation");
}

TEST_F (SavedChopSoundCommandsTest, LeavingTheFullRangeClampsTheLanes)
{
    editChop ([] (SavedChop& c)
              {
                  c.fullRangeAutomation = true;
                  // Values of 100 and -90 are valid only while the full range is on. Switching it
                  // off must pull them back to 60 and -60, or the lane would hold points outside
                  // its range.
                  c.tempoLane = lane ({ { 0.0f, 0.0f, 0.0f }, { 50.0f, 100.0f, 0.0f }, { 100.0f, -90.0f, 0.0f } });
              });
    sound().toggleSavedChopFullRangeAutomation (0, 0);
    EXPECT_EQ (chop().tempoLane.points[1].value, 60.0f);
    EXPECT_EQ (chop().tempoLane.points[2].value, -60.0f);
}

TEST_F (SavedChopSoundCommandsTest, LanesAreSanitisedAndUnchangedOrFlatLanesRecordNothing)
{
    // The points come in the order 70, 20, 40. They are sorted, then the first is moved to 0 and
    // the last to 100. Values are held between -12 and 6, and the tension of 3 becomes 1.
    sound().setSavedChopAutomation (0, 0, SavedChopSoundCommands::volumeLane,
                                    lane ({ { 70.0f, 9.0f, 3.0f }, { 20.0f, -30.0f, 0.0f }, { 40.0f, 1.0f, 0.0f } }));
    const auto volume = chop().volumeLane;
    ASSERT_EQ (volume.count, 3);
    EXPECT_EQ (volume.points[0].position, 0.0f);
    EXPECT_EQ (volume.points[0].value, -12.0f);
    EXPECT_EQ (volume.points[2].position, 100.0f);
    EXPECT_EQ (volume.points[2].value, 6.0f);
    EXPECT_EQ (volume.points[2].tension, 1.0f);

    // Passing the cleaned lane back in gives the same lane, so nothing is recorded. Lane number 4
    // does not exist and is ignored.
    sound().setSavedChopAutomation (0, 0, SavedChopSoundCommands::volumeLane, volume);
    sound().setSavedChopAutomation (0, 0, 4, volume);
    EXPECT_EQ (undoSteps(), 1);
    sound().clearSavedChopAutomation (0, 0, SavedChopSoundCommands::volumeLane);
    EXPECT_TRUE (chop().volumeLane.isFlatAtZero());
    // The lane is already flat, so this second clear adds nothing to the two steps.
    sound().clearSavedChopAutomation (0, 0, SavedChopSoundCommands::volumeLane);
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoName(), "Clear Chop Automation");
}

TEST_F (SavedChopSoundCommandsTest, ExploringArmsTheOverrideWithinItsKindsRange)
{
    EXPECT_EQ (SavedChopSoundCommands::exploreNoteLow (0), 36);
    EXPECT_EQ (SavedChopSoundCommands::exploreNoteHigh (1), 84);
    EXPECT_EQ (SavedChopSoundCommands::exploreNoteLow (2), 0);
    EXPECT_EQ (SavedChopSoundCommands::exploreNoteHigh (2), 127);

    editChop ([] (SavedChop& c) { c.pitchSemitoneOffset = 2.5f; });
    sound().beginExplore (0, 0, ChopParameterOverride::pitchOffset);
    // A reference to the live override, so the later checks see each change without fetching it
    // again.
    const auto& override = model().runtimeStatus.exploreOverride;
    EXPECT_TRUE (override.appliesTo (0, 0));
    EXPECT_EQ (override.value.load(), 2.5f);
    // Note 60 stands for no offset: 72 gives 12. Note 20 is below the lowest note of 36, so it
    // gives 36 - 60 = -24.
    EXPECT_EQ (sound().exploreValueForNote (72), 12);
    EXPECT_EQ (sound().exploreValueForNote (20), -24);
    sound().setExploreValue (99.0f);
    EXPECT_EQ (override.value.load(), 24.0f);

    // 7 is no known kind, and starting with it also ends the exploration that was running.
    sound().beginExplore (0, 0, 7);
    EXPECT_FALSE (override.active.load());
}

TEST_F (SavedChopSoundCommandsTest, TheTooltipAddsTrackAndChopValues)
{
    // In playback mode 1 the speed offset counts towards the pitch: -1.0 from the track, 0.5 from
    // the chop and 2.0 from the speed give +1.5.
    model().trackPitch (0).store (-1.0f);
    editChop ([] (SavedChop& c)
              {
                  c.speedSemitoneOffset = 2.0f;
                  c.pitchSemitoneOffset = 0.5f;
                  c.playbackMode = 1;
              });
    EXPECT_EQ (sound().getSavedChopTooltip (0, 0),
               "Kick: pitch +1.5 st total, speed +2.0 st, tempo adj +0.0 BPM. Click to preview, right-click for options");

    editChop ([] (SavedChop& c)
              {
                  // In mode 0 the stored speed offset of 2.0 is left out, so the total is -1.0 +
                  // 0.5 = -0.5 and the speed reads +0.0.
                  c.playbackMode = 0;
                  c.isReversed = true;
              });
    EXPECT_EQ (sound().getSavedChopTooltip (0, 0),
               "Kick: pitch -0.5 st total, speed +0.0 st, tempo adj +0.0 BPM, plays reversed. Click to preview, right-click for options");
    // There is no chop at index 9, so a general hint without a name or values is returned.
    EXPECT_EQ (sound().getSavedChopTooltip (0, 9), "Click to preview this saved chop; right-click for options");
}
} // namespace korvo::test
