/*
 * Checks how waveforms and minimaps are tied to the editor's commands, model and info text. Most
 * tests set up track 0, then act through a component's callback or a synthetic mouse event and
 * read the result back from the model, the undo history, the info text or the view. Model changes
 * reach the views on the screen's tick, so a test that changes the model ticks before it asks a
 * view. Indices count from 0 while pages and the chop numbers in texts count from 1: track 2 is on
 * page 3, and saved chop 1 reads as "Chop 2". The model holds positions in percent of the track,
 * the views in fractions from 0 to 1.
 */
#include "ui/screen/ScreenFixture.h"

#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/waveform/WaveformWiring.h"
#include "plugin/ui/waveform/WaveformOverlaySpans.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
// Gives each test track 0 with audio and analysis, on the page that shows it. The helpers work on
// that track; only waveform() can be asked for another.
class WaveformWiringTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        giveAudio (0);
        giveAnalysis (0);
        // Page 1 shows track 0; page 0 is the record page, which shows no track's waveform.
        showPage (1);
    }

    WaveformWiring& wiring() { return screen->getWaveforms(); }
    WaveformComponent& waveform (int track = 0) { return wiring().getWaveform (track); }
    // Counts the steps that can still be undone, so an undone step no longer counts: one edit
    // followed by undo() gives 0 again.
    int undoSteps() { return screenCommands().getUndoManager().getUndoDescriptions().size(); }
    juce::String undoName() { return screenCommands().getUndoManager().getUndoDescription(); }
    juce::String info() { return editorComponent->getInfoText(); }
    float length() { return screenCommands().tracks().getTrackLengthSeconds (0); }
    // Formats with the wiring's own function and track 0's length, so expected texts hold whatever
    // the time format is.
    juce::String time (float f) { return WaveformWiring::timeOf (f, length()); }

    // Replaces track 0's pool with spans given as start and end in percent. Names go to the chops
    // in order and may be fewer than the spans, but not more, because each one indexes a chop. The
    // model is set directly, which leaves no undo step, and the tick then hands the spans to the
    // views.
    void givePool (std::initializer_list<std::pair<double, double>> spans, juce::StringArray names = {})
    {
        auto p = pool (spans);
        for (int i = 0; i < names.size(); ++i)
            setSavedChopName (p.chops[(size_t) i], names[i]);
        model().setSavedChops (0, p);
        screen->tick();
    }

    // Replaces track 0's frames with a single one at index 0. Both values are percent and the
    // second is a length, not an end: (10, 25) covers 10 to 35 %.
    void giveFrame (double start, double span)
    {
        Model::ChopFrames frames;
        frames.frames[0] = { start, span, 5, 120.0f };
        frames.count = 1;
        model().setChopFrames (0, frames);
        screen->tick();
    }

    // A mouse event on track 0's waveform, with the left button down unless other modifiers are
    // passed.
    juce::MouseEvent at (float x, float y, bool dragged = false, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        return SyntheticMouse::event (waveform(), { x, y }, mods, dragged);
    }
    float xOf (float fraction) { return waveform().fractionToX (fraction); }
};
} // namespace

TEST_F (WaveformWiringTest, NineViewsArePlacedAndOnlyThePageShowingHasItsWaveformAndMinimap)
{
    // The expected bounds follow the screen's width. The waveform ends at 127 + 137 = 264 and the
    // minimap starts at 272, which leaves 8 pixels between them.
    const auto w = screen->getWidth();
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (wiring().getWaveform (i).getComponentID(), "waveform" + juce::String (i));
        EXPECT_EQ (wiring().getMinimap (i).getComponentID(), "waveformMinimap" + juce::String (i));
        EXPECT_EQ (wiring().getWaveform (i).getBounds(), juce::Rectangle<int> (15, 127, w - 76, 137));
        EXPECT_EQ (wiring().getMinimap (i).getBounds(), juce::Rectangle<int> (15, 272, w - 76, 40));
    }
    // Page 3 must show the views of index 2 and hide the other eight.
    showPage (3);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (wiring().getWaveform (i).isVisible(), i == 2) << i;
        EXPECT_EQ (wiring().getMinimap (i).isVisible(), i == 2) << i;
    }
    showPage (0);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE (wiring().getWaveform (i).isVisible() || wiring().getMinimap (i).isVisible()) << i;
}

