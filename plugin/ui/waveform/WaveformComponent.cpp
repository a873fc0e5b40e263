/*
 * Turns mouse gestures, model updates and a timer into what the WaveformRenderStack child shows,
 * and reports edits through optional callbacks rather than applying them to its own lists.
 * Positions are fractions of the track from 0 to 1, mapped to pixels through the
 * viewStart..viewEnd window. mouseDown starts at most one drag (a frame, a saved chop, one of its
 * edges or a marker), mouseDrag previews it and mouseUp ends it. The setters can arrive in the
 * middle of a drag, so they check the dragged index against the new list. The timer copies changed
 * peaks from the source under its lock and refreshes the bars.
 */
#include "plugin/ui/waveform/WaveformComponent.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr float tolerance = WaveformGeometry::touchTolerance;
// Fraction of the track that a split must keep from both edges; it is also the shortest gap that
// counts as narrowed and the length a resize has to leave.
constexpr float insideMargin = 0.0005f;

WaveformPeakList copyPeaks (WaveformPeakSource& source, int& barCount)
{
    // List and count are read under one lock, so they belong to the same set of peaks.
    const juce::ScopedLock guard (source.getLock());
    barCount = static_cast<int> (source.getPeaks().size());
    return source.getPeaks();
}

bool approx (float a, float b) noexcept { return approxEqualF (a, b); }

// Positions that come back through pixel arithmetic differ from the model's by a few units of the
// last place; a millionth of the track is far below one pixel at any zoom.
bool samePosition (float a, float b) noexcept { return std::abs (a - b) <= 1.0e-6f; }
} // namespace

WaveformComponent::WaveformComponent (WaveformPeakSource& s, const std::atomic<bool>* exportInProgress, int trackIndex)
    : source (s), exportFlag (exportInProgress), stack ({}, 0, trackIndex)
{
    auto peaks = copyPeaks (source, sourceBarCount);
    stack.setPeaks (std::move (peaks), sourceBarCount);
    // With clicks off, the child leaves the mouse events to this component, where the gestures are
    // handled.
    stack.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (stack);
    refreshPlayhead();
    startTimer (16);
}

WaveformComponent::~WaveformComponent() { stopTimer(); }

// Geometry ------------------------------------------------------------------------------------

float WaveformComponent::fractionToX (float f) const noexcept
{
    return WaveformGeometry::fractionToX (f, viewStart, viewEnd, static_cast<float> (getWidth()));
}

float WaveformComponent::xToFraction (float x) const noexcept
{
    return WaveformGeometry::xToFraction (x, viewStart, viewEnd, static_cast<float> (getWidth()));
}

RowBand WaveformComponent::bandOf (int row, int rowCount) const noexcept
{
    return WaveformGeometry::rowBand (static_cast<float> (getHeight()), row, rowCount);
}

bool WaveformComponent::bandContains (int row, int rowCount, int y) const noexcept
{
    const auto band = bandOf (row, rowCount);
    const auto fy = static_cast<float> (y);
    return fy >= band.top - 1.0f && fy <= band.bottom + 1.0f;
}

// A negative y stands for any row. Callers pass -1 while shift is held, or when they need to know
// whether a frame covers x at all.
bool WaveformComponent::frameRowMatches (const ChopFrameSpan& frame, int y) const noexcept
{
    return y < 0 || frame.overlapRowCount <= 1 || bandContains (frame.overlapRow, frame.overlapRowCount, y);
}

bool WaveformComponent::insideAnySavedChop (float f) const noexcept
{
    return std::any_of (savedChops.begin(), savedChops.end(), [f] (const SavedChopSpan& s) {
        return f >= s.startFraction - tolerance && f <= s.endFraction + tolerance;
    });
}

bool WaveformComponent::insideAnyFrame (float f) const noexcept
{
    return std::any_of (chopFrames.begin(), chopFrames.end(), [f] (const ChopFrameSpan& s) {
        return f >= s.startFraction - tolerance && f <= s.endFraction + tolerance;
    });
}

// Hit tests -----------------------------------------------------------------------------------

int WaveformComponent::chopMarkerAt (int x, int y) const
{
    // Markers can be grabbed in the top strip, y up to 9, within 7.5 px. Since <= replaces the
    // best so far, the later of two equally near markers wins; frozen ones and those inside a
    // saved chop or frame are passed over.
    if (y > 9)
        return -1;
    auto best = -1;
    auto bestDistance = 7.5f;
    for (std::size_t i = 0; i < chopMarkers.size(); ++i)
    {
        const auto& m = chopMarkers[i];
        if (m.frozen || insideAnySavedChop (m.positionFraction) || insideAnyFrame (m.positionFraction))
            continue;
        const auto distance = std::abs (fractionToX (m.positionFraction) + 0.5f - static_cast<float> (x));
        if (distance <= bestDistance)
        {
            best = static_cast<int> (i);
            bestDistance = distance;
        }
    }
    return best;
}

int WaveformComponent::savedChopAt (int x, int y) const
{
    const auto fx = static_cast<float> (x);
    // Searches the order backwards, so of several chops under the pointer the last in
    // savedChopOrder wins. The entries are indices into savedChops, and that index is what comes
    // back.
    for (auto it = savedChopOrder.rbegin(); it != savedChopOrder.rend(); ++it)
    {
        const auto& s = savedChops[static_cast<std::size_t> (*it)];
        if (fx >= fractionToX (s.startFraction) && fx <= fractionToX (s.endFraction) && bandContains (s.overlapRow, s.overlapRowCount, y))
            return *it;
    }
    return -1;
}

SavedChopEdgeHit WaveformComponent::savedChopEdgeAt (int x, int y) const
{
    const auto fx = static_cast<float> (x);
    // Within 5 px of both edges the nearer one is chosen, the start on a tie: in a chop 6 px wide,
    // a pointer 2 px from the left has dl 2 and dr 4 and takes the start.
    const auto edgeOf = [this, fx] (int index) -> SavedChopEdgeHit {
        const auto& s = savedChops[static_cast<std::size_t> (index)];
        const auto dl = std::abs (fx - fractionToX (s.startFraction));
        const auto dr = std::abs (fx - fractionToX (s.endFraction));
        if (dl <= 5.0f || dr <= 5.0f)
            return { index, dl <= dr };
        return {};
    };
    // The chop under the pointer gets first say. The second search reaches edges from up to 5 px
    // outside a chop, where savedChopAt finds nothing or another chop.
    const auto under = savedChopAt (x, y);
    if (under >= 0)
        if (const auto hit = edgeOf (under); hit.index >= 0)
            return hit;
    for (auto it = savedChopOrder.rbegin(); it != savedChopOrder.rend(); ++it)
    {
        const auto& s = savedChops[static_cast<std::size_t> (*it)];
        if (! bandContains (s.overlapRow, s.overlapRowCount, y))
            continue;
        if (const auto hit = edgeOf (*it); hit.index >= 0)
            return hit;
    }
    return {};
}

// Ignores the pointer's row: among chops that cover f the highest overlapRow wins, then the
// shorter one. With 0.1..0.5 and 0.2..0.4 both on row 0, f = 0.3 gives the second.
int WaveformComponent::savedChopContaining (float f) const
{
    auto best = -1;
    for (std::size_t i = 0; i < savedChops.size(); ++i)
    {
        const auto& s = savedChops[i];
        if (f < s.startFraction || f > s.endFraction)
            continue;
        if (best < 0)
        {
            best = static_cast<int> (i);
            continue;
        }
        const auto& b = savedChops[static_cast<std::size_t> (best)];
        if (s.overlapRow > b.overlapRow
            || (s.overlapRow == b.overlapRow && s.endFraction - s.startFraction < b.endFraction - b.startFraction))
            best = static_cast<int> (i);
    }
    return best;
}

