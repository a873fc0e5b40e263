/*
 * Drives the chop edit panel with synthetic clicks, hovers and typed names, then reads the outcome
 * from the saved chop, the undo history, the info bar and the panel's own controls. A test first
 * calls edit with a chop index and a playback mode, which selects the chop without leaving an undo
 * step. Clicks act on the chop at once, while changes made behind the panel's back are taken in by
 * panel->tick(), which stands in for the poll. Step counts add up through a test, so later
 * expectations depend on the clicks before them.
 */
#include "ui/chopedit/ChopEditFixture.h"

#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"

using namespace korvo::test;

namespace
{
class ChopEditTogglesTest : public ChopEditFixture
{
protected:
    // Opens chop 0 in mode 0 with the tiles showing. When the ASSERT fails it leaves just this
    // helper, not the calling test, so the test's own expectations still run.
    void openTiles()
    {
        edit (0, 0);
        SyntheticMouse::click (panel->getSettingsToggleButton());
        ASSERT_TRUE (panel->getLoopTile().isVisible());
    }
};
} // namespace

// Each tile inverts its setting as one step, and the settings that exclude each other go off.
TEST_F (ChopEditTogglesTest, TilesToggleTheirSettingAsOneStepEach)
{
    // OVERLAP is dimmed unless the track is polyphonic, and a dimmed tile ignores clicks, so the
    // flag has to be set for the last click of this test to count.
    model().trackIsPolyphonic (track).store (true);
    openTiles();
    SyntheticMouse::click (panel->getReverseTile());
    EXPECT_TRUE (chop().isReversed);
    EXPECT_EQ (lastUndoName(), "Reverse Chop");

    SyntheticMouse::click (panel->getLoopTile());
    EXPECT_TRUE (chop().shouldLoop);
    EXPECT_EQ (lastUndoName(), "Loop Chop");
    SyntheticMouse::click (panel->getHoldTile());
    EXPECT_TRUE (chop().holdToSustain);
    EXPECT_EQ (lastUndoName(), "Hold Chop");
    SyntheticMouse::click (panel->getOverlapTile());
    EXPECT_TRUE (chop().allowOverlap);
    // LOOP and HOLD were switched on by the two clicks before, so these checks prove that OVERLAP
    // switches them off. That happens inside OVERLAP's own step, which is why the total below is
    // 4, one for each click, and not 6.
    EXPECT_FALSE (chop().shouldLoop);
    EXPECT_FALSE (chop().holdToSustain);
    EXPECT_EQ (lastUndoName(), "Overlap Chop");
    EXPECT_EQ (undoSteps(), 4);

    // The tiles are read after a poll, so isOn is compared with what the commands left in the
    // chop: LOOP was clicked on but has to show off.
    panel->tick();
    EXPECT_TRUE (panel->getOverlapTile().isOn);
    EXPECT_FALSE (panel->getLoopTile().isOn) << "the poll shows the commands' result";
}