TEST_F (WaveformWiringTest, TheTickHandsThePageTrackItsPointsSavedChopsAndFramesAndNoOtherTrackAny)
{
    // The spans overlap between 40 and 50 %, so the probes below avoid that part: 0.3 lies only in
    // the first chop and 0.55 only in the second.
    givePool ({ { 20, 50 }, { 40, 60 } });
    // The frame covers 70 to 80 %, so 0.75 is its middle and touches neither saved chop.
    giveFrame (70, 10);
    const auto points = screenCommands().chops().getChopPointInfos (false);
    ASSERT_FALSE (points.empty());
    const auto first = WaveformOverlaySpans::percentToFraction (points.front().positionPercent);
    // The points' handles lie along the top edge, hence a y of 3.
    EXPECT_EQ (waveform().chopMarkerAt ((int) xOf (first), 3), 0);
    EXPECT_EQ (waveform().savedChopContaining (0.3f), 0);
    EXPECT_EQ (waveform().savedChopContaining (0.55f), 1);
    EXPECT_EQ (waveform().frameAt ((int) xOf (0.75f), -1), 0);
    // Tries each row of the minimap at 30 % of its width, so the check doesn't depend on the
    // height at which a span is drawn.
    auto& map = wiring().getMinimap (0);
    auto hits = 0;
    for (int y = 0; y < map.getHeight(); ++y)
        hits += map.savedChopAtMinimap ((float) map.getWidth() * 0.3f, (float) y) == 0 ? 1 : 0;
    EXPECT_GT (hits, 0) << "the minimap holds the same spans";

    // Track 1 was given nothing, so a hit here would mean that the tick handed it track 0's data.
    EXPECT_EQ (waveform (1).savedChopContaining (0.3f), -1);
    EXPECT_EQ (waveform (1).chopMarkerAt ((int) xOf (first), 3), -1);

    // The record page hands over no frames, even to the track they belong to.
    showPage (0);
    EXPECT_EQ (waveform().frameAt ((int) xOf (0.75f), -1), -1);
}

TEST_F (WaveformWiringTest, DraggingAChopPointMovesItInOneUndoStepThatUndoes)
{
    const auto before = screenCommands().chops().getChopPointInfos (false);
    // Needs at least three chop points from the fixture's analysis; the third is dragged.
    const auto from = WaveformOverlaySpans::percentToFraction (before[2].positionPercent);
    const auto x = xOf (from);
    waveform().mouseDown (at (x, 3));
    waveform().mouseDrag (at (x + 40, 3, true));
    // Compares only the first two characters of the time, which leaves open what follows in the
    // text.
    EXPECT_TRUE (info().startsWith (time (waveform().xToFraction (x + 40)).substring (0, 2))) << info();
    waveform().mouseDrag (at (x + 80, 3, true));
    waveform().mouseUp (at (x + 80, 3, true));
    screen->tick();

    const auto after = screenCommands().chops().getChopPointInfos (false);
    // Looks for the moved point by position, not by index, so its place in the list doesn't
    // matter. The tolerance of 0.002 is 0.2 % of the track.
    const auto moved = std::any_of (after.begin(), after.end(), [&] (const ChopPointInfo& p) {
        return std::abs (WaveformOverlaySpans::percentToFraction (p.positionPercent) - waveform().xToFraction (x + 80)) < 0.002f;
    });
    EXPECT_TRUE (moved);
    // Two drag events and a release must add up to a single step, or one undo would bring the
    // point back only part of the way.
    EXPECT_EQ (undoSteps(), 1);
    // The view follows the model on the next tick.
    EXPECT_GE (waveform().chopMarkerAt ((int) (x + 80), 3), 0);

    screenCommands().undo();
    screen->tick();
    EXPECT_EQ (screenCommands().chops().getChopPointInfos (false).size(), before.size());
    EXPECT_DOUBLE_EQ (screenCommands().chops().getChopPointInfos (false)[2].positionPercent, before[2].positionPercent);
    EXPECT_GE (waveform().chopMarkerAt ((int) x, 3), 0);
}