// Leaves the edges out and prefers the lowest savedChopId, so the choice follows the ids rather
// than rows or lengths as in savedChopContaining.
int WaveformComponent::savedChopStrictlyContaining (float f) const
{
    auto best = -1;
    for (std::size_t i = 0; i < savedChops.size(); ++i)
    {
        const auto& s = savedChops[i];
        const auto lo = std::min (s.startFraction, s.endFraction);
        const auto hi = std::max (s.startFraction, s.endFraction);
        if (lo < f && f < hi && (best < 0 || s.savedChopId < savedChops[static_cast<std::size_t> (best)].savedChopId))
            best = static_cast<int> (i);
    }
    return best;
}

int WaveformComponent::savedChopForMove (int x, int y) const
{
    if (const auto under = savedChopAt (x, y); under >= 0)
        return under;
    // Beside the chop's own row, a move may still pick it by position, but not where chops
    // overlap: there the pointer does not tell which one is meant, and -1 refuses the move.
    const auto f = xToFraction (static_cast<float> (x));
    if (WaveformGeometry::isInSavedChopOverlap (savedChops, f))
        return -1;
    return savedChopContaining (f);
}

bool WaveformComponent::isStrictlyInside (int index, float f) const
{
    if (index < 0 || index >= static_cast<int> (savedChops.size()))
        return false;
    const auto& s = savedChops[static_cast<std::size_t> (index)];
    // Bounds may arrive reversed, so they are ordered first. In a chop 0.2..0.3, f = 0.2004 is too
    // near the edge for a split and 0.201 is far enough.
    const auto lo = std::min (s.startFraction, s.endFraction);
    const auto hi = std::max (s.startFraction, s.endFraction);
    return f - lo >= insideMargin && hi - f >= insideMargin;
}

int WaveformComponent::findSavedChopByBounds (float a, float b) const
{
    const auto lo = std::min (a, b);
    const auto hi = std::max (a, b);
    for (std::size_t i = 0; i < savedChops.size(); ++i)
        if (approx (savedChops[i].startFraction, lo) && approx (savedChops[i].endFraction, hi))
            return static_cast<int> (i);
    return -1;
}

int WaveformComponent::findSavedChop (float a, float b, int id) const
{
    // An id match needs matching bounds as well; when the chop with that id has other bounds by
    // now, the search goes on by bounds alone and may return a chop with another id.
    if (id >= 0)
        for (std::size_t i = 0; i < savedChops.size(); ++i)
            if (savedChops[i].savedChopId == id && approx (savedChops[i].startFraction, std::min (a, b))
                && approx (savedChops[i].endFraction, std::max (a, b)))
                return static_cast<int> (i);
    return findSavedChopByBounds (a, b);
}

juce::Range<float> WaveformComponent::chopSegmentAround (float f) const
{
    auto start = 0.0f;
    auto end = 1.0f;
    // Relies on markers in ascending order, because the first one beyond f ends the search. With
    // markers at 0.25 and 0.5, f = 0.3 gives 0.25..0.5, f = 0.5 gives 0.5..1, and no markers give
    // the whole track.
    for (const auto& m : chopMarkers)
    {
        if (m.positionFraction <= f)
            start = m.positionFraction;
        else
        {
            end = m.positionFraction;
            break;
        }
    }
    return { start, end };
}

juce::Range<float> WaveformComponent::gapAround (float f, int index) const
{
    // Without peaks there is nothing to select; the negative start makes refreshHoverPreview hide
    // its span.
    if (sourceBarCount <= 0)
        return { -1.0f, -1.0f };
    if (index >= 0 && index < static_cast<int> (savedChops.size()))
        return { savedChops[static_cast<std::size_t> (index)].startFraction, savedChops[static_cast<std::size_t> (index)].endFraction };
    return chopSegmentAround (f);
}

// Starts from the marker segment around f and pulls its ends in to the nearest edges of saved
// chops and frames on the pointer's row. With the segment 0.25..0.75, f = 0.5 and a chop 0.3..0.4,
// the start moves to 0.3, then to 0.4, and the gap is 0.4..0.75.
GapInfo WaveformComponent::gapInfo (float f, int y) const
{
    GapInfo gap;
    if (sourceBarCount <= 0)
        return gap;
    const auto segment = chopSegmentAround (f);
    gap.start = segment.getStart();
    gap.end = segment.getEnd();
    if (! (gap.start < gap.end))
        return gap;
    const auto e = std::clamp (f, gap.start, gap.end);

    struct Raise
    {
        int row = 0, rowCount = 1;
        bool set = false;
    } raised, lowered;
    const auto consider = [&] (float edge, int row, int rowCount) {
        // Each test compares with the bound as narrowed so far, so the nearest edge wins in any
        // order. An edge exactly at e moves the start, which keeps e inside the gap.
        if (gap.start < edge && edge <= e)
        {
            gap.start = edge;
            raised = { row, rowCount, true };
        }
        else if (e < edge && edge < gap.end)
        {
            gap.end = edge;
            lowered = { row, rowCount, true };
        }
    };
    for (const auto& s : savedChops)
        if (y < 0 || bandContains (s.overlapRow, s.overlapRowCount, y))
        {
            consider (s.startFraction, s.overlapRow, s.overlapRowCount);
            consider (s.endFraction, s.overlapRow, s.overlapRowCount);
        }
    // Frames count only when a row is known; without one, saved chops on any row have been
    // considered above and frames stay out.
    if (y >= 0)
        for (const auto& fr : chopFrames)
            if (frameRowMatches (fr, y))
            {
                consider (fr.startFraction, fr.overlapRow, fr.overlapRowCount);
                consider (fr.endFraction, fr.overlapRow, fr.overlapRowCount);
            }
    // The gap takes the row of the edge that moved its start, or else of the one that moved its
    // end.
    if (raised.set)
    {
        gap.row = raised.row;
        gap.rowCount = raised.rowCount;
    }
    else if (lowered.set)
    {
        gap.row = lowered.row;
        gap.rowCount = lowered.rowCount;
    }
    // Callers use narrowed to tell a gap cut by chops or frames from a plain marker segment; a
    // remnant shorter than insideMargin does not count.
    gap.narrowed = ! (approx (gap.start, segment.getStart()) && approx (gap.end, segment.getEnd())) && gap.end - gap.start >= insideMargin;
    return gap;
}

int WaveformComponent::frameAt (int x, int y) const
{
    const auto fx = static_cast<float> (x);
    auto best = -1;
    auto bestWidth = 0.0f;
    for (std::size_t i = 0; i < chopFrames.size(); ++i)
    {
        const auto& fr = chopFrames[i];
        if (! frameRowMatches (fr, y))
            continue;
        const auto L = fractionToX (fr.startFraction);
        const auto R = fractionToX (fr.endFraction);
        // The frame can be hit 3 px beyond its sides. Of several frames the narrowest wins, so a
        // short one inside a long one stays reachable.
        if (fx < L - 3.0f || fx > R + 3.0f)
            continue;
        if (best < 0 || R - L < bestWidth)
        {
            best = static_cast<int> (i);
            bestWidth = R - L;
        }
    }
    return best;
}