// A dimmed tile explains why in the info bar and its click changes nothing; REVERSE always works.
TEST_F (ChopEditTogglesTest, DimmedTilesExplainThemselvesAndIgnoreClicks)
{
    model().trackTriggerMode (track).store (0);
    openTiles();
    EXPECT_EQ (hoverTextOf (panel->getLoopTile()), "Looping needs this track in GATE or HYBRID mode; in SHOT mode every chop plays through once");
    EXPECT_EQ (hoverTextOf (panel->getOverlapTile()), "Self Overlap needs this track's OVERLAP pill on and its MIDI HOLD pill off");
    EXPECT_EQ (hoverTextOf (panel->getHoldTile()),
               "Holding is a per-chop choice in HYBRID mode only; GATE already stops every chop on release and SHOT stops none");
    EXPECT_EQ (hoverTextOf (panel->getReverseTile()), "Flip this chop's playback direction (cancels an explore in progress)");
    for (auto* tile : { &panel->getLoopTile(), &panel->getOverlapTile(), &panel->getHoldTile() })
        SyntheticMouse::click (*tile);
    EXPECT_EQ (undoSteps(), 0);
    SyntheticMouse::click (panel->getReverseTile());
    EXPECT_EQ (undoSteps(), 1);

    // The mode goes straight into the model's atomic, with no call to the panel, so a poll runs
    // before the texts are read. In mode 1 LOOP is available while HOLD stays dimmed, now for
    // another reason than in mode 0.
    model().trackTriggerMode (track).store (1);
    panel->tick();
    EXPECT_EQ (hoverTextOf (panel->getHoldTile()),
               "This track's MIDI HOLD is on, so every chop already plays only while held. Turn MIDI HOLD off to hold chops one by one");
    EXPECT_TRUE (hoverTextOf (panel->getLoopTile()).startsWith ("Repeat this chop for as long as its note is held."));

    model().trackTriggerMode (track).store (2);
    model().trackIsPolyphonic (track).store (true);
    panel->tick();
    EXPECT_EQ (hoverTextOf (panel->getOverlapTile()),
               "Let this chop layer over its previous trigger instead of restarting it (Poly mode). Turns LOOP and HOLD off");
    // No tick follows this change, unlike the ones above. A text kept from the last poll would
    // still describe OVERLAP as free to use, so the new text proves that it is built when the
    // pointer enters.
    changeChop (0, [] (SavedChop& c) { c.shouldLoop = true; });
    EXPECT_TRUE (hoverTextOf (panel->getOverlapTile()).startsWith ("Overlap is saved on this chop")) << "read at the moment of hovering";
}

// SIMPLE and AUTOMATION end an explore, ADVANCE keeps it; the mode already set is no step.
TEST_F (ChopEditTogglesTest, ModeButtonsSetTheModeAndEndOrKeepAnExplore)
{
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (0));
    SyntheticMouse::click (panel->getModeButton (1));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (explore().active.load());

    SyntheticMouse::click (panel->getModeButton (0));
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (chop().playbackMode, 0);
    EXPECT_EQ (lastUndoName(), "Chop Playback Mode");
    EXPECT_TRUE (panel->getModeButton (0).isActive());
    EXPECT_FALSE (panel->getModeButton (1).isActive());

    // The chop is in mode 0 now, so going back to mode 1 is a step of its own. The three steps
    // counted below are the changes to 0, 1 and 2; the first click on mode 1 added none.
    SyntheticMouse::click (panel->getModeButton (1));
    SyntheticMouse::click (panel->getExploreButton (2));
    SyntheticMouse::click (panel->getModeButton (2));
    EXPECT_FALSE (explore().active.load());
    EXPECT_EQ (chop().playbackMode, 2);
    EXPECT_EQ (undoSteps(), 3);

    EXPECT_EQ (hoverTextOf (panel->getModeButton (0)),
               "Play this chop with fixed pitch and tempo offsets only; its speed offset is parked and does not play");
    EXPECT_EQ (hoverTextOf (panel->getModeButton (2)), "Play this chop with drawn speed, pitch, tempo, and volume automation curves");
}