TEST_F (WaveformWiringTest, ClicksOnTheWaveformPlaceLockDeleteAndMergeThroughTheCommands)
{
    const auto count = screenCommands().chops().getChopPointInfos (false).size();
    // Calls the waveform's callbacks directly, so what is tested is the way from the callback to
    // the command, not the mouse handling.
    waveform().onChopPointPlaceRequested (0.9f);
    EXPECT_EQ (screenCommands().chops().getChopPointInfos (false).size(), count + 1);
    // Takes the last point as the new one, which relies on 0.9 lying behind all the points from
    // the analysis.
    const auto placed = screenCommands().chops().getChopPointInfos (false).back();
    EXPECT_TRUE (placed.locked);

    // With count points before, the indices ran from 0 to count - 1, so the new point has the
    // index count.
    waveform().onChopPointLockToggled ((int) count);
    EXPECT_FALSE (screenCommands().chops().getChopPointInfos (false).back().locked);
    // Locks the point again, so that the delete request meets a locked point.
    waveform().onChopPointLockToggled ((int) count);
    waveform().onChopPointDeleteRequested ((int) count);
    EXPECT_EQ (screenCommands().chops().getChopPointInfos (false).size(), count);

    // The two chops meet at 30 %, and merging at that edge leaves one chop from 20 to 40 %.
    givePool ({ { 20, 30 }, { 30, 40 } });
    waveform().onMergeRequested (0.3f);
    EXPECT_EQ (model().copySavedChops (0).count, 1);
    EXPECT_NEAR (model().copySavedChops (0).chops[0].endPercent, 40.0, 1e-6);
}

TEST_F (WaveformWiringTest, APressOnASavedChopPlaysAndSelectsItAndTheReleaseLetsItGo)
{
    givePool ({ { 20, 50 } });
    // The press returns a value that the release has to get back, so the test keeps it for
    // onPressReleased.
    const auto result = waveform().onWaveformPressed (0.3f, 0, -1.0f, -1.0f);
    (void) result;
    EXPECT_EQ (screenCommands().pressedSavedChop.savedChop, 0);
    EXPECT_EQ (screen->getPoolStrip (0).getSelectedIndex(), 0);
    waveform().onPressReleased (result);
    // After the release, -1 in both fields stands for no chop being held.
    EXPECT_EQ (screenCommands().pressedSavedChop.savedChop, -1);
    EXPECT_EQ (screenCommands().pressedSavedChop.track, -1);
}

TEST_F (WaveformWiringTest, AFrameDragIsClampedToTheTrackAndIsOneUndoStepOrNoneWhenItEndsWhereItBegan)
{
    giveFrame (25, 25);
    waveform().onFrameDragStarted (0);
    // A frame 25 % long that starts at 90 % would end at 115 %, so its start stops at 100 - 25 =
    // 75 %.
    waveform().onFrameMoving (0, 0.9f);
    EXPECT_DOUBLE_EQ (model().copyChopFrames (0).frames[0].startPercent, 75.0);
    EXPECT_TRUE (info().startsWith ("Frame  ")) << info();
    // The model already holds the new position while the drag goes on; the undo step comes only
    // when the drag finishes.
    EXPECT_EQ (undoSteps(), 0) << "no step while dragging";
    waveform().onFrameDragFinished();
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (undoName(), "Move Fixed Frame");
    screenCommands().undo();
    EXPECT_DOUBLE_EQ (model().copyChopFrames (0).frames[0].startPercent, 25.0);

    // Moves away to 50 % and back to 25 %, where the frame began. The step of the first drag was
    // undone above, so the count must still be 0.
    waveform().onFrameDragStarted (0);
    waveform().onFrameMoving (0, 0.5f);
    waveform().onFrameMoving (0, 0.25f);
    waveform().onFrameDragFinished();
    EXPECT_EQ (undoSteps(), 0) << "a drag back to its start records nothing";
}