int WaveformComponent::frameHandleAt (int x, int y) const
{
    const auto fx = static_cast<float> (x);
    for (auto i = static_cast<int> (chopFrames.size()) - 1; i >= 0; --i)
    {
        const auto& fr = chopFrames[static_cast<std::size_t> (i)];
        if (! frameRowMatches (fr, y))
            continue;
        const auto L = fractionToX (fr.startFraction);
        const auto R = fractionToX (fr.endFraction);
        // An edge has a handle only with 3 px of track beyond it: a frame starting at fraction 0
        // cannot be grabbed at its start, nor one ending at 1 at its end. Handles reach 8 px, and
        // later frames are tried first.
        if ((L - 3.0f >= fractionToX (0.0f) && std::abs (fx - L) <= 8.0f) || (fractionToX (1.0f) >= R + 3.0f && std::abs (fx - R) <= 8.0f))
            return i;
    }
    return -1;
}

int WaveformComponent::frameCloseButtonAt (int x, int y) const
{
    const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
    for (auto i = static_cast<int> (chopFrames.size()) - 1; i >= 0; --i)
    {
        // While command hovers a frame, a click saves it, so its close button is out of play.
        if (i == commandHoveredFrame)
            continue;
        const auto& fr = chopFrames[static_cast<std::size_t> (i)];
        const auto L = fractionToX (fr.startFraction);
        const auto R = fractionToX (fr.endFraction);
        const auto band = bandOf (fr.overlapRow, fr.overlapRowCount);
        if (R - L < 30.0f || band.bottom - band.top < 19.0f)
            continue;
        // A 15 px box at R - 19 and top + 4, grown by 5 px on each side. For R = 200 and top = 0
        // it takes x from 176 to 201 and y from -1 to 24; frames below the limits above have no
        // button.
        if (juce::Rectangle<float> (R - 19.0f - 5.0f, band.top + 4.0f - 5.0f, 25.0f, 25.0f).contains (p))
            return i;
    }
    return -1;
}

WaveformComponent::Cursor WaveformComponent::cursorAt (int x, int y) const
{
    if (! interactive)
        return Cursor::normal;
    // Frame drags and chop moves come before the command key, so pressing it in the middle of one
    // keeps its cursor. The hover tests further down largely follow mouseDown's order, so the
    // cursor announces what a press would do.
    if (grabbedFrame >= 0)
        return frameGrabbedByBody ? Cursor::draggingHand : Cursor::leftRightResize;
    if (movingSavedChop >= 0)
        return Cursor::draggingHand;
    if (commandMode)
        return Cursor::crosshair;
    if (resizingSavedChop >= 0)
        return Cursor::leftRightResize;
    if (draggedChop >= 0)
        return Cursor::draggingHand;
    const auto rowY = shiftHeld ? -1 : y;
    if (altHeld && frameAt (x, rowY) >= 0)
        return Cursor::draggingHand;
    if (frameCloseButtonAt (x, y) >= 0)
        return Cursor::pointingHand;
    if (frameHandleAt (x, rowY) >= 0)
        return Cursor::leftRightResize;
    if (frameAt (x, rowY) >= 0)
        return Cursor::pointingHand;
    if (altHeld && savedChopForMove (x, y) >= 0)
        return Cursor::draggingHand;
    if (savedChopEdgeAt (x, y).index >= 0)
        return Cursor::leftRightResize;
    if (chopMarkerAt (x, y) >= 0)
        return Cursor::draggingHand;
    return Cursor::pointingHand;
}

void WaveformComponent::refreshCursor()
{
    currentCursor = cursorAt (mouseX, mouseY);
    // Only a component on screen has a cursor to show; off screen nothing needs building.
    if (! isShowing())
        return;
    switch (currentCursor)
    {
        case Cursor::normal: setMouseCursor (juce::MouseCursor::NormalCursor); break;
        case Cursor::pointingHand: setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
        case Cursor::draggingHand: setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case Cursor::leftRightResize: setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case Cursor::crosshair: setMouseCursor (juce::MouseCursor::CrosshairCursor); break;
    }
}

// State set by the screen ---------------------------------------------------------------------

void WaveformComponent::clearHoverState()
{
    stack.setHoverSpan ({}, -1);
    stack.setInsertMarker (false, 0.0f, false, false);
    stack.setSavePreview ({});
    stack.setHoveredCloseButton (-1);
    stack.setSplitPreview (false, -1, 0.0f);
    commandHoveredFrame = -1;
}

void WaveformComponent::setInteractive (bool shouldBeInteractive)
{
    interactive = shouldBeInteractive;
    if (! interactive)
    {
        clearHoverState();
        // Forgetting the pointer keeps refreshHoverPreview idle until the next mouseMove.
        mouseInside = false;
    }
    refreshCursor();
}

void WaveformComponent::setModifiers (bool command, bool shift, bool alt)
{
    const auto commandChanged = command != commandMode;
    const auto shiftChanged = shift != shiftHeld;
    const auto altChanged = alt != altHeld;
    commandMode = command;
    shiftHeld = shift;
    altHeld = alt;
    if (shiftChanged || altChanged)
    {
        // Shift and alt change what a hover means to the listener, so it is notified. A command
        // change below clears its previews first, because refreshHoverPreview returns early during
        // a drag or with the pointer outside and would leave them showing.
        refreshHoverPreview (true);
        if (altChanged)
            refreshCursor();
    }
    if (commandChanged)
    {
        commandHoveredFrame = -1;
        stack.setSavePreview ({});
        refreshHoverPreview (false);
        refreshCursor();
    }
}

void WaveformComponent::setChopMarkers (const std::vector<ChopMarker>& markers)
{
    // A model change under a running chop point drag (an undo, a delete from the keyboard) can move
    // another point to the dragged index: the drag ends without a commit.
    if (draggedChop >= 0
        && (draggedChop >= static_cast<int> (markers.size())
            || ! samePosition (markers[static_cast<std::size_t> (draggedChop)].positionFraction, chopDragFrom)))
        cancelChopPointDrag();
    chopMarkers = markers;
    stack.setChopMarkers (markers);
    // The new list holds the marker where the model has it; the dragged position is laid over it
    // again.
    if (draggedChop >= 0)
        stack.setDraggedChopPoint (draggedChop, chopDragPosition, timeLabel (chopDragPosition));
}

void WaveformComponent::setSavedChops (const std::vector<SavedChopSpan>& spans, int revision)
{
    const auto draggedIndex = movingSavedChop >= 0 ? movingSavedChop : resizingSavedChop;
    const auto draggedId = movingSavedChop >= 0 ? movingSavedChopId : resizingSavedChopId;
    savedChops = spans;
    // The order holds indices into savedChops and is rebuilt with it; an old order could point
    // past a shorter list.
    savedChopOrder = WaveformGeometry::sortedSavedChopOrder (savedChops);
    stack.setSavedChops (spans, revision);

    if (draggedIndex >= 0)
    {
        // The drag keeps going only while the same chop still sits at its index: same id, and the
        // part the drag does not change (the other edge, or the length of a move) as it was. A
        // live preview keeps that; an undo or a delete in between does not, and the release would
        // otherwise land on another chop.
        auto same = draggedIndex < static_cast<int> (spans.size());
        if (same)
        {
            const auto& now = spans[static_cast<std::size_t> (draggedIndex)];
            const auto& was = dragSpanAtStart;
            same = now.savedChopId == draggedId;
            if (movingSavedChop >= 0)
                same = same && samePosition (now.endFraction - now.startFraction, was.endFraction - was.startFraction);
            else
                same = same && (resizeStartEdge ? samePosition (now.endFraction, was.endFraction) : samePosition (now.startFraction, was.startFraction));
        }
        // A chop that no longer matches ends the drag without a commit. Otherwise the stack has
        // just received the model's spans, and a drag that has moved puts its preview back over
        // them.
        if (! same)
            cancelSavedChopDrag();
        else if (movingSavedChop >= 0 && moveMoved)
            stack.setMovePreview (movingSavedChop, moveStart, moveStart + moveLength);
        else if (resizingSavedChop >= 0 && resizeMoved)
            stack.setSavedChopEdgeDrag (resizingSavedChop, resizeStartEdge, resizePosition);
    }
    // Lanes hold saved chop indices, which the new list may have shifted.
    refreshHighlightLanes();
}

