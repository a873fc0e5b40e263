/*
 * Sends mouse gestures through a whole WaveformComponent and checks which callbacks come out, in
 * which order and with which values. Most tests start from the same three saved chops and five
 * chop points, press at pixels worked out from x = 5 + 400 f, and compare the fixture's log with
 * one expected string. Others replace the chops, points or frames in the middle of a drag, as an
 * undo would, and check that nothing is committed to the wrong item. The remaining tests read
 * state directly: hit zones, cursors, hover previews, the visible window, the loading of zoomed
 * bars and the export sweep.
 */
#include "WaveformFixture.h"

#include <gtest/gtest.h>

using korvo::test::WaveformFixture;

namespace
{
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
// The left button is part of the value because a press event carries buttons and modifiers
// together.
constexpr int shift = juce::ModifierKeys::shiftModifier | left;
constexpr int alt = juce::ModifierKeys::altModifier | left;

// Saved chops A [0.2, 0.4] and B [0.3, 0.5] overlap (A in the upper row, B in the lower), C [0.6,
// 0.8] stands alone; chop points at 0.1, 0.25 (inside A), 0.55, 0.9 (locked) and 0.95 (frozen).
// At the fixture's 100 px height, y = 30 hits only the upper row and y = 50 only the lower.
std::vector<SavedChopSpan> threeChops()
{
    // Ids equal positions in the list, so the tests can change chop C through index 2 and find it
    // as id 2 in the log.
    std::vector<SavedChopSpan> spans { { 0.2f, 0.4f, 0 }, { 0.3f, 0.5f, 1 }, { 0.6f, 0.8f, 2 } };
    WaveformGeometry::assignSavedChopRows (spans);
    return spans;
}

std::vector<ChopMarker> fivePoints()
{
    // Callbacks name a point by its position in this list. The points sit at x = 45, 105, 225, 365
    // and 385.
    return { { 0.1f, false, false }, { 0.25f, false, false }, { 0.55f, false, false }, { 0.9f, true, false }, { 0.95f, false, true } };
}

// The 1 is the revision of the saved chops; tests that swap the chops later pass 2.
struct ChoppedWaveform : WaveformFixture
{
    ChoppedWaveform()
    {
        waveform->setSavedChops (threeChops(), 1);
        waveform->setChopMarkers (fivePoints());
    }
};
} // namespace