TEST_F (WaveformWiringTest, ClosingAFrameRemovesItAsOneStepThatUndoes)
{
    giveFrame (10, 25);
    waveform().onFrameDeleteRequested (0);
    EXPECT_EQ (model().copyChopFrames (0).count, 0);
    EXPECT_EQ (info(), "Frame removed");
    EXPECT_EQ (undoName(), "Remove Fixed Frame");
    screenCommands().undo();
    EXPECT_EQ (model().copyChopFrames (0).count, 1);
    EXPECT_DOUBLE_EQ (model().copyChopFrames (0).frames[0].spanPercent, 25.0);

    // Only index 0 exists here, so index 3 must leave the restored frame alone.
    waveform().onFrameDeleteRequested (3);
    EXPECT_EQ (model().copyChopFrames (0).count, 1) << "an unknown frame does nothing";
}

TEST_F (WaveformWiringTest, MovingAndResizingSavedChopsPreviewsThenCommitsOneStep)
{
    givePool ({ { 20, 30 }, { 50, 60 } }, { "Kick", "Snare" });
    waveform().onSavedChopMoveStarted (1);
    waveform().onSavedChopMoving (1, 0.7f, 0.8f);
    // The length is written as 0.8f - 0.7f rather than 0.1f, so that it carries the same float
    // rounding as a length computed from the two edges.
    EXPECT_EQ (info(), "Chop 2 (Snare)  " + time (0.7f) + " to " + time (0.8f) + "  (" + time (0.8f - 0.7f) + ")");
    // A tick in the middle of a drag must not put the old span back. In the model the chop is
    // still at 50 to 60 %, so a hit at 0.75 can come only from the preview.
    screen->tick();
    EXPECT_EQ (waveform().savedChopContaining (0.75f), 1) << "the preview shows the span at its new place";
    EXPECT_EQ (undoSteps(), 0);
    // The commit gets just the new start; the chop keeps its length.
    waveform().onSavedChopMoved (1, 0.7f);
    waveform().onSavedChopDragFinished();
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_NEAR (model().copySavedChops (0).chops[1].startPercent, 70.0, 1e-4);
    EXPECT_TRUE (info().isEmpty());

    // The false picks the end edge: the chop grows from 20 to 30 % to 20 to 40 %, and 0.35 lies
    // only in the new part.
    waveform().onSavedChopResizing (0, false, 0.3f, 0.4f);
    screen->tick();
    EXPECT_EQ (waveform().savedChopContaining (0.35f), 0);
    waveform().onSavedChopResized (0, false, 0.4f);
    waveform().onSavedChopDragFinished();
    EXPECT_NEAR (model().copySavedChops (0).chops[0].endPercent, 40.0, 1e-4);
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (WaveformWiringTest, TextsOfDragsNameTheChopsAndTheSplitTheyWouldMake)
{
    givePool ({ { 10, 12 }, { 20, 22 }, { 30, 32 }, { 40, 60 }, { 70, 72 }, { 80, 82 } }, { "A", "B", "C", "Snare", "E", "F" });
    // The first part of a split keeps its number and the second takes the next free one: with six
    // chops, splitting chop 4 gives 4 and 7.
    EXPECT_EQ (wiring().markerDragText (0, 3, 0.5f), time (0.5f) + "   Drop to split Chop 4 (Snare) into 4 and 7");
    // Without a chop under the point, given as -1, the text is just the time.
    EXPECT_EQ (wiring().markerDragText (0, -1, 0.5f), time (0.5f));
    giveFrame (10, 25);
    EXPECT_EQ (wiring().frameSpanText (0, 0), "Frame  " + time (0.1f) + " to " + time (0.35f) + "  (" + time (0.35f - 0.1f) + ")");
    // Track 0 has a single frame, so index 1 is unknown and gives an empty text.
    EXPECT_TRUE (wiring().frameSpanText (0, 1).isEmpty());
}

TEST_F (WaveformWiringTest, TheHoverTextFollowsTheFirstRuleThatApplies)
{
    auto p = pool ({ { 10, 20 }, { 30, 50 }, { 40, 60 } });
    const juce::StringArray names { "Kick", "Snare", "Hat" };
    for (int i = 0; i < 3; ++i)
        setSavedChopName (p.chops[(size_t) i], names[i]);
    // hoverText gets the pool, the length and the modes as arguments, so this test needs no track,
    // page or tick.
    const float L = 8.0f;
    const auto t = [L] (float f) { return WaveformWiring::timeOf (f, L); };
    // The flags stand in the order Shift, save, Alt.
    const WaveformWiring::HoverModes plain {}, shift { true, false, false }, save { false, true, false }, alt { false, false, true };
    const auto resize = "   Drag either edge to resize, across another chop to overlap, right-click for options";
    // Converts the edges with the same function as the views, so that the length e0 - s0 rounds
    // alike.
    const auto s0 = WaveformOverlaySpans::percentToFraction (10.0), e0 = WaveformOverlaySpans::percentToFraction (20.0);
    struct Case
    {
        WaveformWiring::HoverModes modes;
        int a, b, c;
        float d, e;
        juce::String expected;
    };
    // Each row passes its values to hoverText in order, with -1 for none; an index past the pool,
    // such as 7, counts as none too. The third row gives both a chop and a frame, and the frame
    // wins. The pool holds three chops, so the new part of each split is number 4.
    const Case cases[] = {
        { save, -1, 0, -1, -1, -1, "Frame  X   Click to save it as a chop" },
        { alt, -1, 0, -1, -1, -1, "Frame  X   Drag to move it" },
        { plain, 0, 0, -1, -1, -1, "Frame  X" },
        { shift, -1, -1, -1, -1, -1, t (0.25f) + "   Shift+click to place a chop here" },
        { shift, 1, -1, -1, -1, -1, "Chop 2 (Snare)   Shift+click to split it into 2 and 4" },
        { shift, -1, -1, 2, -1, -1, "Chop 3 (Hat)   Shift+click to split it into 3 and 4" },
        { save, 0, -1, -1, -1, -1, "Chop 1 (Kick)   Click to delete it from the pool" },
        { save, -1, -1, -1, 0.2f, 0.3f, t (0.2f) + " to " + t (0.3f) + "  (" + t (0.3f - 0.2f) + ")   Click to save it as a chop" },
        { plain, -1, -1, -1, -1, -1, t (0.25f) },
        { plain, 7, -1, -1, -1, -1, t (0.25f) },
        { plain, 0, -1, -1, -1, -1, "Chop 1 (Kick)  " + t (s0) + " to " + t (e0) + "  (" + t (e0 - s0) + ")" + resize },
        { alt, 0, -1, -1, -1, -1, "Chop 1 (Kick)  " + t (s0) + " to " + t (e0) + "  (" + t (e0 - s0) + ")   Drag to move it" },
        { plain, -1, -1, 1, -1, -1, "Chop 2 (Snare)   Click to split it into 2 and 4" },
    };
    // The expected text is printed with a failure, which tells the row that failed.
    for (const auto& c : cases)
        EXPECT_EQ (WaveformWiring::hoverText (p, "Frame  X", L, c.modes, 0.25f, c.a, c.b, c.c, c.d, c.e), c.expected) << c.expected;
}

TEST_F (WaveformWiringTest, HoverLinksTheStripAndTheMinimapNamesTheChopToZoomTo)
{
    // Two chops share the name Kick, so only the number in the text tells them apart.
    givePool ({ { 10, 20 }, { 30, 50 }, { 60, 70 } }, { "Kick", "Snare", "Kick" });
    waveform().onHoverInfo (0.15f, 0, -1, -1, -1.0f, -1.0f);
    EXPECT_TRUE (info().startsWith ("Chop 1 (Kick)  ")) << info();
    waveform().onHoverEnded();
    EXPECT_TRUE (info().isEmpty());

    // 0.65 lies in the third chop, which has index 2.
    wiring().getMinimap (0).onHover (0.65f, 2);
    EXPECT_EQ (info(), "Chop 3 (Kick). Click to zoom to it.");
    wiring().getMinimap (0).onHover (0.95f, -1);
    EXPECT_EQ (info(), WaveformWiring::timeOf (0.95f, screenCommands().tracks().getTrackLengthSeconds (-1)));
    wiring().getMinimap (0).onHoverEnded();
    EXPECT_TRUE (info().isEmpty());
}

TEST_F (WaveformWiringTest, ASavedChopsMenuOffersWhatThePoolHasRoomFor)
{
    givePool ({ { 10, 20 } });
    // Fills the pool with the given number of chops and returns each menu item's text and enabled
    // state, without showing the menu. The position stays the same in all three calls, so Split
    // depends only on the flag and the room in the pool.
    const auto texts = [this] (bool splittable, int count) {
        model().setSavedChops (0, savedChops (count));
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = wiring().buildSavedChopContextMenu (0, 0, 0.005f, splittable);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().text, it.getItem().isEnabled);
        return items;
    };
    using Items = std::vector<std::pair<juce::String, bool>>;
    // A pool of 20 is full: what would add a chop is disabled and says why, while Delete stays.
    EXPECT_EQ (texts (true, 20), (Items { { "Duplicate (pool full)", false }, { "Split (pool full)", false }, { "Delete", true } }));
    EXPECT_EQ (texts (false, 3), (Items { { "Duplicate", true }, { "Split (too close to edge)", false }, { "Delete", true } }));
    EXPECT_EQ (texts (true, 3), (Items { { "Duplicate", true }, { "Split", true }, { "Delete", true } }));
}

