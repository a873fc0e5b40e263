/*
 * Draws the strip behind and in front of its bar layer and turns mouse input into requests for a
 * new view window. Saved chops are filled in paint, the bars lie above them as a child, and the
 * window outline comes last in paintOverChildren. Gestures do not write windowStart or windowEnd:
 * they call onWindowChanged, and the strip follows once setViewWindow is called with the result. A
 * drag runs from mouseDown, which fixes the mode and the stored offset or anchor, through
 * mouseDrag to mouseUp, which also treats a press without movement on a saved chop as a click.
 */
#include "plugin/ui/waveform/WaveformMinimap.h"

#include "plugin/core/ApproxEqual.h"

#include <algorithm>
#include <cmath>

WaveformMinimap::WaveformMinimap (WaveformPeakList peaks, int barCount) : bars (std::move (peaks), barCount, 1.0f, 0.0f)
{
    // The bars rest at alpha 0.4 and rise to 0.6 while the mouse is over the strip. They must let
    // clicks through, or the minimap under them would get no mouse events.
    bars.setDimAlpha (1.0f);
    bars.setAlpha (0.4f);
    bars.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (bars);
}

float WaveformMinimap::toX (float f) const noexcept { return WaveformGeometry::minimapFractionToX (f, static_cast<float> (getWidth())); }

float WaveformMinimap::toFraction (float x) const noexcept
{
    return WaveformGeometry::minimapXToFraction (x, static_cast<float> (getWidth()));
}

RowBand WaveformMinimap::bandOf (const SavedChopSpan& span) const noexcept
{
    return WaveformGeometry::rowBand (static_cast<float> (getHeight()), span.overlapRow, span.overlapRowCount);
}

float WaveformMinimap::getMinimumWindow() const
{
    return WaveformGeometry::minimumVisibleSpan (getTrackLengthSeconds ? getTrackLengthSeconds() : 0.0f);
}

void WaveformMinimap::setViewWindow (float start, float end)
{
    if (approxEqualF (start, windowStart) && approxEqualF (end, windowEnd))
        return;
    windowStart = start;
    windowEnd = end;
    repaint();
}

void WaveformMinimap::setSavedChops (const std::vector<SavedChopSpan>& spans)
{
    if (spans == savedChops)
        return;
    savedChops = spans;
    // The order holds indices into savedChops, and paint and the hit test use them without a
    // bounds check, so it has to be rebuilt whenever the list is replaced.
    savedChopOrder = WaveformGeometry::sortedSavedChopOrder (savedChops);
    // Hover and press are indices as well, so one past the end of a shorter list is dropped.
    if (hoveredSavedChop >= static_cast<int> (savedChops.size()))
        hoveredSavedChop = -1;
    if (pressedSavedChop >= static_cast<int> (savedChops.size()))
        pressedSavedChop = -1;
    repaint();
}

void WaveformMinimap::setEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled == enabled)
        return;
    enabled = shouldBeEnabled;
    // Ending the drag here keeps a half-finished gesture from going on if the strip is enabled
    // again before the button is released.
    cancelDrag();
    hoveredSavedChop = pressedSavedChop = -1;
    refreshCursor (0.0f, 0.0f);
    repaint();
}

void WaveformMinimap::setCurrentSavedChop (int id, float start, float end)
{
    currentSavedChopId = id;
    currentStart = start;
    currentEnd = end;
    repaint();
}

void WaveformMinimap::cancelDrag()
{
    dragMode = DragMode::none;
    dragMoved = false;
}

// The edge handles win over the inside of the window and reach 5.5 px to either side. When both
// are in reach the nearer one wins and a tie goes to the start: with edges at 100 and 106, x 104
// gives endEdge and x 103 gives startEdge.
WaveformMinimap::DragMode WaveformMinimap::windowHitAt (float x) const noexcept
{
    const auto x0 = toX (windowStart);
    const auto x1 = toX (windowEnd);
    const auto d0 = std::abs (x - x0);
    const auto d1 = std::abs (x - x1);
    if (d0 <= 5.5f)
        return d1 <= 5.5f && d1 < d0 ? DragMode::endEdge : DragMode::startEdge;
    if (d1 <= 5.5f)
        return DragMode::endEdge;
    if (x0 < x && x < x1)
        return DragMode::window;
    return DragMode::none;
}