void WaveformComponent::cancelSavedChopDrag()
{
    // Read before the reset below wipes it. The indices are cleared ahead of the callbacks, so a
    // callback that calls back into this component finds no drag running.
    const auto wasResize = resizingSavedChop >= 0;
    movingSavedChop = movingSavedChopId = -1;
    resizingSavedChop = resizingSavedChopId = -1;
    moveMoved = resizeMoved = false;
    dragStarted = false;
    stack.setEditedSavedChop (-1);
    stack.setMovePreview (-1, 0.0f, 0.0f);
    stack.setSavedChopEdgeDrag (-1, true, 0.0f);
    if (onSavedChopDragFinished)
        onSavedChopDragFinished();
    if (wasResize && onAnchorDragFinished)
        onAnchorDragFinished();
    refreshCursor();
}

void WaveformComponent::cancelChopPointDrag()
{
    draggedChop = -1;
    chopDragMoved = false;
    dragStarted = false;
    stack.setDraggedChopPoint (-1, 0.0f, {});
    stack.setSplitPreview (false, -1, 0.0f);
    if (onAnchorDragFinished)
        onAnchorDragFinished();
    refreshCursor();
}

void WaveformComponent::setChopFrames (const std::vector<ChopFrameSpan>& frames)
{
    if (frames == chopFrames)
        return;
    chopFrames = frames;
    // Only the index is checked: a grabbed frame that dropped off the list ends its drag, while a
    // changed frame keeps it, since a frame moves during a drag through this setter alone.
    if (grabbedFrame >= static_cast<int> (chopFrames.size()))
    {
        grabbedFrame = -1;
        if (onFrameDragFinished)
            onFrameDragFinished();
    }
    refreshFramePill();
    if (pressedFrame >= static_cast<int> (chopFrames.size()))
        pressedFrame = -1;
    stack.setChopFrames (chopFrames);
    // refreshHoverPreview does nothing during a drag, so the hover span is moved along with the
    // grabbed frame here.
    if (grabbedFrame >= 0)
    {
        const auto& fr = chopFrames[static_cast<std::size_t> (grabbedFrame)];
        HoverSpan span;
        span.start = fr.startFraction;
        span.end = fr.endFraction;
        span.visible = true;
        span.isFrame = true;
        span.frameIndex = grabbedFrame;
        stack.setHoverSpan (span, -1);
    }
    refreshHoverPreview (false);
    refreshCursor();
}

void WaveformComponent::setSelectedSpan (const SelectedSpan& span)
{
    selectedSpan = span;
    refreshHighlightLanes();
}

void WaveformComponent::setVoices (const std::array<VoiceSpan, 8>& v)
{
    voices = v;
    refreshHighlightLanes();
}

void WaveformComponent::setExternalSpan (float start, float end, bool visible, int id)
{
    if (! visible)
    {
        stack.setHoverSpan ({}, -1);
        return;
    }
    HoverSpan span;
    span.start = start;
    span.end = end;
    span.visible = true;
    stack.setHoverSpan (span, findSavedChop (start, end, id));
}

HighlightLane WaveformComponent::laneFrom (float a, float b, int id, bool isFrame, bool isGap) const
{
    HighlightLane lane;
    const auto lo = std::min (a, b);
    const auto hi = std::max (a, b);
    lane.visible = true;
    if (isFrame)
    {
        // A pressed frame's present bounds replace the ones passed in, so the highlight follows
        // the frame when it changes while held.
        if (pressedFrame >= 0 && pressedFrame < static_cast<int> (chopFrames.size()))
        {
            const auto& fr = chopFrames[static_cast<std::size_t> (pressedFrame)];
            lane.start = fr.startFraction;
            lane.end = fr.endFraction;
            lane.useFrameRow = true;
            lane.frameIndex = pressedFrame;
        }
        else
        {
            lane.start = lo;
            lane.end = hi;
        }
        return lane;
    }
    if (isGap)
    {
        lane.start = lo;
        lane.end = hi;
        // The row is known for the gap recorded at the last press; a gap with other bounds gets no
        // row of its own.
        if (approx (lo, pressGap.start) && approx (hi, pressGap.end))
        {
            lane.useExplicitRow = pressGap.rowCount > 1;
            lane.row = pressGap.row;
            lane.rowCount = pressGap.rowCount;
        }
        return lane;
    }
    if (const auto index = findSavedChop (lo, hi, id); index >= 0)
    {
        lane.start = lo;
        lane.end = hi;
        lane.savedChopIndex = index;
        return lane;
    }
    if (sourceBarCount <= 0)
        return {};
    // No saved chop has these bounds, so the marker segment at their midpoint is lit instead: with
    // markers at 0.2 and 0.6, a span 0.3..0.5 has midpoint 0.4 and gives 0.2..0.6.
    const auto around = gapAround (std::clamp ((a + b) * 0.5f, 0.0f, 1.0f), -1);
    lane.start = around.getStart();
    lane.end = around.getEnd();
    return lane;
}

void WaveformComponent::refreshHighlightLanes()
{
    WaveformRenderStack::Lanes lanes;
    // Active voices replace the selection; lane k belongs to voice k, and an inactive voice leaves
    // its lane at the default. With no voice active, lane 0 shows the selection.
    const auto anyActive = std::any_of (voices.begin(), voices.end(), [] (const VoiceSpan& v) { return v.active; });
    if (anyActive)
    {
        for (std::size_t k = 0; k < voices.size(); ++k)
            if (voices[k].active)
                lanes[k] = laneFrom (voices[k].start, voices[k].end, voices[k].savedChopId, voices[k].isFrame, voices[k].isGap);
    }
    else if (selectedSpan.visible)
        lanes[0] = laneFrom (selectedSpan.start, selectedSpan.end, selectedSpan.savedChopId, selectedSpan.isFrame, selectedSpan.isGap);

    const auto equal = [] (const HighlightLane& x, const HighlightLane& y) {
        return approx (x.start, y.start) && approx (x.end, y.end) && x.savedChopIndex == y.savedChopIndex && x.useFrameRow == y.useFrameRow
               && x.frameIndex == y.frameIndex && x.useExplicitRow == y.useExplicitRow && x.row == y.row && x.rowCount == y.rowCount
               && x.visible == y.visible;
    };
    // Bounds are compared approximately and rows exactly; an unchanged set of lanes does not reach
    // the stack.
    if (std::equal (lanes.begin(), lanes.end(), highlightLanes.begin(), equal))
        return;
    highlightLanes = lanes;
    stack.setHighlightLanes (lanes);
}

WaveformRenderStack::Spans WaveformComponent::getHighlightSpans() const
{
    WaveformRenderStack::Spans spans;
    for (std::size_t k = 0; k < voices.size(); ++k)
        spans[k] = { voices[k].start, voices[k].position, voices[k].active };
    return spans;
}

int WaveformComponent::getResizingSavedChopId() const noexcept { return resizingSavedChop >= 0 ? resizingSavedChopId : -1; }

// View ----------------------------------------------------------------------------------------

float WaveformComponent::getMinimumVisibleSpan() const
{
    return WaveformGeometry::minimumVisibleSpan (getTrackLengthSeconds ? getTrackLengthSeconds() : 0.0f);
}