TEST_F (WaveformWiringTest, TheSaveModeSavesASpanOrDeletesAChopAndEnds)
{
    screen->setPoolSaveArmed (true);
    ASSERT_TRUE (screen->isPoolSaveModeOn());
    // A span with no saved chop, given as -1, is saved. The click also ends the save mode, which
    // is why it is armed again before the second click.
    waveform().onCommandClick (0.3f, 0.4f, -1);
    EXPECT_EQ (model().copySavedChops (0).count, 1);
    EXPECT_EQ (screen->getPoolStrip (0).getSelectedIndex(), 0);
    EXPECT_FALSE (screen->isPoolSaveModeOn());

    screen->setPoolSaveArmed (true);
    // No span but the index of a saved chop: the click deletes that chop.
    waveform().onCommandClick (-1.0f, -1.0f, 0);
    EXPECT_EQ (model().copySavedChops (0).count, 0);
    EXPECT_FALSE (screen->isPoolSaveModeOn());
}

TEST_F (WaveformWiringTest, ChoosingASavedChopOfAnotherTrackShowsItsPageAndBringsItIntoView)
{
    giveAudio (2, 480000);
    auto p = pool ({ { 80, 82 } });
    model().setSavedChops (2, p);
    showPage (3);
    // The view shows only the first tenth of the track, far from the chop at 80 to 82 %.
    wiring().getWaveform (2).setVisibleRange (0.0f, 0.1f);
    showPage (1);

    // The chop's centre is 81 %, so a view that keeps its length of 0.1 must run from 0.76 to
    // 0.86.
    screen->selectPoolChop (2, 0);
    screen->tick();
    EXPECT_EQ (screen->getCurrentPage(), 3);
    const auto& w = wiring().getWaveform (2);
    EXPECT_NEAR (w.getViewEnd() - w.getViewStart(), 0.1f, 1e-4f) << "the zoom stays";
    EXPECT_NEAR ((w.getViewStart() + w.getViewEnd()) * 0.5f, 0.81f, 1e-3f) << "centred on the chop";
    EXPECT_EQ (screen->getPoolStrip (2).getSelectedIndex(), 0);

    screen->selectPoolChop (2, 5);
    EXPECT_EQ (screen->getCurrentPage(), 3) << "an unknown chop changes nothing";
}