// Returns an index into savedChops, not a saved chop id, or -1. The first pass walks the paint
// order backwards, so of several chops under the pointer the one drawn last is found. The second
// pass lets narrow chops be hit by looking up to 4 px to the side, but only within the chop's own
// row.
int WaveformMinimap::savedChopAtMinimap (float x, float y) const
{
    for (auto it = savedChopOrder.rbegin(); it != savedChopOrder.rend(); ++it)
    {
        const auto& s = savedChops[static_cast<std::size_t> (*it)];
        const auto band = bandOf (s);
        if (x >= toX (s.startFraction) && x <= toX (s.endFraction) && y >= band.top - 1.0f && y <= band.bottom + 1.0f)
            return *it;
    }
    auto best = -1;
    auto bestDistance = 4.0f;
    for (std::size_t i = 0; i < savedChops.size(); ++i)
    {
        const auto& s = savedChops[i];
        const auto band = bandOf (s);
        if (y < band.top || y > band.bottom)
            continue;
        // The distance is 0 inside the chop. For a chop drawn from 50 to 60 px, x 63 gives max
        // (-13, 3, 0) = 3, which is within reach.
        const auto distance = std::max ({ toX (s.startFraction) - x, x - toX (s.endFraction), 0.0f });
        if (distance > 4.0f)
            continue;
        // Nearly equal distances count as a tie, which the higher overlap row wins.
        const auto tie = best >= 0 && approxEqualF (distance, bestDistance);
        if ((best < 0 || distance < bestDistance) && ! tie)
        {
            best = static_cast<int> (i);
            bestDistance = distance;
        }
        else if (tie && s.overlapRow > savedChops[static_cast<std::size_t> (best)].overlapRow)
            best = static_cast<int> (i);
    }
    return best;
}

void WaveformMinimap::resized() { bars.setBounds (getLocalBounds()); }

void WaveformMinimap::paint (juce::Graphics& g)
{
    for (const auto index : savedChopOrder)
    {
        const auto& s = savedChops[static_cast<std::size_t> (index)];
        const auto left = toX (s.startFraction);
        const auto right = toX (s.endFraction);
        if (right - left <= 0.0f)
            continue;
        const auto band = bandOf (s);
        const juce::Rectangle<float> r (left, band.top, right - left, band.bottom - band.top);
        // Id and both bounds have to match, so a chop whose bounds differ from those last set is
        // not marked as current.
        const auto current = s.savedChopId == currentSavedChopId && approxEqualF (s.startFraction, currentStart)
                             && approxEqualF (s.endFraction, currentEnd);
        // Hover takes precedence over current; the same red is used with falling alpha.
        g.setColour (juce::Colour (index == hoveredSavedChop ? 0xB3FA3E2Du : (current ? 0x6BFA3E2Du : 0x14FA3E2Du)));
        g.fillRoundedRectangle (r, std::min ({ 0.4f * r.getWidth(), 0.4f * r.getHeight(), 3.0f }));
    }
}

void WaveformMinimap::paintOverChildren (juce::Graphics& g)
{
    if (! enabled)
        return;
    const auto height = static_cast<float> (getHeight());
    const auto x0 = toX (windowStart);
    const auto x1 = toX (windowEnd);
    g.setColour (juce::Colour (0xA6100E0Cu));
    // The parts outside the window are darkened. The max calls turn a negative width into 0 when
    // an edge lies beyond the strip's end.
    g.fillRect (juce::Rectangle<float> (5.0f, 0.0f, std::max (x0 - 5.0f, 0.0f), height));
    g.fillRect (juce::Rectangle<float> (x1, 0.0f, std::max (static_cast<float> (getWidth()) - x1, 0.0f), height));
    g.setColour (juce::Colour (0xFFEADFD2u).withAlpha (static_cast<juce::uint8> (mouseOver ? 153 : 102)));
    g.drawRect (juce::Rectangle<float> (x0, 0.0f, x1 - x0, height), 1.0f);
    g.fillRect (juce::Rectangle<float> (x0, 0.0f, 5.0f, height));
    g.fillRect (juce::Rectangle<float> (x1 - 5.0f, 0.0f, 5.0f, height));
}