void WaveformComponent::setVisibleRange (float a, float b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return;
    const auto lo = std::min (a, b);
    const auto span = std::abs (b - a);
    const auto minSpan = getMinimumVisibleSpan();
    // The length is settled first and then the start is fitted to it, so panning past an end stops
    // there with the zoom intact: 0.9..1.1 has length 0.2 and becomes 0.8..1.0.
    const auto length = span < minSpan ? minSpan : std::min (span, 1.0f);
    const auto start = lo < 0.0f ? 0.0f : std::min (1.0f - length, lo);
    const auto end = start + length;
    if (approx (start, viewStart) && approx (end, viewEnd))
        return;
    viewStart = start;
    viewEnd = end;
    stack.setVisibleRange (start, end);
    // The bars are left for the next timer tick, so a burst of wheel events costs one request for
    // peaks.
    zoomDirty = true;
    if (onVisibleRangeChanged)
        onVisibleRangeChanged (start, end);
}

void WaveformComponent::zoomAround (float anchor, float factor)
{
    const auto length = std::max (viewEnd - viewStart, 0.000001f);
    const auto next = std::clamp (length * factor, getMinimumVisibleSpan(), 1.0f);
    // r comes from the clamped length, so the anchor keeps its place at the zoom limits too,
    // unless setVisibleRange has to shift the view at a track end. View 0.2..0.6, anchor 0.3 and
    // factor 0.5 give r = 0.5 and the view 0.25..0.45.
    const auto r = next / length;
    setVisibleRange (anchor - (anchor - viewStart) * r, anchor + (viewEnd - anchor) * r);
}

bool WaveformComponent::refreshZoomedBars()
{
    // The whole track uses the source's own bars; a zoomed view asks for one bar per pixel of the
    // width less 5. A false result leaves zoomDirty set, so the timer tries again.
    if (viewStart <= 0.0f && viewEnd >= 1.0f)
    {
        int count = 0;
        auto peaks = copyPeaks (source, count);
        stack.setPeaks (std::move (peaks), count);
        return true;
    }
    if (! requestPeaksForRange || getWidth() - 5 <= 0)
        return false;
    const auto peaks = requestPeaksForRange (viewStart * 100.0f, viewEnd * 100.0f, getWidth() - 5);
    if (peaks.empty())
        return false;
    stack.setPeaks (WaveformPeakList (peaks.begin(), peaks.end()), static_cast<int> (peaks.size()));
    return true;
}

void WaveformComponent::resized()
{
    stack.setBounds (getLocalBounds());
    // In the whole view the bars come from the source and do not depend on the width, so only a
    // zoomed view asks again at once.
    if (viewStart > 0.0f || viewEnd < 1.0f)
        zoomDirty = ! refreshZoomedBars();
}

void WaveformComponent::refreshPlayhead()
{
    int bar = -1;
    int count = 0;
    float fraction = 0.0f;
    {
        const juce::ScopedLock guard (source.getLock());
        source.applyPendingPlayhead();
        bar = source.getPlayheadBar();
        count = static_cast<int> (source.getPeaks().size());
        fraction = std::clamp (source.getPlayheadFraction(), 0.0f, 1.0f);
    }
    if (bar < 0 || count <= 0)
    {
        stack.setPlayhead (0.0f, false);
        return;
    }
    // In the whole view the playhead sits on a bar; zoomed in, one source bar may cover many
    // pixels, so the exact fraction is used.
    const auto whole = viewStart <= 0.0f && viewEnd >= 1.0f;
    stack.setPlayhead (whole ? WaveformGeometry::barToFraction (bar, count) : fraction, true);
}

void WaveformComponent::clearPlayhead()
{
    {
        const juce::ScopedLock guard (source.getLock());
        source.applyPendingPlayhead();
        source.takePlayheadMoved();
    }
    stack.setPlayhead (0.0f, false);
}

void WaveformComponent::timerCallback()
{
    const auto exporting = exportFlag != nullptr && exportFlag->load();
    // The first tick with the export flag set remembers the playhead bar and turns interaction
    // off; the first tick after it clears restores the playhead from that bar. sweepActive makes
    // each change run once.
    if (exporting && ! sweepActive)
    {
        {
            const juce::ScopedLock guard (source.getLock());
            source.applyPendingPlayhead();
            savedPlayheadBar = source.getPlayheadBar();
            sourceBarCount = static_cast<int> (source.getPeaks().size());
        }
        sweepStartMs = nowMs();
        sweepActive = true;
        setInteractive (false);
    }
    else if (! exporting && sweepActive)
    {
        sweepActive = false;
        stack.setSweep (0.0f, 0.0f, false);
        const auto visible = savedPlayheadBar >= 0 && sourceBarCount > 0;
        stack.setPlayhead (visible ? WaveformGeometry::barToFraction (savedPlayheadBar, sourceBarCount) : 0.0f, visible);
        interactive = true;
        refreshCursor();
    }

    // Made only when the peaks changed: even an empty list allocates.
    std::optional<WaveformPeakList> peaks;
    int count = 0;
    {
        const juce::ScopedLock guard (source.getLock());
        // The flag and the copy share one lock, so a writer that holds it as well cannot slip a
        // change in between.
        if (source.takeDirty())
        {
            peaks.emplace (source.getPeaks());
            count = static_cast<int> (peaks->size());
        }
    }
    if (peaks.has_value())
    {
        if (onPeaksChanged)
            onPeaksChanged (*peaks, count);
        zoomDirty = true;
        sourceBarCount = count;
    }

    if (zoomDirty && refreshZoomedBars())
        zoomDirty = false;

    if (sweepActive)
    {
        {
            const juce::ScopedLock guard (source.getLock());
            source.applyPendingPlayhead();
            source.takePlayheadMoved();
        }
        if (sourceBarCount > 0)
        {
            // One cycle lasts 2 s. At 500 ms t is 0.25 and the band spans 0..0.5; at 1500 ms t is
            // 0.75 and it spans 0.5..1: it fills from the left, then empties from the left.
            const auto t = std::fmod (nowMs() - sweepStartMs, 2000.0) / 2000.0;
            stack.setPlayhead (0.0f, false);
            if (t < 0.5)
                stack.setSweep (0.0f, static_cast<float> (2.0 * t), true);
            else
                stack.setSweep (static_cast<float> (2.0 * (t - 0.5)), 1.0f, true);
        }
    }
}

// Hover ---------------------------------------------------------------------------------------

bool WaveformComponent::anyDrag() const noexcept
{
    // A held press on a frame or on the waveform is no drag here, so the wheel keeps working
    // during it.
    return draggedChop >= 0 || resizingSavedChop >= 0 || movingSavedChop >= 0 || grabbedFrame >= 0;
}