TEST_F (WaveformWiringTest, NewAudioZoomsItsTrackOutAndZoomedBarsComeFromAPyramidOfThatAudio)
{
    giveAudio (4, 96000);
    screen->tick();
    auto& pyramids = wiring().getPyramids();
    // The tick starts the build and the pyramid is finished later, so the test waits for it, up to
    // 5 s.
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    ASSERT_TRUE (pyramids.isReady (4));
    auto& w = wiring().getWaveform (4);
    w.setVisibleRange (0.25f, 0.5f);
    // This call takes percent, unlike setVisibleRange above it, which takes fractions: both mean
    // the second quarter of the track.
    const auto bars = w.requestPeaksForRange (25.0f, 50.0f, 100);
    ASSERT_EQ (bars.size(), 100u);
    for (const auto& bar : bars)
    {
        EXPECT_NEAR (bar.max, 0.5f, 0.02f);
        EXPECT_NEAR (bar.min, -0.5f, 0.02f);
    }

    model().runtimeStatus.trackDuplicateActive.store (true);
    EXPECT_TRUE (w.requestPeaksForRange (25.0f, 50.0f, 100).empty()) << "no bars while a track is duplicated";
    model().runtimeStatus.trackDuplicateActive.store (false);

    // Replacing the audio: the old pyramid is never used for it, and the view shows the whole track.
    auto& state = engine->getTrackEngineState (4);
    // New audio is told by its generation, not by its samples. The track's state and the published
    // audio must both carry the new number, as both are set here.
    state.recordedBuffer.clear();
    state.audioGeneration.store (state.audioGeneration.load() + 1);
    engine->jobs().publishedAudio[4].generation.store (state.audioGeneration.load());
    // Holds before any tick: the pyramid was built for the old generation, so it stops being ready
    // at once and no bars of the old audio are handed out.
    EXPECT_FALSE (pyramids.isReady (4));
    EXPECT_TRUE (w.requestPeaksForRange (25.0f, 50.0f, 100).empty());
    // The tick notices the new generation, zooms the view out and starts a new pyramid.
    screen->tick();
    EXPECT_FLOAT_EQ (w.getViewStart(), 0.0f);
    EXPECT_FLOAT_EQ (w.getViewEnd(), 1.0f);
    ASSERT_TRUE (pyramids.waitUntilBuilt (5000));
    const auto silent = w.requestPeaksForRange (25.0f, 50.0f, 10);
    ASSERT_EQ (silent.size(), 10u);
    // The cleared buffer is silent, so a bar that still reached 0.5 would come from the old audio.
    EXPECT_FLOAT_EQ (silent[3].max, 0.0f);
}