// Covers the choice of gesture in one table: what is under the pointer at the press, the button
// and modifiers, and whether the pointer moves decide together which callbacks follow. An empty
// expected string means the press must be ignored.
TEST (WaveformGestureTest, EachPressEndsInTheCallbacksOfItsGesture)
{
    struct Case
    {
        const char* name;
        int flags;
        bool command;
        // What the press handler answers. The release repeats 3 or -1 as it is, but reports -2 as
        // -1 too.
        int pressResult;
        std::vector<juce::Point<int>> path; // down, drags..., up
        // The full log of the gesture, so an extra or missing callback fails the case as well as a
        // wrong value.
        std::string expected;
    };
    // The click at x = 6 is fraction 0.0025 and would print as such; the logged 0 shows the snap
    // to the window's start. At (185, 30) the fraction 0.45 lies inside B, but B occupies the
    // lower row, so the press counts as a gap from A's end at 0.4 to the point at 0.55. The start
    // edge dragged to x = 400 stops 0.0005 before the end, at 0.7995. The alt drag by 100 px would
    // put C at 0.85 to 1.05, so it is held at 0.8 to 1.
    const std::vector<Case> cases {
        { "a click in a gap plays its chop segment", left, false, 3, { { 65, 50 }, { 65, 50 } }, "pressed(0.15,-1,-1,-1) released(3)" },
        { "a click on the pad plays from the window's start", left, false, 3, { { 6, 50 }, { 6, 50 } }, "pressed(0,-1,-1,-1) released(3)" },
        { "the row under the pointer narrows the gap", left, false, 3, { { 185, 30 }, { 185, 30 } }, "pressed(0.45,-1,0.4,0.55) released(3)" },
        { "a saved chop's release is reported without a trigger", left, false, -1, { { 285, 50 }, { 285, 50 } }, "pressed(0.7,2,-1,-1) released(-1)" },
        { "a held press is released without a trigger", left, false, -2, { { 65, 50 }, { 65, 50 } }, "pressed(0.15,-1,-1,-1) released(-1)" },
        { "the top strip places a chop point", left, false, 3, { { 65, 15 }, { 65, 15 } }, "place(0.15)" },
        { "the top strip in an overlap plays instead", left, false, 3, { { 145, 15 }, { 145, 15 } }, "pressed(0.35,0,-1,-1) released(3)" },
        { "shift in a gap adds a chop point", shift, false, 3, { { 65, 50 }, { 65, 50 } }, "add(0.15,-1)" },
        { "shift on a saved chop adds inside it", shift, false, 3, { { 285, 50 }, { 285, 50 } }, "add(0.7,2)" },
        { "shift on a chop point toggles its lock", shift, false, 3, { { 45, 5 }, { 45, 5 } }, "lock(0)" },
        { "shift on a saved-chop edge merges there", shift, false, 3, { { 245, 50 }, { 245, 50 } }, "merge(0.6)" },
        { "right on a locked point deletes it", right, false, 3, { { 365, 5 }, { 365, 5 } }, "delete(3)" },
        { "right on an unlocked point does nothing", right, false, 3, { { 45, 5 }, { 45, 5 } }, "" },
        { "right on a saved chop opens its menu", right, false, 3, { { 285, 50 }, { 285, 50 } }, "chopMenu(2,0.7,split)" },
        { "right in a gap opens the gap's menu", right, false, 3, { { 65, 50 }, { 65, 50 } }, "gapMenu(0.1,0.25,-1)" },
        { "command mode in a gap saves the gap", left, true, 3, { { 65, 50 }, { 65, 50 } }, "command(0.1,0.25,-1)" },
        { "command mode on a saved chop names it", left, true, 3, { { 285, 50 }, { 285, 50 } }, "command(-1,-1,2)" },
        { "a chop point drag moves the point", left, false, 3, { { 45, 5 }, { 65, 5 }, { 65, 5 } },
          "dragging(0,0.15,-1) moved(0,0.15,-1) anchorFinished" },
        { "a chop point click without moving moves nothing", left, false, 3, { { 45, 5 }, { 45, 5 } }, "anchorFinished" },
        { "a one-pixel jitter is no drag", left, false, 3, { { 45, 5 }, { 46, 5 }, { 46, 5 } }, "anchorFinished" },
        { "a point dropped well inside a saved chop splits it", left, false, 3, { { 225, 5 }, { 285, 5 }, { 285, 5 } },
          "dragging(2,0.7,2) moved(2,0.7,2) anchorFinished" },
        { "an end-edge drag resizes", left, false, 3, { { 325, 50 }, { 345, 50 }, { 345, 50 } },
          "resizing(2,end,0.8,0.85) resized(2,end,0.85) dragFinished anchorFinished" },
        { "a start edge stops short of the end", left, false, 3, { { 245, 50 }, { 400, 50 }, { 400, 50 } },
          "resizing(2,start,0.6,0.7995) resized(2,start,0.7995) dragFinished anchorFinished" },
        { "an edge dragged back to where it was records nothing", left, false, 3, { { 325, 50 }, { 345, 50 }, { 325, 50 }, { 325, 50 } },
          "resizing(2,end,0.8,0.85) resizing(2,end,0.8,0.8) dragFinished anchorFinished" },
        { "an edge click without moving resizes nothing", left, false, 3, { { 325, 50 }, { 325, 50 } }, "dragFinished anchorFinished" },
        { "alt drags a saved chop up to the track's end", alt, false, 3, { { 285, 50 }, { 385, 50 }, { 385, 50 } },
          "moveStarted(2) moving(2,0.8,1) movedChop(2,0.8) dragFinished" },
        { "alt drags a saved chop down to the track's start", alt, false, 3, { { 285, 50 }, { 5, 50 }, { 5, 50 } },
          "moveStarted(2) moving(2,0,0.2) movedChop(2,0) dragFinished" },
        { "a saved chop moved back to where it was records nothing", alt, false, 3, { { 285, 50 }, { 305, 50 }, { 285, 50 }, { 285, 50 } },
          "moveStarted(2) moving(2,0.65,0.85) moving(2,0.6,0.8) dragFinished" },
    };

    for (const auto& c : cases)
    {
        // Built anew for each case, so no gesture, modifier or moved point carries over to the
        // next.
        ChoppedWaveform f;
        f.pressResult = c.pressResult;
        // Command mode is set on the component, whereas Shift and Alt travel in the flags of the
        // mouse events.
        f.waveform->setModifiers (c.command, false, false);
        f.down (c.path.front().x, c.path.front().y, c.flags);
        // The first point is the press and the last the release; only those between are drags. A
        // path of two points therefore has no drag and is a plain click.
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i)
            f.drag (c.path[i].x, c.path[i].y, c.flags);
        f.up (c.path.back().x, c.path.back().y, c.flags);
        EXPECT_EQ (f.takeLog(), c.expected) << c.name;
    }
}