// Works out from the last mouse position and the modifiers what a press would hit, and gives the
// stack its span, close button, save preview, insert marker and split preview together. Drags are
// left out because they set these previews themselves while they run.
void WaveformComponent::refreshHoverPreview (bool notify)
{
    if (! interactive || ! mouseInside || anyDrag() || getWidth() == 0)
        return;
    if (getWidth() - 5 <= 0)
    {
        stack.setHoverSpan ({}, -1);
        return;
    }
    const auto x = mouseX;
    const auto y = mouseY;
    const auto f = xToFraction (static_cast<float> (x));
    const auto under = savedChopAt (x, y);
    const auto onHandle = chopMarkerAt (x, y) >= 0 || savedChopEdgeAt (x, y).index >= 0;
    // On a marker or a chop edge a shift press locks or merges, so no new chop point is offered
    // there.
    const auto shiftPlace = shiftHeld && ! onHandle;
    const auto frame = frameAt (x, shiftHeld ? -1 : y);
    const auto anyFrame = frameAt (x, -1);
    const auto inOverlap = ! shiftPlace && WaveformGeometry::isInSavedChopOverlap (savedChops, f);
    const auto wantGap = commandMode && ! shiftHeld && under < 0 && frame < 0;
    const auto gap = frame < 0 && under < 0 ? gapInfo (f, y) : GapInfo {};

    HoverSpan span;
    if (frame >= 0)
    {
        const auto& fr = chopFrames[static_cast<std::size_t> (frame)];
        span.start = fr.startFraction;
        span.end = fr.endFraction;
        span.isFrame = true;
        span.frameIndex = frame;
    }
    else if (gap.narrowed || wantGap)
    {
        span.start = gap.start;
        span.end = gap.end;
        span.hasRow = gap.rowCount > 1;
        span.row = gap.row;
        span.rowCount = gap.rowCount;
    }
    else
    {
        const auto around = gapAround (f, under);
        span.start = around.getStart();
        span.end = around.getEnd();
    }
    span.visible = span.start >= 0.0f;
    stack.setHoverSpan (span, under);

    commandHoveredFrame = commandMode && ! shiftHeld && mouseInside && frame >= 0 ? frame : -1;
    // With alt held a press grabs the frame, so its close button does not light up.
    stack.setHoveredCloseButton (altHeld && frame >= 0 ? -1 : frameCloseButtonAt (x, y));

    SavePreview save;
    auto savableStart = -1.0f;
    auto savableEnd = -1.0f;
    // A frame under command is offered for saving as it is. A gap is offered when it is long
    // enough and no saved chop has the same bounds yet; its bounds are then reported to
    // onHoverInfo, otherwise -1.
    if (commandHoveredFrame >= 0)
    {
        const auto& fr = chopFrames[static_cast<std::size_t> (commandHoveredFrame)];
        save = { true, fr.startFraction, fr.endFraction, commandHoveredFrame, 0, 1 };
    }
    else if (wantGap && span.start >= 0.0f && span.end - span.start >= insideMargin && findSavedChopByBounds (span.start, span.end) < 0)
    {
        save = { true, span.start, span.end, -1, gap.row, gap.rowCount };
        savableStart = span.start;
        savableEnd = span.end;
    }
    stack.setSavePreview (save);

    const auto inMarkerZone = y >= 0 && y <= 18;
    auto splitTarget = under;
    // Off the chop's row, the target comes from position alone: shift placement takes the lowest
    // id strictly containing f, and the top 18 px take the highest row.
    if (splitTarget < 0)
        splitTarget = shiftPlace ? savedChopStrictlyContaining (f) : (inMarkerZone ? savedChopContaining (f) : -1);
    const auto altMove = altHeld && ! commandMode && savedChopForMove (x, y) >= 0;
    // Hidden under command, on a marker or edge, over a frame, for an alt move and where saved
    // chops overlap. Shift placement lifts the command and overlap cases.
    const auto markerVisible = ! (commandMode && ! shiftPlace) && ! onHandle && anyFrame < 0 && ! altMove && ! inOverlap;
    stack.setInsertMarker (markerVisible, f, splitTarget >= 0, inMarkerZone || shiftPlace);
    const auto splitOn = markerVisible && (shiftPlace || inMarkerZone) && isStrictlyInside (splitTarget, f);
    stack.setSplitPreview (splitOn, splitOn ? splitTarget : -1, f);

    if (notify && onHoverInfo)
    {
        const auto hoveredId = under >= 0 ? savedChops[static_cast<std::size_t> (under)].savedChopId : -1;
        const auto splitId = splitOn ? savedChops[static_cast<std::size_t> (splitTarget)].savedChopId : -1;
        onHoverInfo (f, hoveredId, frame, splitId, savableStart, savableEnd);
    }
}

void WaveformComponent::mouseMove (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    mouseX = e.x;
    mouseY = e.y;
    mouseInside = true;
    refreshHoverPreview (true);
    refreshCursor();
}

void WaveformComponent::mouseExit (const juce::MouseEvent&)
{
    clearHoverState();
    mouseInside = false;
    if (onHoverEnded)
        onHoverEnded();
}

// Gestures ------------------------------------------------------------------------------------

juce::String WaveformComponent::timeLabel (float fraction) const
{
    const auto length = getTrackLengthSeconds ? getTrackLengthSeconds() : 0.0f;
    // The negated comparison also catches a NaN length, which gives an empty label.
    if (! (length > 0.0f))
        return {};
    return formatDurationText (static_cast<double> (length) * fraction);
}

void WaveformComponent::refreshFramePill()
{
    const auto length = getTrackLengthSeconds ? getTrackLengthSeconds() : 0.0f;
    if (grabbedFrame >= 0 && grabbedFrame < static_cast<int> (chopFrames.size()) && length > 0.0f)
        stack.setFramePill (grabbedFrame, formatDurationText (static_cast<double> (length) * chopFrames[static_cast<std::size_t> (grabbedFrame)].startFraction));
    else
        stack.setFramePill (-1, {});
}

float WaveformComponent::snapToChopPoint (float start, float length, bool includeInsideSavedChops) const
{
    if (chopMarkers.empty())
        return start;
    // A marker within 8 px can attract either end of the span, and the nearest match wins. A
    // marker at 0.5 near the end of a span of length 0.2 gives 0.5 - 0.2 = 0.3 as the new start.
    auto best = 8.0f;
    auto result = start;
    for (const auto& m : chopMarkers)
    {
        if (m.frozen || (! includeInsideSavedChops && insideAnySavedChop (m.positionFraction)))
            continue;
        const auto mx = fractionToX (m.positionFraction);
        // The two position tests keep the span on the track after the snap, give or take the
        // tolerance. At equal distances the start wins, because it matches with <= and the end
        // with <.
        if (m.positionFraction <= 1.0f - length + tolerance)
            if (const auto d = std::abs (mx - fractionToX (start)); d <= best)
            {
                result = m.positionFraction;
                best = d;
            }
        if (m.positionFraction >= length - tolerance)
            if (const auto d = std::abs (mx - fractionToX (start + length)); d < best)
            {
                result = m.positionFraction - length;
                best = d;
            }
    }
    return result;
}

void WaveformComponent::grabFrame (int frame, float f, bool byBody)
{
    grabbedFrame = frame;
    frameDragMoved = false;
    frameGrabbedByBody = byBody;
    // Keeps the grabbed point under the pointer: a frame starting at 0.3 and grabbed at 0.35 has
    // offset -0.05, and a pointer at 0.45 gives the start 0.4. mouseDrag moves the whole frame for
    // a handle grab too; byBody selects the cursor.
    frameGrabOffset = chopFrames[static_cast<std::size_t> (frame)].startFraction - f;
    if (onFrameDragStarted)
        onFrameDragStarted (frame);
    refreshFramePill();
    refreshCursor();
}