TEST_F (WaveformWiringTest, ResizingAPlayingSavedChopStopsItOnlyWhenItsPositionFallsOutside)
{
    model().setSavedChops (0, pool ({ { 20, 50 }, { 60, 70 } }));
    // Voice 3 plays saved chop 1 at 21 % of the track, as the engine reports it.
    auto& status = model().runtimeStatus;
    status.voiceTrack[3].store (0);
    status.voiceSaved[3].store (1);
    status.voiceSavedIndex[3].store (0);
    status.voicePosition[3].store (21.0f);
    // Counts the tasks that a call adds to the engine's scheduler. The count before is taken anew
    // each time, because the tasks of earlier calls may still be waiting.
    const auto killsAfter = [this] (float from, float to) {
        const auto before = engine->taskScheduler.getNumWaiting();
        wiring().stopPlaybackOutsideResizedChop (0, from, to);
        return engine->taskScheduler.getNumWaiting() - before;
    };
    // The arguments are an edge's old and new position in percent. The chop becomes 20 to 45 %,
    // which still holds the voice at 21 %.
    EXPECT_EQ (killsAfter (50.0f, 45.0f), 0) << "a shorter end keeps the position inside";
    // 70 % is the end of the second chop, which this voice doesn't play.
    EXPECT_EQ (killsAfter (70.0f, 65.0f), 0) << "another chop's edge leaves this one alone";
    // The chop becomes 30 to 50 %, which leaves 21 % outside, so one stop is queued.
    EXPECT_EQ (killsAfter (20.0f, 30.0f), 1) << "the new start passes the position";

    // A track of -1 marks the voice as idle, so the same resize now queues nothing.
    status.voiceTrack[3].store (-1);
    EXPECT_EQ (killsAfter (20.0f, 30.0f), 0) << "nothing plays, nothing stops";
}