// Dropping a point inside a chop splits it only beyond a small margin, so a point let go right
// beside a chop's edge is just moved. The narrow window makes that margin wide enough in pixels to
// aim at either side of it.
TEST (WaveformGestureTest, APointDroppedJustInsideASavedChopMovesWithoutSplitting)
{
    WaveformFixture f (WaveformFixture::sourceBars, 1000.0f);
    f.waveform->setSavedChops ({ { 0.6f, 0.8f, 0 } }, 1);
    f.waveform->setChopMarkers ({ { 0.598f, false, false } });
    // 0.00005 of the track per pixel: the point sits at x = 165, the chop starts at x = 205.
    f.waveform->setVisibleRange (0.59f, 0.61f);
    // Confirms the pixel arithmetic first: 0.6 is the middle of the window, 5 + 0.5 * 400 = 205.
    // If this fails, the presses below would test something else.
    ASSERT_NEAR (f.waveform->fractionToX (0.6f), 205.0f, 0.01f);

    f.down (165, 5);
    // Two pixels past the chop's start is only 0.0001 inside, so the last argument, the chop to
    // split, stays -1.
    f.drag (207, 5);
    EXPECT_FALSE (f.waveform->getStack().getChopLayer().getSplitPreview().active);
    f.up (207, 5);
    EXPECT_EQ (f.takeLog(), "dragging(0,0.6001,-1) moved(0,0.6001,-1) anchorFinished");

    // Puts the point back at 0.598, so the second press at x = 165 finds its handle again.
    f.waveform->setChopMarkers ({ { 0.598f, false, false } });
    f.down (165, 5);
    // Twenty pixels past the start is 0.001 inside, beyond the margin, and the preview and the
    // commit both name chop 0.
    f.drag (225, 5);
    EXPECT_TRUE (f.waveform->getStack().getChopLayer().getSplitPreview().active);
    f.up (225, 5);
    EXPECT_EQ (f.takeLog(), "dragging(0,0.601,0) moved(0,0.601,0) anchorFinished");
}