TEST_F (ChopEditTogglesTest, LaneControlsPickClearAndWidenTheLanes)
{
    // Point 0 stays at its default, a peak of 30 goes in at 40 percent, and the end point is
    // written again at index 2, because a default lane has just two points. The count has to grow
    // with them.
    changeChop (0, [] (SavedChop& c) {
        c.tempoLane.points[1] = { 40.0f, 30.0f, 0.0f };
        c.tempoLane.points[2] = { 100.0f, 0.0f, 0.0f };
        c.tempoLane.count = 3;
    });
    edit (0, 2);
    auto* graph = panel->getAutomationGraph();
    ASSERT_NE (graph, nullptr);

    SyntheticMouse::click (panel->getLaneButton (2));
    EXPECT_EQ (graph->getLaneIndex(), 2);
    // The clear button is opaque while the lane holds a curve and drops to 0.6 once it is flat; a
    // click then records no step.
    EXPECT_FLOAT_EQ (panel->getClearLaneButton().getAlpha(), 1.0f);
    panel->getClearLaneButton().mouseEnter (SyntheticMouse::event (panel->getClearLaneButton()));
    EXPECT_EQ (lastInfoText(), "Clear this chop's tempo adjustment curve back to flat");
    panel->getLaneButton (3).mouseEnter (SyntheticMouse::event (panel->getLaneButton (3)));
    EXPECT_EQ (lastInfoText(), "Edit this chop's volume curve (decibels over the chop's playback)");

    SyntheticMouse::click (panel->getClearLaneButton());
    EXPECT_TRUE (chop().tempoLane.isFlatAtZero());
    EXPECT_EQ (lastUndoName(), "Clear Chop Automation");
    EXPECT_TRUE (graph->getLane().isFlatAtZero()) << "the graph reloads what was cleared";
    EXPECT_FLOAT_EQ (panel->getClearLaneButton().getAlpha(), 0.6f);
    SyntheticMouse::click (panel->getClearLaneButton());
    EXPECT_EQ (undoSteps(), 1) << "a flat lane clears to nothing new";

    panel->getFullRangeButton().mouseEnter (SyntheticMouse::event (panel->getFullRangeButton()));
    EXPECT_EQ (lastInfoText(), "Draw this chop's automation over the full range (24 semitones, 120 BPM, 24 decibels) instead of half of it");
    panel->getFullRangeButton().mouseExit (SyntheticMouse::event (panel->getFullRangeButton()));
    EXPECT_EQ (lastInfoText(), "");
    SyntheticMouse::click (panel->getFullRangeButton());
    EXPECT_TRUE (chop().fullRangeAutomation);
    EXPECT_EQ (lastUndoName(), "Full Range Chop Automation");
    EXPECT_TRUE (panel->getFullRangeButton().isActive());
    EXPECT_TRUE (graph->showsFullRange());
}

// Return in the name field or the check button renames as one step; the cross drops the typed
// text even while the field's editor is open; an empty name is refused with a reason.
TEST_F (ChopEditTogglesTest, RenamingCommitsOrDropsTheTypedName)
{
    edit (1, 0);
    SyntheticMouse::click (panel->getRenameButton());
    ASSERT_TRUE (panel->isRenaming());
    EXPECT_EQ (panel->getNameInput().getCurrentTextEditor()->getText(), "Chop 2");
    typeInto (panel->getNameInput(), "Kick");
    EXPECT_FALSE (panel->isRenaming());
    EXPECT_EQ (panel->getEditedChopName(), "Kick");
    EXPECT_EQ (lastUndoName(), "Rename Saved Chop");
    // The rename changed the pool. Polling here lets the panel take that in while no editor is
    // open, since a pool change noticed during typing closes the editor.
    panel->tick();

    SyntheticMouse::click (panel->getRenameButton());
    // setText fills the open editor without committing, unlike typeInto, so the button clicked
    // next finds text that is still pending.
    panel->getNameInput().getCurrentTextEditor()->setText ("Snare", true);
    SyntheticMouse::click (panel->getRenameCancelButton());
    EXPECT_FALSE (panel->isRenaming());
    EXPECT_FALSE (panel->getNameInput().isBeingEdited());
    EXPECT_EQ (panel->getEditedChopName(), "Kick");
    EXPECT_EQ (undoSteps(), 1);

    SyntheticMouse::click (panel->getRenameButton());
    panel->getNameInput().getCurrentTextEditor()->setText ("Hat", true);
    SyntheticMouse::click (panel->getRenameConfirmButton());
    EXPECT_EQ (panel->getEditedChopName(), "Hat");
    EXPECT_FALSE (panel->getNameInput().isBeingEdited());
    EXPECT_EQ (undoSteps(), 2);
    panel->tick();

    SyntheticMouse::click (panel->getRenameButton());
    typeInto (panel->getNameInput(), "   ");
    EXPECT_EQ (lastInfoText(), "Chop names cannot be empty");
    EXPECT_EQ (panel->getEditedChopName(), "Hat");
    EXPECT_EQ (undoSteps(), 2);

    EXPECT_EQ (hoverTextOf (panel->getRenameButton()), "Rename this chop");
    panel->setEditedChop (track, -1);
    SyntheticMouse::click (panel->getRenameButton());
    EXPECT_FALSE (panel->isRenaming()) << "nothing to rename";
}