TEST_F (WaveformWiringTest, PressingAFramePlaysItAndTellsHowToSaveIt)
{
    giveFrame (10, 25);
    waveform().onFramePressed (0);
    EXPECT_TRUE (info().startsWith ("Playing the framed ")) << info();
    EXPECT_TRUE (info().endsWith (". Keep holding to repeat it. Hold Ctrl and click inside it to save it as a chop")) << info();
    const auto before = info();
    waveform().onFramePressed (4);
    EXPECT_EQ (info(), before) << "an unknown frame does nothing";
}

TEST_F (WaveformWiringTest, TheMinimapAndTheWaveformShowEachOthersWindowAndThePlayheadFollowsPlayback)
{
    auto& map = wiring().getMinimap (0);
    // Goes there and back: the minimap moves the waveform, whose new range returns to the minimap.
    // The chain has to settle on the window that was asked for.
    map.onWindowChanged (0.2f, 0.4f);
    EXPECT_NEAR (waveform().getViewStart(), 0.2f, 1e-6f);
    EXPECT_NEAR (waveform().getViewEnd(), 0.4f, 1e-6f);
    EXPECT_NEAR (map.getWindowStart(), 0.2f, 1e-6f) << "the waveform's new range comes back to the minimap";
    waveform().setVisibleRange (0.5f, 0.9f);
    EXPECT_NEAR (map.getWindowStart(), 0.5f, 1e-6f);
    EXPECT_NEAR (map.getWindowEnd(), 0.9f, 1e-6f);
    // Shows the whole track again before the playhead is checked.
    waveform().setVisibleRange (0.0f, 1.0f);

    auto& source = *model().getWaveformPeakSource (0);
    source.setPeaks (std::vector<WaveformPeak> ((size_t) source.getNumBins(), WaveformPeak { -0.5f, 0.5f }));
    screen->tick();
    EXPECT_FALSE (waveform().getStack().isPlayheadVisible());
    for (const auto at : { 0.25, 0.6 })
    {
        // The playhead's place is the first value over the second: 12000 of 48000 gives 0.25, and
        // 28800 gives 0.6.
        source.postPlayhead (at * 48000.0, 48000.0);
        screen->tick();
        EXPECT_TRUE (waveform().getStack().isPlayheadVisible());
        EXPECT_NEAR (waveform().getStack().getPlayheadFraction(), at, 0.002) << at;
    }
}

TEST_F (WaveformWiringTest, TheHelpTextFollowsShiftAltAndCtrlWithoutAMouseMove)
{
    givePool ({ { 40, 60 } }, { "Kick" });
    const auto x = xOf (0.5f);
    waveform().mouseMove (at (x, 90));
    EXPECT_TRUE (info().startsWith ("Chop 1 (Kick)  ")) << info();
    EXPECT_TRUE (info().endsWith ("right-click for options")) << info();

    // Sets JUCE's global modifier state and ticks, with no mouse event, so a changed text can come
    // only from the tick. The state outlives a test, so each use ends with hold ({}).
    const auto hold = [this] (juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        screen->tick();
    };
    hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_TRUE (info().endsWith ("   Drag to move it")) << info();
    // With one saved chop in the pool, a split gives 1 and 2.
    hold (juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (info(), "Chop 1 (Kick)   Shift+click to split it into 1 and 2") << "Shift wins over Alt";
    hold ({});
    EXPECT_TRUE (info().endsWith ("right-click for options")) << info();
    // Holding Ctrl turns the save mode on, and its general hint replaces the hover text until the
    // mouse next moves.
    hold (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (info(), "Click a chop on the waveform to save it to this page's pool, or a saved chop to delete it");
    // One pixel further is still inside the chop, and the move brings the text for that chop in
    // save mode.
    waveform().mouseMove (at (x + 1, 90));
    EXPECT_EQ (info(), "Chop 1 (Kick)   Click to delete it from the pool");
    hold ({});
    EXPECT_FALSE (screen->isPoolSaveModeOn());
    waveform().mouseExit (at (x, 90));
    EXPECT_TRUE (info().isEmpty());

    // Track 0's page is hidden now, so its waveform must not answer a modifier key.
    showPage (2);
    hold (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (info().isEmpty()) << "a hidden page's waveform says nothing";
    hold ({});
}