// Tries gestures in a fixed order and stops at the first that applies: shift or middle button, alt
// move, right button, command, then the plain press from small targets to large ones. Moving a
// block changes which target wins where several lie under the pointer.
void WaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive || getWidth() == 0)
        return;
    const auto x = e.x;
    const auto y = e.y;
    mouseX = x;
    mouseY = y;
    downPosition = { x, y };
    dragStarted = false;
    const auto f = xToFraction (static_cast<float> (x));
    const auto chop = chopMarkerAt (x, y);
    const auto& mods = e.mods;

    if (mods.isShiftDown() || mods.isMiddleButtonDown())
    {
        if (frameAt (x, -1) >= 0)
            return;
        if (const auto edge = savedChopEdgeAt (x, y); edge.index >= 0)
        {
            const auto& s = savedChops[static_cast<std::size_t> (edge.index)];
            if (onMergeRequested)
                onMergeRequested (edge.startEdge ? s.startFraction : s.endFraction);
        }
        else if (chop >= 0)
        {
            if (onChopPointLockToggled)
                onChopPointLockToggled (chop);
        }
        else if (onChopPointAddRequested)
        {
            const auto under = savedChopAt (x, y);
            onChopPointAddRequested (f, under >= 0 ? savedChops[static_cast<std::size_t> (under)].savedChopId : -1);
        }
        return;
    }

    if (mods.isAltDown() && mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isCtrlDown() && ! commandMode)
    {
        if (const auto frame = frameAt (x, y); frame >= 0)
        {
            grabFrame (frame, f, true);
            return;
        }
        if (const auto index = savedChopForMove (x, y); index >= 0)
        {
            const auto& s = savedChops[static_cast<std::size_t> (index)];
            movingSavedChop = index;
            movingSavedChopId = s.savedChopId;
            // Lets setSavedChops check that the index still means this chop; moveFrom below keeps
            // the origin for mouseUp to compare with.
            dragSpanAtStart = s;
            moveMoved = false;
            moveLength = s.endFraction - s.startFraction;
            moveStart = moveFrom = s.startFraction;
            moveGrabOffset = s.startFraction - f;
            refreshCursor();
            return;
        }
        // Inside an overlap savedChopForMove may refuse to choose, and the press ends here.
        // Outside saved chops an alt press goes on as a plain one.
        if (insideAnySavedChop (f))
            return;
    }

    if (mods.isRightButtonDown())
    {
        if (chop >= 0)
        {
            // Only a locked marker is deleted by a right click; an unlocked one still swallows the
            // click, so no menu opens for the chop or gap behind it.
            if (chopMarkers[static_cast<std::size_t> (chop)].locked && onChopPointDeleteRequested)
                onChopPointDeleteRequested (chop);
            return;
        }
        if (const auto under = savedChopAt (x, y); under >= 0)
        {
            if (onSavedChopContextClick)
                onSavedChopContextClick (savedChops[static_cast<std::size_t> (under)].savedChopId, f, isStrictlyInside (under, f));
            return;
        }
        if (onGapContextClick)
        {
            const auto gap = gapInfo (f, y);
            onGapContextClick (gap.start, gap.end, -1);
        }
        return;
    }

    if (commandMode)
    {
        if (const auto frame = frameAt (x, y); frame >= 0)
        {
            if (onFrameSaveRequested)
                onFrameSaveRequested (frame);
            return;
        }
        if (onCommandClick)
        {
            if (const auto under = savedChopAt (x, y); under >= 0)
                onCommandClick (-1.0f, -1.0f, savedChops[static_cast<std::size_t> (under)].savedChopId);
            else
            {
                const auto gap = gapInfo (f, y);
                onCommandClick (gap.start, gap.end, -1);
            }
        }
        return;
    }

    // Checked before the handles, which reach 8 px around the frame's end and would cover the
    // button's right part.
    if (const auto frame = frameCloseButtonAt (x, y); frame >= 0)
    {
        if (onFrameDeleteRequested)
            onFrameDeleteRequested (frame);
        return;
    }
    if (const auto frame = frameHandleAt (x, y); frame >= 0)
    {
        grabFrame (frame, f, false);
        return;
    }
    if (const auto frame = frameAt (x, y); frame >= 0)
    {
        pressedFrame = frame;
        if (onFramePressed)
            onFramePressed (frame);
        return;
    }
    if (const auto edge = savedChopEdgeAt (x, y); edge.index >= 0)
    {
        const auto& s = savedChops[static_cast<std::size_t> (edge.index)];
        resizingSavedChop = edge.index;
        resizingSavedChopId = s.savedChopId;
        dragSpanAtStart = s;
        resizeStartEdge = edge.startEdge;
        resizeMoved = false;
        resizeFrom = resizePosition = edge.startEdge ? s.startFraction : s.endFraction;
        resizeGrabOffset = resizeFrom - f;
        // The limits leave insideMargin between the edges. Near an end of the track they can come
        // out reversed: the end edge of a chop starting at 0.9998 gets a minimum of 1.0003 above
        // the maximum 1. std::clamp needs ordered limits, so both then collapse to the current
        // edge.
        resizeMin = edge.startEdge ? 0.0f : s.startFraction + insideMargin;
        resizeMax = edge.startEdge ? s.endFraction - insideMargin : 1.0f;
        if (resizeMin > resizeMax)
            resizeMin = resizeMax = resizeFrom;
        refreshCursor();
        return;
    }
    if (chop >= 0)
    {
        draggedChop = chop;
        chopDragMoved = false;
        chopDragPosition = chopDragFrom = chopMarkers[static_cast<std::size_t> (chop)].positionFraction;
        chopDragTargetId = -1;
        chopGrabOffset = chopDragPosition - f;
        stack.setDraggedChopPoint (chop, chopDragPosition, timeLabel (chopDragPosition));
        refreshCursor();
        return;
    }
    // A press in the top 18 px asks for a chop point unless saved chops overlap there or a frame
    // covers x; otherwise it goes on to onWaveformPressed.
    if (y >= 0 && y <= 18 && ! WaveformGeometry::isInSavedChopOverlap (savedChops, f) && frameAt (x, -1) < 0)
    {
        if (onChopPointPlaceRequested)
            onChopPointPlaceRequested (f);
        return;
    }

    // Presses up to x = 6 count as the very start of the view, which makes the exact start easy to
    // hit.
    const auto position = x - 5 <= 1 ? viewStart : f;
    const auto under = savedChopAt (x, y);
    auto id = -1;
    GapInfo gap;
    if (under >= 0)
        id = savedChops[static_cast<std::size_t> (under)].savedChopId;
    else
        gap = gapInfo (position, y);
    // Recorded before the callback, so that lanes refreshed from within it already find the gap's
    // row in laneFrom.
    pressGap = gap;
    if (! onWaveformPressed)
        return;
    const auto result = gap.narrowed ? onWaveformPressed (position, id, gap.start, gap.end) : onWaveformPressed (position, id, -1.0f, -1.0f);
    pressSavedChopId = id;
    // A result of -2 means held without a trigger number: pressHeld makes mouseUp report the
    // release all the same, with -1 as the trigger.
    if (result == -2)
    {
        pressHeld = true;
        pressTrigger = -1;
    }
    else
        pressTrigger = result;
}

void WaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    mouseX = e.x;
    mouseY = e.y;
    if (! dragStarted)
    {
        // Distances that round to 1 px or less are still a click, so a slight jitter does not
        // start an edit. Once past that, dragStarted lets the drag return to its origin.
        if (juce::roundToInt (e.position.getDistanceFrom (downPosition.toFloat())) <= 1)
            return;
        dragStarted = true;
    }
    const auto f = xToFraction (static_cast<float> (e.x));

    if (grabbedFrame >= 0)
    {
        const auto& fr = chopFrames[static_cast<std::size_t> (grabbedFrame)];
        // The frame's length is kept, and markers inside saved chops do not attract it. The frame
        // list is unchanged here: the new start goes to onFrameMoving and takes effect through
        // setChopFrames.
        const auto start = snapToChopPoint (f + frameGrabOffset, fr.endFraction - fr.startFraction, false);
        frameDragMoved = true;
        if (onFrameMoving)
            onFrameMoving (grabbedFrame, start);
        return;
    }
    if (movingSavedChop >= 0)
    {
        // The start is announced on the first real movement, so a click on a chop opens no move.
        if (! moveMoved)
        {
            moveMoved = true;
            if (onSavedChopMoveStarted)
                onSavedChopMoveStarted (movingSavedChopId);
            stack.setEditedSavedChop (movingSavedChopId);
        }
        const auto maxStart = std::max (1.0f - moveLength, 0.0f);
        // Clamped before the snap so that distances are measured from a reachable position, and
        // again after it because the snap tolerates a slight overshoot. A chop of length 0.3 can
        // start at 0.7 at most.
        const auto start = std::clamp (snapToChopPoint (std::clamp (f + moveGrabOffset, 0.0f, maxStart), moveLength, true), 0.0f, maxStart);
        moveStart = start;
        stack.setMovePreview (movingSavedChop, start, start + moveLength);
        HoverSpan span;
        span.start = start;
        span.end = start + moveLength;
        span.visible = true;
        stack.setHoverSpan (span, movingSavedChop);
        if (onSavedChopMoving)
            onSavedChopMoving (movingSavedChopId, start, start + moveLength);
        return;
    }
    if (resizingSavedChop >= 0)
    {
        if (! resizeMoved)
        {
            resizeMoved = true;
            stack.setEditedSavedChop (resizingSavedChopId);
        }
        // Markers beyond the limits are skipped, so the snap cannot push the edge past the chop's
        // other one. Distances count in pixels, up to 8, so zooming in makes the snap finer in
        // track terms.
        auto position = std::clamp (f + resizeGrabOffset, resizeMin, resizeMax);
        auto best = 8.0f;
        auto snapped = position;
        for (const auto& m : chopMarkers)
        {
            if (m.frozen || m.positionFraction < resizeMin || m.positionFraction > resizeMax)
                continue;
            const auto d = std::abs (fractionToX (m.positionFraction) - fractionToX (position));
            if (d <= best)
            {
                best = d;
                snapped = m.positionFraction;
            }
        }
        position = snapped;
        resizePosition = position;
        stack.setSavedChopEdgeDrag (resizingSavedChop, resizeStartEdge, position);
        if (onSavedChopResizing)
            onSavedChopResizing (resizingSavedChopId, resizeStartEdge, resizeFrom, position);
        return;
    }
    if (draggedChop >= 0)
    {
        chopDragMoved = true;
        const auto position = std::clamp (f + chopGrabOffset, 0.0f, 1.0f);
        chopDragPosition = position;
        stack.setDraggedChopPoint (draggedChop, position, timeLabel (position));
        auto target = -1;
        // The chop on the pointer's row is preferred; without one, the lowest id containing the
        // position is taken. The id is stored rather than the index, since the list may be
        // replaced before the release.
        for (auto it = savedChopOrder.rbegin(); it != savedChopOrder.rend() && target < 0; ++it)
        {
            const auto& s = savedChops[static_cast<std::size_t> (*it)];
            if (std::min (s.startFraction, s.endFraction) < position && position < std::max (s.startFraction, s.endFraction)
                && bandContains (s.overlapRow, s.overlapRowCount, e.y))
                target = *it;
        }
        if (target < 0)
            target = savedChopStrictlyContaining (position);
        chopDragTargetId = target >= 0 ? savedChops[static_cast<std::size_t> (target)].savedChopId : -1;
        const auto splitOn = isStrictlyInside (target, position);
        stack.setSplitPreview (splitOn, splitOn ? target : -1, position);
        if (onChopPointDragging)
            onChopPointDragging (draggedChop, position, splitOn ? chopDragTargetId : -1);
    }
}

void WaveformComponent::mouseUp (const juce::MouseEvent&)
{
    // The state is copied and cleared before onPressReleased, so a callback that leads back into
    // this component finds it reset.
    if (pressTrigger >= 0 || pressSavedChopId >= 0 || pressHeld)
    {
        const auto trigger = pressTrigger;
        pressTrigger = -1;
        pressSavedChopId = -1;
        pressHeld = false;
        if (onPressReleased)
            onPressReleased (trigger);
    }
    if (pressedFrame >= 0)
    {
        pressedFrame = -1;
        if (onFrameReleased)
            onFrameReleased();
    }

    if (grabbedFrame >= 0)
    {
        grabbedFrame = -1;
        if (onFrameDragFinished)
            onFrameDragFinished();
        stack.setFramePill (-1, {});
        refreshHoverPreview (false);
    }
    else if (movingSavedChop >= 0)
    {
        const auto id = movingSavedChopId;
        // A move that ends where it began changes nothing, so it records nothing.
        const auto moved = moveMoved && ! samePosition (moveStart, moveFrom);
        // Reset before the commit: a listener that answers with setSavedChops would otherwise meet
        // a running drag and have the move preview put back.
        movingSavedChop = movingSavedChopId = -1;
        stack.setEditedSavedChop (-1);
        if (moved && id >= 0 && onSavedChopMoved)
            onSavedChopMoved (id, moveStart);
        if (onSavedChopDragFinished)
            onSavedChopDragFinished();
        refreshHoverPreview (false);
    }
    else if (resizingSavedChop >= 0)
    {
        const auto id = resizingSavedChopId;
        const auto moved = resizeMoved && ! samePosition (resizePosition, resizeFrom);
        resizingSavedChop = resizingSavedChopId = -1;
        if (resizeMoved)
            stack.setEditedSavedChop (-1);
        if (moved && id >= 0 && onSavedChopResized)
            onSavedChopResized (id, resizeStartEdge, resizePosition);
        if (onSavedChopDragFinished)
            onSavedChopDragFinished();
        if (onAnchorDragFinished)
            onAnchorDragFinished();
    }
    else if (draggedChop >= 0)
    {
        const auto chop = draggedChop;
        const auto moved = chopDragMoved && ! samePosition (chopDragPosition, chopDragFrom);
        // The drop splits a saved chop only where the split was previewed, never a sliver at its edge.
        auto target = -1;
        // Looked up by id again, since the chops may have changed after the last mouseDrag; if
        // that chop is gone, target stays -1 and the point moves without a split.
        for (std::size_t i = 0; i < savedChops.size(); ++i)
            if (savedChops[i].savedChopId == chopDragTargetId && isStrictlyInside (static_cast<int> (i), chopDragPosition))
                target = chopDragTargetId;
        // Cleared before onChopPointMoved: if the listener answers with setChopMarkers, the marker
        // no longer sits at chopDragFrom, and a drag still marked as running would be cancelled,
        // reporting its end twice.
        draggedChop = -1;
        if (moved && onChopPointMoved)
            onChopPointMoved (chop, chopDragPosition, target);
        stack.setDraggedChopPoint (-1, 0.0f, {});
        stack.setSplitPreview (false, -1, 0.0f);
        if (onAnchorDragFinished)
            onAnchorDragFinished();
    }
    dragStarted = false;
    refreshCursor();
}

void WaveformComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! interactive || anyDrag())
        return;
    if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        // A pan moves the view by a share of what it shows: with 512 px of bars and deltaX 0.1 the
        // shift is -0.1 of the visible span. Multiplying by the span keeps the speed in pixels the
        // same at any zoom.
        const auto shift = wheel.deltaX * -512.0f / std::max (static_cast<float> (getWidth()) - 5.0f, 1.0f) * (viewEnd - viewStart);
        setVisibleRange (viewStart + shift, viewEnd + shift);
        return;
    }
    const auto factor = WaveformGeometry::wheelZoomFactor (wheel.deltaY, wheel.isReversed, wheel.isSmooth);
    zoomAround (xToFraction (e.position.x), factor);
}

void WaveformComponent::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (! interactive || anyDrag())
        return;
    // A scale of 2 gives factor 0.5 and halves the visible span; a scale of 0 or less is treated
    // as no change rather than divided by.
    zoomAround (xToFraction (e.position.x), scale <= 0.0f ? 1.0f : 1.0f / scale);
}