// Spans and points are pushed in from outside at any time, even while one is being dragged. A drag
// has to recognise its item by more than its id or index, because another item may have taken that
// place; otherwise the release would change the wrong one.
TEST (WaveformGestureTest, AnUndoDuringADragEndsItWithoutACommitToAnotherChop)
{
    // Undoing the save of C while C's end edge is dragged puts another chop at its index.
    {
        ChoppedWaveform f;
        f.down (325, 50);
        f.drag (345, 50);
        auto undone = threeChops();
        // The id stays 2 but the bounds differ from both the original and the dragged ones, so the
        // drag has lost its chop.
        undone[2] = { 0.05f, 0.15f, 2 };
        f.waveform->setSavedChops (undone, 2);
        // Moving on after the swap must not report another resize; the finishing callbacks still
        // come, so listeners can clean up.
        f.drag (355, 50);
        f.up (355, 50);
        EXPECT_EQ (f.takeLog(), "resizing(2,end,0.8,0.85) dragFinished anchorFinished");
        EXPECT_EQ (f.waveform->getResizingSavedChopId(), -1);
    }
    // A live preview of the dragged edge is the same chop: the drag goes on and commits.
    {
        ChoppedWaveform f;
        f.down (325, 50);
        f.drag (345, 50);
        auto live = threeChops();
        // 0.85 is what the drag itself last reported, which marks this as its own change coming
        // back.
        live[2].endFraction = 0.85f;
        f.waveform->setSavedChops (live, 2);
        f.up (345, 50);
        EXPECT_EQ (f.takeLog(), "resizing(2,end,0.8,0.85) resized(2,end,0.85) dragFinished anchorFinished");
    }
    // A move whose chop disappears.
    {
        ChoppedWaveform f;
        f.down (285, 50, alt);
        f.drag (305, 50, alt);
        auto removed = threeChops();
        // C is the last entry, so id 2 no longer exists when the button is released.
        removed.pop_back();
        f.waveform->setSavedChops (removed, 2);
        f.up (305, 50, alt);
        EXPECT_EQ (f.takeLog(), "moveStarted(2) moving(2,0.65,0.85) dragFinished");
    }
    // A chop point drag whose point is replaced by another.
    {
        ChoppedWaveform f;
        f.down (45, 5);
        f.drag (65, 5);
        auto points = fivePoints();
        // Index 0 now belongs to the point at 0.25, which a commit by index alone would drag to
        // 0.15.
        points.erase (points.begin());
        f.waveform->setChopMarkers (points);
        f.up (65, 5);
        EXPECT_EQ (f.takeLog(), "dragging(0,0.15,-1) anchorFinished");
    }
}

TEST (WaveformGestureTest, FramesAreClosedGrabbedPressedAndSaved)
{
    // No saved chops or points are set, so the frame is the only thing the presses can hit.
    WaveformFixture f;
    // 120 px wide over the whole height: close button at (186..201, 6..21), handles at x = 85 and 205.
    f.waveform->setChopFrames ({ { 0.2f, 0.5f, 0, 0, 1, "1 Bar @ 120 BPM" } });

    f.down (193, 12);
    f.up (193, 12);
    EXPECT_EQ (f.takeLog(), "frameDelete(0)");

    // The press is on the start handle; 20 px to the right is 0.05, which moves the start from 0.2
    // to 0.25.
    f.down (85, 60);
    f.drag (105, 60);
    f.up (105, 60);
    EXPECT_EQ (f.takeLog(), "frameGrab(0) frameMoving(0,0.25) frameDropped");

    f.down (145, 60);
    f.up (145, 60);
    EXPECT_EQ (f.takeLog(), "framePressed(0) frameReleased");

    // In command mode the same click on the frame's body saves it, and the press and release
    // callbacks stay silent.
    f.waveform->setModifiers (true, false, false);
    f.down (145, 60);
    f.up (145, 60);
    EXPECT_EQ (f.takeLog(), "frameSave(0)");

    // A grabbed frame that disappears is let go.
    f.waveform->setModifiers (false, false, false);
    // With Alt the body grabs the frame where a plain press would only play it. No mouse-up
    // follows: removing the frame has to report the drop by itself, or the listener would wait for
    // it.
    f.down (145, 60, alt);
    f.waveform->setChopFrames ({});
    EXPECT_EQ (f.takeLog(), "frameGrab(0) frameDropped");
}

