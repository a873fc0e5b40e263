/*
 * Checks the commands that change the model's state: speed, tempo, pitch, drum patterns, stems,
 * presets, track names and effects. The tests call a command, then read the model for the value
 * that was kept and the undo history for how many steps it made and under what name. Out-of-range
 * input is limited rather than refused, and a value that stays the same adds no step. The drum
 * tests first put the entry they need into the model directly, which leaves the history alone.
 */
#include "ui/commands/EditorCommandsFixture.h"

#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace korvo::test
{
class EditorStateCommandsTest : public EditorCommandsFixture
{
protected:
    EditorStateCommands& state() { return editor().state(); }

    // Edits a copy of the drum machine and puts it back whole. The change runs after the index is
    // set, so it may replace the entry being selected.
    void selectDrumEntry (int index, std::function<void (Model::DrumMachine&)> change = {})
    {
        auto drums = model().copyDrumMachine();
        drums.activeIndex = index;
        if (change)
            change (drums);
        // Must come after the change, so that the active pattern is taken from the entries as they
        // now stand.
        drums.refreshActivePattern();
        model().setDrumMachine (drums);
    }

    // Genre ties the pattern to a built-in family; the tests pass -1 for one that belongs to none.
    // The steps are left empty.
    static DrumPresetEntry userEntry (int genre, const juce::String& name)
    {
        return { DrumPresetEntry::kindUser, genre, name, {} };
    }

    juce::String activeEntryName()
    {
        const auto drums = model().copyDrumMachine();
        return drumGenreName (drums.entries[(size_t) drums.activeIndex]);
    }
};

TEST_F (EditorStateCommandsTest, AutoRoundingCorrectsTheTempoInTheSameStep)
{
    model().trackAutoRoundTempo (0).store (false);
    // Speed is limited to 24 semitones. Rounding is off here, so the tempo offset stays at 0 for
    // the undo check below.
    state().setSpeed (30.0f, true);
    EXPECT_EQ (model().trackSpeed (0).load(), 24.0f);

    model().trackAutoRoundTempo (0).store (true);
    model().trackOriginalTempo (0).store (90.0f);
    state().setSpeed (1.0f, true);
    // One semitone up turns 90 into 90 x 1.05946 = 95.35 BPM; the nearest whole tempo is 95, so
    // the offset becomes -0.35.
    EXPECT_NEAR (model().trackTempoOffset (0).load(), -0.35f, 0.01f);
    EXPECT_NEAR (editor().queries().getEffectiveTempo (0), 95.0f, 0.001f);
    EXPECT_EQ (undoSteps(), 2);
    // One undo takes back the speed and the correction together, because both were recorded in the
    // same step.
    editor().undo();
    EXPECT_EQ (model().trackSpeed (0).load(), 24.0f);
    EXPECT_EQ (model().trackTempoOffset (0).load(), 0.0f);
}

TEST_F (EditorStateCommandsTest, RoundingLeavesATempoWithinFiveThousandthsAlone)
{
    state().setTempoAdjustment (0.004f, true);
    EXPECT_FLOAT_EQ (model().trackTempoOffset (0).load(), 0.004f);
    // 0.006 is past the tolerance of 0.005 and is rounded away to 0, while 0.004 above was kept as
    // it was.
    state().setTempoAdjustment (0.006f, true);
    EXPECT_NEAR (model().trackTempoOffset (0).load(), 0.0f, 1.0e-4f);
    // The offset is limited to 120, a whole number that rounding then leaves alone.
    state().setTempoAdjustment (500.0f, true);
    EXPECT_EQ (model().trackTempoOffset (0).load(), 120.0f);
}

TEST_F (EditorStateCommandsTest, ValueSettersChooseTheirTransactionAndUnchangedKeysRecordNothing)
{
    state().setPitch (2.0f, true);
    // With true a call opens a new undo step and with false it joins the current one, so the three
    // pitch changes make a single step.
    state().setPitch (3.0f, false);
    state().setPitch (-40.0f, false);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (model().trackPitch (0).load(), -24.0f);

    // The key is 0 already, so nothing is recorded. The 5 below is limited to 1, which is a
    // change.
    state().setStopKey (0);
    EXPECT_EQ (undoSteps(), 1);
    state().setStopKey (5);
    EXPECT_EQ (model().stopKey.key.load(), 1);
    state().setClickBpm (900.0f);
    EXPECT_EQ (model().clickTrack.bpm.load(), 300.0f);
    EXPECT_EQ (lastUndoName(), "Click BPM Change");
}

TEST_F (EditorStateCommandsTest, EditingABuiltInPatternMakesANumberedCopyAfterItsFamily)
{
    const auto house = 6;
    // The built-in stands at index 6 and its first copy, "HOUSE*", is put at 7. The edit must
    // therefore add "HOUSE* 2" at 8, behind the whole family.
    selectDrumEntry (house, [house] (Model::DrumMachine& d) { d.entries.insert (d.entries.begin() + house + 1, userEntry (house, "HOUSE*")); });
    const auto builtIn = model().copyDrumMachine().entries[(size_t) house];

    state().toggleDrumStep (2, 3);
    const auto drums = model().copyDrumMachine();
    EXPECT_EQ (drums.activeIndex, house + 2);
    EXPECT_EQ (activeEntryName(), "HOUSE* 2");
    // The built-in entry itself must not change; the edit goes into the new copy, which is also
    // made the active entry.
    EXPECT_EQ (drums.entries[(size_t) house], builtIn);
    // The copy starts from the built-in's pattern, so the step holds the opposite of what the
    // built-in has there.
    const auto expected = ! drumPatternForEntry (builtIn)[2][3];
    EXPECT_EQ (drums.entries[(size_t) house + 2].steps[2][3], expected);
    EXPECT_FALSE (drums.entries[(size_t) house + 2].steps[0][16]) << "a 16-step copy keeps no second bar";
    EXPECT_EQ (lastUndoName(), "Toggle Drum Step");

    selectDrumEntry (0);
    state().toggleDrumStep (0, 0);
    EXPECT_EQ (undoSteps(), 1) << "the metronome has no steps to edit";
    state().toggleDrumStep (0, 20);
    EXPECT_EQ (undoSteps(), 1) << "a step beyond the pattern's length";
}

TEST_F (EditorStateCommandsTest, EditingTheBlankPatternMakesTheNextCustomPattern)
{
    // The blank entry is at 20 and "CUSTOM 1" is put at 21, so the edit creates "CUSTOM 2" at 22.
    selectDrumEntry (20, [] (Model::DrumMachine& d) { d.entries.insert (d.entries.begin() + 21, userEntry (-1, "CUSTOM 1")); });
    state().toggleDrumStep (1, 4);
    EXPECT_EQ (activeEntryName(), "CUSTOM 2");
    EXPECT_EQ (model().copyDrumMachine().activeIndex, 22);
}

TEST_F (EditorStateCommandsTest, ExpandingRepeatsAnEmptySecondBarOnly)
{
    auto withSteps = [] (bool secondBar)
    {
        // Step 2 lies in the first bar and step 20 in the second, as a bar has 16 steps.
        auto entry = userEntry (-1, "Mine");
        entry.steps[1][2] = true;
        entry.steps[3][20] = secondBar;
        return entry;
    };
    for (bool secondBar : { false, true })
    {
        selectDrumEntry (21, [&] (Model::DrumMachine& d)
                         {
                             // Drops the entry left by the earlier pass, so that the new one lands
                             // at index 21 again.
                             d.entries.resize (21);
                             d.entries.push_back (withSteps (secondBar));
                             d.stepCount = 16;
                         });
        state().toggleDrumPatternLength();
        const auto drums = model().copyDrumMachine();
        EXPECT_EQ (drums.stepCount, 32);
        // Step 18 is step 2 one bar later (2 + 16). It is filled only if the second bar was empty;
        // a bar with steps of its own is kept as it is.
        EXPECT_EQ (drums.entries[21].steps[1][18], ! secondBar);
        EXPECT_EQ (drums.entries[21].steps[3][20], secondBar);
        EXPECT_EQ (lastUndoName(), "Expand Drum Pattern");
    }
    state().toggleDrumPatternLength();
    EXPECT_EQ (model().copyDrumMachine().stepCount, 16);
    EXPECT_TRUE (model().copyDrumMachine().entries[21].steps[3][20]) << "collapsing keeps the second bar";
}

TEST_F (EditorStateCommandsTest, StemSelectionsAndCombinations)
{
    std::vector<int> requests;
    // Records the tracks a separation is asked for, instead of starting a job.
    state().requestStemSeparation = [&requests] (int track) { requests.push_back (track); };
    state().selectStem (1);
    EXPECT_EQ (model().trackStemMode (0).load(), 0) << "nothing without the stem tools";

    model().runtimeStatus.stemSeparationAvailable.store (true);
    struct Step { bool toggle; int stem; int mode; };
    // Mode 0 is the full track and 1 to 4 a single stem. A combination is 16 plus one bit for each
    // stem: stems 1 and 2 give 16 + 1 + 2 = 19, and adding stem 3 gives 23. Adding the fourth
    // returns to 0, since all stems together are the full track. Taking one away from a pair
    // leaves the other as a single stem. Selecting a stem that is part of the combination also
    // returns to 0.
    for (auto step : { Step { false, 1, 1 }, Step { true, 2, 16 + 3 }, Step { false, 1, 0 }, Step { true, 2, 2 },
                       Step { true, 1, 16 + 3 }, Step { true, 2, 1 }, Step { true, 2, 16 + 3 }, Step { true, 3, 16 + 7 },
                       Step { true, 4, 0 } })
    {
        if (step.toggle)
            state().toggleStemInCombination (step.stem);
        else
            state().selectStem (step.stem);
        EXPECT_EQ (model().trackStemMode (0).load(), step.mode) << step.toggle << " " << step.stem;
    }
    EXPECT_EQ (lastUndoName(), "Stem Selection");
    EXPECT_FALSE (requests.empty());

    requests.clear();
    model().runtimeStatus.stemJobState[0].store (1);
    state().selectStem (3);
    EXPECT_TRUE (requests.empty()) << "no second separation while one runs";
    // The selection was still recorded although no separation was asked for, so undo brings back
    // the full track.
    editor().undo();
    EXPECT_EQ (model().trackStemMode (0).load(), 0);
}

TEST_F (EditorStateCommandsTest, APresetCarriesTheCurrentTracksSoundAndNoTracks)
{
    // Page 3 makes track 2 the current one, which is why the preset must hold that track's speed
    // of 7.
    model().activePage.activePage.store (3);
    model().trackSpeed (2).store (7.0f);
    // Leaves an undo step behind, so that the empty history after saving shows the save cleared
    // it.
    editor().chops().setChopCount (20);
    ASSERT_TRUE (state().savePreset (" My/Preset ").wasOk());
    // Outer spaces are trimmed and the slash, which cannot stand in a file name, is removed.
    EXPECT_EQ (model().preset.presetName.get(), "MyPreset");
    EXPECT_EQ (undoSteps(), 0);

    const auto file = editor().getPresetManager().getPresetFile ("MyPreset", PresetManager::userPresetKind);
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    const auto* internal = xml->getChildByName ("InternalState");
    ASSERT_NE (internal, nullptr);
    EXPECT_EQ (internal->getChildByName ("SpeedTree")->getDoubleAttribute ("speedSemitone"), 7.0);
    for (auto* child : internal->getChildIterator())
        EXPECT_FALSE (child->getTagName().startsWith ("TrackState_")) << child->getTagName();
    for (auto* gone : { "SessionTree", "ActivePageTree", "StemCacheTree", "ClickTrackTree", "DrumMachineTree" })
        EXPECT_EQ (internal->getChildByName (gone), nullptr) << gone;
    // The inner space counts, so this is a name of its own; the next save meets the existing
    // "MyPreset" and gets the number 2.
    EXPECT_TRUE (state().savePreset ("My Preset").wasOk());
    EXPECT_EQ (model().preset.presetName.get(), "My Preset");
    EXPECT_TRUE (state().savePreset ("MyPreset").wasOk());
    EXPECT_EQ (model().preset.presetName.get(), "MyPreset 2");
}

TEST_F (EditorStateCommandsTest, AFailedPresetSaveSaysSoAndKeepsTheHistoryAndTheName)
{
    editor().chops().setChopCount (20);
    model().preset.presetName.set ("Session Preset");
    model().preset.isPresetDirty.store (true);
    const auto folder = editor().getPresetManager().getUserPresetsFolder();
    ASSERT_TRUE (folder.deleteRecursively());
    // A file in place of the presets folder makes the write fail.
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    const auto result = state().savePreset ("Lost");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (lastInfoText(), "Could not save the preset: " + result.getErrorMessage());
    // The history is cleared only after a successful save, so the step from the chop count is
    // still there.
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (model().preset.presetName.get(), "Session Preset");
    EXPECT_TRUE (model().preset.isPresetDirty.load());
    // A name of nothing but spaces is refused.
    EXPECT_TRUE (state().savePreset ("  ").failed());
}

TEST_F (EditorStateCommandsTest, RenamingATrackIsOneStepUnlessTheNameStays)
{
    // The track index is limited to 8, so 12 renames track 8. Giving that track the same name
    // again adds no step.
    state().renameTrack (12, "Bass");
    EXPECT_EQ (model().trackDisplayName (8).get(), "Bass");
    state().renameTrack (8, "Bass");
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Rename Track");

    // A changed copy of the rack is handed back whole, and the text passed with it becomes the
    // name of the undo step.
    auto rack = model().copyEffectsRack (1);
    std::swap (rack.order[0], rack.order[1]);
    state().setEffectsRack (1, rack, "Reorder Effects");
    EXPECT_EQ (lastUndoName(), "Reorder Effects");
    editor().undo();
    EXPECT_EQ (model().copyEffectsRack (1), Model::EffectsRack {});
}
} // namespace korvo::test