// A pool change while the name is typed closes the editor and drops the text.
TEST_F (ChopEditTogglesTest, APoolChangeClosesAnOpenNameEditor)
{
    edit (0, 0);
    SyntheticMouse::click (panel->getRenameButton());
    panel->getNameInput().getCurrentTextEditor()->setText ("Tom", true);
    // The change hits chop 1 while chop 0 is being renamed: a change to another chop is enough to
    // close the editor.
    editor().savedChops().toggleSavedChopReverse (track, 1);
    panel->tick();
    EXPECT_FALSE (panel->isRenaming());
    EXPECT_FALSE (panel->getNameInput().isBeingEdited());
    // A juce::Label is modal while its editor is open; left modal, it would keep taking the input
    // meant for other controls.
    EXPECT_FALSE (panel->getNameInput().isCurrentlyModal());
    EXPECT_EQ (panel->getEditedChopName(), "Chop 1");
}

// A name of 48 two- or four-byte characters is kept whole up to the last character that fits.
TEST_F (ChopEditTogglesTest, LongNamesAreCutOnWholeCharacters)
{
    edit (0, 0);
    // The pieces take two and four bytes in UTF-8, so 48 of them make 96 and 192 bytes. The cast
    // is needed where u8 literals are char8_t, and fromUTF8 because the plain char constructor of
    // juce::String expects ASCII.
    for (const auto* piece : { u8"\u00e9", u8"\U0001F941" })
    {
        const auto one = juce::String::fromUTF8 (reinterpret_cast<const char*> (piece));
        panel->tick();
        SyntheticMouse::click (panel->getRenameButton());
        typeInto (panel->getNameInput(), juce::String::repeatedString (one, 48));
        const auto stored = chop().name;
        // strnlen stops at nameCapacity, so the scan stays inside the array even if no zero byte
        // ends the name.
        const auto bytes = (int) ::strnlen (stored.data(), SavedChop::nameCapacity);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.data(), bytes));
        const auto perCharacter = (int) one.getNumBytesAsUTF8();
        // The expected length rounds down: 63 / 2 = 31 characters use 62 bytes and 63 / 4 = 15 use
        // 60. A cut at byte 63 would leave half of the 32nd character, or three bytes of the 16th.
        EXPECT_EQ (panel->getEditedChopName(), juce::String::repeatedString (one, 63 / perCharacter));
    }
}

// The view toggles explain the view they would open or close, chosen when the pointer enters.
TEST_F (ChopEditTogglesTest, ViewTogglesEndAnExploreAndExplainTheirView)
{
    edit (0, 1);
    SyntheticMouse::click (panel->getExploreButton (1));
    EXPECT_EQ (hoverTextOf (panel->getEnvelopeToggleButton()), "Show this chop's ADSR envelope and fade out drawn over its own waveform");
    EXPECT_EQ (hoverTextOf (panel->getSettingsToggleButton()), "Show this chop's reverse, loop, hold, and overlap toggles");
    SyntheticMouse::click (panel->getEnvelopeToggleButton());
    EXPECT_FALSE (explore().active.load());
    EXPECT_TRUE (panel->getEnvelopeToggleButton().isOn);
    // No poll runs between the click and this hover, so the text has turned from Show to Hide with
    // the click itself.
    EXPECT_EQ (hoverTextOf (panel->getEnvelopeToggleButton()), "Hide the envelope and return to this chop's playback controls");
    SyntheticMouse::click (panel->getEnvelopeToggleButton());
    SyntheticMouse::click (panel->getSettingsToggleButton());
    EXPECT_EQ (hoverTextOf (panel->getSettingsToggleButton()), "Hide the toggles and return to this chop's playback controls");

    panel->setEditedChop (track, 1);
    EXPECT_TRUE (panel->isSettingsViewShown()) << "another chop opens in the view the panel was in";
    EXPECT_EQ (undoSteps(), 0) << "views are the panel's own";
}