TEST (WaveformHitTest, HandlesZonesAndCursors)
{
    ChoppedWaveform f;
    auto& w = *f.waveform;
    // The handle reaches down to y = 9, and one pixel lower the point is no longer hit.
    EXPECT_EQ (w.chopMarkerAt (45, 9), 0);
    EXPECT_EQ (w.chopMarkerAt (45, 10), -1);
    EXPECT_EQ (w.chopMarkerAt (105, 5), -1) << "a point inside a saved chop has no handle";
    EXPECT_EQ (w.chopMarkerAt (385, 5), -1) << "a frozen point has no handle";
    // x = 145 is fraction 0.35, inside both A and B, so only y decides: the upper row gives A, the
    // lower one B.
    EXPECT_EQ (w.savedChopAt (145, 30), 0);
    EXPECT_EQ (w.savedChopAt (145, 50), 1);
    // Without a y the larger row number wins. That is B, which is drawn lower on the screen but on
    // top of A.
    EXPECT_EQ (w.savedChopContaining (0.35f), 1) << "the higher row wins";
    // y = 99 is below the rows, which end at 97, so no row is hit, and with two candidates the
    // move takes neither.
    EXPECT_EQ (w.savedChopForMove (145, 99), -1) << "no guess inside an overlap";
    // The two positions lie on either side of the 0.0005 margin from C's start at 0.6.
    EXPECT_TRUE (w.isStrictlyInside (2, 0.6006f));
    EXPECT_FALSE (w.isStrictlyInside (2, 0.6004f));

    struct CursorCase
    {
        int x, y;
        bool shiftHeld, altHeld;
        WaveformComponent::Cursor expected;
    };
    using C = WaveformComponent::Cursor;
    for (const auto& c : std::vector<CursorCase> { { 45, 5, false, false, C::draggingHand },
                                                   { 325, 50, false, false, C::leftRightResize },
                                                   { 285, 50, false, false, C::pointingHand },
                                                   { 285, 50, false, true, C::draggingHand } })
    {
        // cursorAt takes only a position, so the modifiers have to be set before asking. The same
        // spot on C gives a pointing hand without Alt and a dragging hand with it.
        w.setModifiers (false, c.shiftHeld, c.altHeld);
        EXPECT_EQ (w.cursorAt (c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    w.setModifiers (true, false, false);
    EXPECT_EQ (w.cursorAt (65, 50), C::crosshair);
}

TEST (WaveformHoverTest, ThePreviewShowsWhatAClickWouldDo)
{
    ChoppedWaveform f;
    auto& w = *f.waveform;
    auto& chops = w.getStack().getChopLayer();
    std::string info;
    // Overwritten on each call, so info holds the latest hover only: chop id, chop to split, then
    // the gap's bounds, with -1 for what does not apply.
    w.onHoverInfo = [&info] (float, int id, int, int split, float a, float b) {
        info = std::to_string (id) + "," + std::to_string (split) + "," + WaveformFixture::num (a) + "," + WaveformFixture::num (b);
    };

    // Shift over C: a red, active marker, and a split only more than 0.0005 inside.
    w.setModifiers (false, true, false);
    f.move (285, 50);
    EXPECT_TRUE (chops.isInsertMarkerVisible());
    EXPECT_TRUE (chops.isInsertMarkerRed());
    EXPECT_TRUE (chops.isInsertMarkerActive());
    EXPECT_TRUE (chops.getSplitPreview().active);
    EXPECT_EQ (info, "2,2,-1,-1");

    // In the overlap of A and B no marker shows unless Shift is held.
    f.move (145, 99);
    // Shift is still held from the step above, which is why the marker shows here.
    EXPECT_TRUE (chops.isInsertMarkerVisible());
    w.setModifiers (false, false, false);
    f.move (145, 99);
    EXPECT_FALSE (chops.isInsertMarkerVisible());

    // Command mode over a free gap previews the save; once a chop has those bounds, nothing.
    w.setModifiers (true, false, false);
    f.move (65, 50);
    EXPECT_TRUE (chops.getSavePreview().visible);
    EXPECT_EQ (info, "-1,-1,0.1,0.25");
    auto withGapSaved = threeChops();
    // The row values are written by hand because this list does not pass through
    // assignSavedChopRows.
    withGapSaved.push_back ({ 0.1f, 0.25f, 3, 0, 1 });
    w.setSavedChops (withGapSaved, 2);
    // y = 99 lies below the new chop's band, so the pointer is still in the gap and not on the
    // chop; the missing preview is due to the equal bounds.
    f.move (66, 99);
    EXPECT_FALSE (chops.getSavePreview().visible);
    EXPECT_EQ (info, "-1,-1,-1,-1");

    // Leaving the component has to clear the hover marks, since no further move would do it.
    w.mouseExit (korvo::test::SyntheticMouse::event (w));
    EXPECT_FALSE (chops.isInsertMarkerVisible());
    EXPECT_FALSE (w.getStack().getHoverSpan().visible);
}

TEST (WaveformViewTest, WindowsKeepTheirMinimumAndStayInsideTheTrack)
{
    struct Case
    {
        float lengthSeconds, expected;
    };
    // The values match 0.25 s of track, held between 0.00001 and 0.05. For 10 s that is 0.025; for
    // 2 s it would be 0.125 and is capped; for 30000 s it would be about 0.0000083 and is raised.
    // A length of zero takes the cap.
    for (const auto& c : { Case { 0.0f, 0.05f }, Case { 10.0f, 0.025f }, Case { 2.0f, 0.05f }, Case { 30000.0f, 0.00001f } })
    {
        WaveformFixture f (WaveformFixture::sourceBars, c.lengthSeconds);
        EXPECT_FLOAT_EQ (f.waveform->getMinimumVisibleSpan(), c.expected) << c.lengthSeconds;
    }

    WaveformFixture f (WaveformFixture::sourceBars, 10.0f);
    std::vector<std::pair<float, float>> reported;
    f.waveform->onVisibleRangeChanged = [&reported] (float a, float b) { reported.emplace_back (a, b); };
    // A window past the end of the track is shifted back at its full width, not cut: -0.4 to -0.2
    // becomes 0 to 0.2, and 1.1 to 1.3 ends at 1.
    f.waveform->setVisibleRange (-0.4f, -0.2f);
    EXPECT_FLOAT_EQ (f.waveform->getViewStart(), 0.0f);
    EXPECT_FLOAT_EQ (f.waveform->getViewEnd(), 0.2f);
    f.waveform->setVisibleRange (1.1f, 1.3f);
    EXPECT_FLOAT_EQ (f.waveform->getViewEnd(), 1.0f);
    // A width of 0.001 is below the minimum for 10 s, so it grows to 0.025.
    f.waveform->setVisibleRange (0.5f, 0.501f);
    EXPECT_NEAR (f.waveform->getViewEnd() - f.waveform->getViewStart(), 0.025f, 1.0e-6f);
    // Neither of these two calls may report: the first is not a number and leaves the window
    // alone, the second asks for the window already shown.
    f.waveform->setVisibleRange (std::numeric_limits<float>::quiet_NaN(), 0.4f);
    f.waveform->setVisibleRange (0.5f, 0.501f);
    EXPECT_EQ (reported.size(), 3u) << "unchanged or non-finite windows report nothing";

    // A wheel step zooms around the fraction under the pointer.
    f.waveform->setVisibleRange (0.0f, 1.0f);
    // x = 125 is fraction 0.3 in the full window; zooming must keep it under the pointer.
    const auto anchor = f.waveform->xToFraction (125.0f);
    // The braces zero the other fields, so the step differs from no movement only in deltaY.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    f.waveform->mouseWheelMove (korvo::test::SyntheticMouse::event (*f.waveform, { 125.0f, 50.0f }), wheel);
    EXPECT_LT (f.waveform->getViewEnd() - f.waveform->getViewStart(), 1.0f);
    EXPECT_NEAR (f.waveform->xToFraction (125.0f), anchor, 1.0e-5f);
}

TEST (WaveformViewTest, ZoomedBarsRetryUntilTheyArriveAndTheExportShowsTheSweep)
{
    WaveformFixture f;
    EXPECT_TRUE (f.waveform->hasOwnClock());
    // From here on the test advances the waveform itself with poll, which makes the request counts
    // below exact.
    f.waveform->useExternalClock();
    EXPECT_FALSE (f.waveform->hasOwnClock());
    int requests = 0;
    bool deliver = false;
    // Stands in for a peak supplier that is not ready yet: it answers with an empty list until
    // deliver is set, then with as many bars as were asked for.
    f.waveform->requestPeaksForRange = [&] (float, float, int bars) {
        ++requests;
        return deliver ? std::vector<WaveformPeak> (static_cast<std::size_t> (bars), WaveformPeak { -0.1f, 0.1f }) : std::vector<WaveformPeak> {};
    };
    f.waveform->setVisibleRange (0.2f, 0.4f);
    f.waveform->poll();
    f.waveform->poll();
    // An empty answer leaves the zoom marked as dirty, so each poll asks again.
    EXPECT_EQ (requests, 2);
    EXPECT_TRUE (f.waveform->isZoomDirty());
    EXPECT_EQ (f.waveform->getStack().getBarLayer().getBarCount(), WaveformFixture::sourceBars) << "the old bars stay";
    deliver = true;
    f.waveform->poll();
    EXPECT_FALSE (f.waveform->isZoomDirty());
    // One bar per pixel to the right of the 5 px pad: 405 - 5 = 400.
    EXPECT_EQ (f.waveform->getStack().getBarLayer().getBarCount(), 400);
    EXPECT_FLOAT_EQ (f.waveform->getStack().getBarLayer().getPeaks().front().max, 0.1f);
    f.waveform->poll();
    // Once bars have arrived, another poll makes no new request.
    EXPECT_EQ (requests, 3);

    // Export: no mouse, the sweep in place of the playhead, then the playhead's bar again.
    f.waveform->setVisibleRange (0.0f, 1.0f);
    f.waveform->poll();
    // 50 of 100 is the middle of the track, bar 701 of 1403.
    f.source.postPlayhead (50.0, 100.0);
    f.waveform->refreshPlayhead();
    ASSERT_TRUE (f.waveform->getStack().isPlayheadVisible());
    double now = 1000.0;
    // Replaces the clock, so the sweep's progress depends on the steps below and not on real time.
    f.waveform->nowMs = [&now] { return now; };
    f.exporting = true;
    // The first poll that sees the flag starts the sweep at 1000 ms and shuts out the mouse.
    f.waveform->poll();
    EXPECT_FALSE (f.waveform->isInteractive());
    now += 500.0;
    f.waveform->poll();
    EXPECT_FALSE (f.waveform->getStack().isPlayheadVisible());
    // After 500 ms the sweep has filled from the start to the middle. After 1500 ms it covers the
    // middle to the end, which fits one second of filling followed by one second of emptying from
    // the left.
    EXPECT_EQ (f.waveform->getStack().getHighlightLayer().getSweepBars(), (BarRange { 0, 701 }));
    now += 1000.0;
    f.waveform->poll();
    EXPECT_EQ (f.waveform->getStack().getHighlightLayer().getSweepBars(), (BarRange { 701, 1402 }));
    f.down (65, 50);
    EXPECT_EQ (f.takeLog(), "") << "the waveform ignores the mouse during an export";
    // The flag is only noticed on the next poll, which must bring back mouse input and the
    // playhead and remove the sweep.
    f.exporting = false;
    f.waveform->poll();
    EXPECT_TRUE (f.waveform->isInteractive());
    EXPECT_TRUE (f.waveform->getStack().isPlayheadVisible());
    // The playhead returns to bar 701, at 701 / 1402 = 0.5, and not to where the sweep stopped.
    EXPECT_NEAR (f.waveform->getStack().getPlayheadFraction(), WaveformGeometry::barToFraction (701, WaveformFixture::sourceBars), 1.0e-6f);
    EXPECT_FALSE (f.waveform->getStack().getHighlightLayer().getSweepBars().isValid());
}