void WaveformMinimap::mouseDown (const juce::MouseEvent& e)
{
    if (! enabled)
        return;
    // A right click asks for the whole track and leaves no drag running, so later drag events are
    // ignored.
    if (e.mods.isRightButtonDown())
    {
        cancelDrag();
        if (onWindowChanged)
            onWindowChanged (0.0f, 1.0f);
        return;
    }
    const auto f = toFraction (e.position.x);
    const auto length = windowEnd - windowStart;
    dragMoved = false;
    dragMode = windowHitAt (e.position.x);
    // Edges are tested before saved chops, so a window edge lying over a chop can still be
    // gripped.
    pressedSavedChop = dragMode == DragMode::startEdge || dragMode == DragMode::endEdge ? -1 : savedChopAtMinimap (e.position.x, e.position.y);
    if (pressedSavedChop >= 0)
    {
        dragLength = length;
        // The offset is the window start relative to the pointer, so the window does not jump when
        // gripped. Window 0.2 to 0.4 pressed at 0.25 gives -0.05, and moving to 0.35 asks for 0.3
        // to 0.5. A chop pressed outside the window centres the window on the pointer instead,
        // once the drag moves.
        dragOffset = dragMode == DragMode::window ? windowStart - f : -length / 2.0f;
        dragMode = DragMode::window;
    }
    else if (dragMode == DragMode::startEdge)
        dragAnchor = windowEnd;
    else if (dragMode == DragMode::endEdge)
        dragAnchor = windowStart;
    else if (dragMode == DragMode::window)
    {
        dragLength = length;
        dragOffset = windowStart - f;
    }
    else
    {
        // A press on an empty place centres the window there at once and goes on as a window drag.
        // The range is passed on unclamped: f 0.05 with length 0.2 gives -0.05 to 0.15, so the
        // callback has to cope with bounds outside the track.
        if (onWindowChanged)
            onWindowChanged (f - length / 2.0f, f + length / 2.0f);
        dragMode = DragMode::window;
        dragLength = length;
        dragOffset = -length / 2.0f;
    }
    refreshCursor (e.position.x, e.position.y);
}

void WaveformMinimap::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabled || dragMode == DragMode::none)
        return;
    // Once set, the flag stays until the drag ends, so returning to the starting point does not
    // turn a drag back into a click.
    dragMoved = dragMoved || e.getDistanceFromDragStart() > 0;
    const auto f = toFraction (e.position.x);
    const auto minimum = getMinimumWindow();
    if (! onWindowChanged)
        return;
    switch (dragMode)
    {
        case DragMode::window: onWindowChanged (f + dragOffset, f + dragOffset + dragLength); break;
        // The moving edge stops at the minimum length from the anchor: with anchor 0.6 and minimum
        // 0.05, f 0.58 asks for 0.55 to 0.6.
        case DragMode::startEdge: onWindowChanged (std::min (dragAnchor - minimum, f), dragAnchor); break;
        case DragMode::endEdge: onWindowChanged (dragAnchor, std::max (dragAnchor + minimum, f)); break;
        case DragMode::none: break;
    }
}

void WaveformMinimap::mouseUp (const juce::MouseEvent& e)
{
    if (enabled && pressedSavedChop >= 0 && ! dragMoved && pressedSavedChop < static_cast<int> (savedChops.size()))
    {
        const auto& s = savedChops[static_cast<std::size_t> (pressedSavedChop)];
        const auto seconds = getTrackLengthSeconds ? getTrackLengthSeconds() : 0.0f;
        auto length = s.endFraction - s.startFraction;
        // Two seconds are added in total, one on each side. On a 100 s track a chop from 0.30 to
        // 0.34 grows from 0.04 to 0.06 and is shown as 0.29 to 0.35.
        if (seconds > 0.0f)
            length += 2.0f / seconds;
        length = std::clamp (length, getMinimumWindow(), 1.0f);
        const auto centre = (s.startFraction + s.endFraction) / 2.0f;
        if (onWindowChanged)
            onWindowChanged (centre - length / 2.0f, centre + length / 2.0f);
    }
    pressedSavedChop = -1;
    cancelDrag();
    refreshCursor (e.position.x, e.position.y);
}

void WaveformMinimap::mouseMove (const juce::MouseEvent& e)
{
    // Hovering is followed and reported while the strip is disabled too; the callback gets the
    // saved chop's id, not its index.
    const auto hovered = savedChopAtMinimap (e.position.x, e.position.y);
    if (hovered != hoveredSavedChop)
    {
        hoveredSavedChop = hovered;
        repaint();
    }
    if (onHover)
        onHover (toFraction (e.position.x), hovered >= 0 ? savedChops[static_cast<std::size_t> (hovered)].savedChopId : -1);
    refreshCursor (e.position.x, e.position.y);
}

void WaveformMinimap::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    bars.setAlpha (0.6f);
    repaint();
}

void WaveformMinimap::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    if (hoveredSavedChop >= 0)
        repaint();
    hoveredSavedChop = -1;
    if (onHoverEnded)
        onHoverEnded();
    bars.setAlpha (0.4f);
    repaint();
}

// Scales both sides of the window by the same ratio, so the anchor keeps its relative place.
// Window 0.2 to 0.6 with anchor 0.3 and factor 0.5 becomes 0.25 to 0.45, the anchor a quarter of
// the way in both times. A pointer outside the window is clamped to the nearer edge, and an empty
// window keeps ratio 1 to avoid dividing by zero.
void WaveformMinimap::zoomAround (float x, float factor)
{
    const auto length = windowEnd - windowStart;
    const auto anchor = std::clamp (toFraction (x), windowStart, windowEnd);
    const auto next = std::clamp (length * factor, getMinimumWindow(), 1.0f);
    const auto r = length > 0.0f ? next / length : 1.0f;
    if (onWindowChanged)
        onWindowChanged (anchor - (anchor - windowStart) * r, anchor + (windowEnd - anchor) * r);
}

void WaveformMinimap::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // During a drag the wheel is ignored, because the stored length, offset and anchor belong to
    // the window as it was when pressed.
    if (! enabled || dragMode != DragMode::none)
        return;
    if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        // The larger wheel axis decides between panning and zooming. At a width of 517 px, deltaX
        // 0.1 shifts the window by -51.2 / 512 = -0.1 of the track.
        const auto shift = wheel.deltaX * -512.0f / std::max (static_cast<float> (getWidth()) - 5.0f, 1.0f);
        if (onWindowChanged)
            onWindowChanged (windowStart + shift, windowEnd + shift);
        return;
    }
    const auto factor = WaveformGeometry::wheelZoomFactor (wheel.deltaY, wheel.isReversed, wheel.isSmooth);
    zoomAround (e.position.x, factor);
}

void WaveformMinimap::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (! enabled || dragMode != DragMode::none)
        return;
    // A pinch scale above 1 means zooming in, so it is inverted into a length factor: 2 halves the
    // window. Zero or less leaves the length as it is.
    zoomAround (e.position.x, scale <= 0.0f ? 1.0f : 1.0f / scale);
}

void WaveformMinimap::refreshCursor (float x, float y)
{
    using Type = juce::MouseCursor::StandardCursorType;
    auto type = Type::NormalCursor;
    if (enabled)
    {
        // A running drag decides the cursor first, then the edges, then chops and empty places,
        // which can be clicked, and last the inside of the window.
        const auto hit = windowHitAt (x);
        if (dragMode == DragMode::window)
            type = Type::DraggingHandCursor;
        else if (dragMode != DragMode::none || hit == DragMode::startEdge || hit == DragMode::endEdge)
            type = Type::LeftRightResizeCursor;
        else if (savedChopAtMinimap (x, y) >= 0 || hit == DragMode::none)
            type = Type::PointingHandCursor;
        else
            type = Type::DraggingHandCursor;
    }
    // Only a component on screen has a cursor to show.
    if (isShowing())
        setMouseCursor (type);
}
