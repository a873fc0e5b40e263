/*
 * Draws the chop layer of a waveform: chop points, saved chop outlines, dashed frames, the insert
 * marker and the previews of drags, moves, splits and saves. Positions are kept as fractions and
 * turned into pixels by toX at paint time, so a new view range needs no new data. The setters,
 * apart from setChopFrames, ignore a call that changes nothing and otherwise repaint the span
 * concerned or the whole layer. New markers end a chop point drag, and new saved chops end an edge
 * drag or a move, so a preview must be set after the list it refers to.
 */
#include "plugin/ui/waveform/ChopOverlayComponent.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/ui/waveform/cache/SoftwarePathFill.h"
#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float tolerance = WaveformGeometry::touchTolerance;

// Both ends count as inside and reach out by the tolerance, so a point sitting on an edge is not
// lost to rounding.
bool within (float f, float start, float end) noexcept { return f >= start - tolerance && f <= end + tolerance; }

// Small boxes get smaller corners: 5 by 20 gives 2, while 100 by 40 stops at 3.
float cornerFor (float w, float h) noexcept { return std::min ({ 0.4f * w, 0.4f * h, 3.0f }); }

// The setters measure with this font and paintPill draws with it; the two must match or the pill
// widths come out wrong.
juce::Font labelFont() { return juce::Font (12.0f); }
} // namespace

ChopOverlayComponent::ChopOverlayComponent()
{
    setInterceptsMouseClicks (false, false);
    // Chop points, outlines and labels cover little of the layer: only their tiles are blended.
    setCachedComponentImage (new SparseCachedComponentImage (*this));
}

float ChopOverlayComponent::toX (float f) const noexcept
{
    return WaveformGeometry::fractionToX (f, viewStart, viewEnd, static_cast<float> (getWidth()));
}

// Takes the ends in either order and covers the full height. Pixels 10 to 20 with a widening of 7
// give 3 to 27, room for strokes and markers that stick out past the span.
juce::Rectangle<int> ChopOverlayComponent::spanArea (float start, float end, float widen) const noexcept
{
    const auto left = toX (std::min (start, end));
    const auto right = toX (std::max (start, end));
    return juce::Rectangle<float> (left - widen, 0.0f, std::max (right - left, 0.0f) + 2.0f * widen, static_cast<float> (getHeight()))
        .getSmallestIntegerContainer();
}

void ChopOverlayComponent::repaintSavedChop (int index)
{
    // An index of -1 stands for no span, so setters can pass their old and new index here
    // untested.
    if (index < 0 || index >= static_cast<int> (savedChops.size()))
        return;
    // A drag changes how the chop points under the span's own place are drawn as well as where
    // the span is drawn, so both places are drawn again.
    const auto& span = savedChops[static_cast<std::size_t> (index)];
    const auto bounds = dragAdjustedBounds (index);
    repaint (spanArea (bounds.getStart(), bounds.getEnd(), 7.0f).getUnion (spanArea (span.startFraction, span.endFraction, 7.0f)));
}

void ChopOverlayComponent::repaintInsertMarker()
{
    repaint (juce::Rectangle<float> (toX (insertPosition) - 9.0f, 0.0f, 18.0f, static_cast<float> (getHeight())).getSmallestIntegerContainer());
}

void ChopOverlayComponent::setShowLabels (bool show)
{
    if (show != showLabels)
    {
        showLabels = show;
        repaint();
    }
}

void ChopOverlayComponent::setVisibleRange (float start, float end)
{
    if (start == viewStart && end == viewEnd)
        return;
    viewStart = start;
    viewEnd = end;
    repaint();
}

void ChopOverlayComponent::setChopMarkers (const std::vector<ChopMarker>& markers)
{
    // Read before the reset below: equal markers would otherwise return without a repaint and
    // leave the label on screen.
    const auto hadDragLabel = draggedChopIndex >= 0 && dragLabel.isNotEmpty();
    draggedChopIndex = -1;
    if (markers == chopMarkers)
    {
        if (hadDragLabel)
            repaint();
        return;
    }
    chopMarkers = markers;
    repaint();
}

void ChopOverlayComponent::setSavedChops (const std::vector<SavedChopSpan>& spans, int revision)
{
    // The previews are dropped even when the spans are the same, and a span drawn at a previewed
    // place must then go back to its own.
    const auto previewCleared = edgeDrag.active || move.active;
    edgeDrag = {};
    move = {};
    // A new revision counts as a change even if the spans compare equal.
    const auto changed = spans != savedChops || revision != savedChopsRevision;
    if (changed)
    {
        savedChops = spans;
        savedChopsRevision = revision;
        // The order holds indices into savedChops, so both are replaced together; paintSavedChops
        // uses them without a range test.
        savedChopOrder = WaveformGeometry::sortedSavedChopOrder (savedChops);
        // With three spans left, a hovered index of 3 no longer exists and becomes -1. An index
        // still in range is kept, though it may now mean another span.
        if (hoveredSavedChopIndex >= static_cast<int> (savedChops.size()))
            hoveredSavedChopIndex = -1;
        if (split.savedChopIndex >= static_cast<int> (savedChops.size()))
            split = {};
    }
    if (changed || previewCleared)
        repaint();
}

void ChopOverlayComponent::setChopFrames (const std::vector<ChopFrameSpan>& frames)
{
    // The old places are repainted before the list is replaced, as their positions are gone
    // afterwards.
    for (const auto& f : chopFrames)
        repaint (spanArea (f.startFraction, f.endFraction, 6.0f));
    chopFrames = frames;
    for (const auto& f : chopFrames)
        repaint (spanArea (f.startFraction, f.endFraction, 6.0f));
}

void ChopOverlayComponent::setDraggedChopPoint (int index, float position, const juce::String& label)
{
    if (index == draggedChopIndex && position == draggedChopPosition && label == dragLabel)
        return;
    draggedChopIndex = index;
    draggedChopPosition = position;
    dragLabel = label;
    // Measured once here, so that paint can place the label without measuring it each time.
    dragLabelWidth = label.isEmpty() ? 0.0f : labelFont().getStringWidthFloat (label);
    repaint();
}

void ChopOverlayComponent::setEditedSavedChop (int id)
{
    if (id != editedSavedChopId)
    {
        // The edited chop decides which chop points are hidden or dashed, and those may lie
        // anywhere in the layer.
        editedSavedChopId = id;
        repaint();
    }
}

void ChopOverlayComponent::setSavedChopEdgeDrag (int index, bool isStartEdge, float position)
{
    const EdgeDragPreview next { index >= 0, index, isStartEdge, position };
    if (next.active == edgeDrag.active && next.savedChopIndex == edgeDrag.savedChopIndex && next.isStartEdge == edgeDrag.isStartEdge
        && next.position == edgeDrag.position)
        return;
    // Called on both sides of the assignment because repaintSavedChop reads the current preview:
    // the first call clears the old place, the second draws the new one.
    repaintSavedChop (edgeDrag.savedChopIndex);
    edgeDrag = next;
    repaintSavedChop (edgeDrag.savedChopIndex);
}

void ChopOverlayComponent::setMovePreview (int index, float start, float end)
{
    const MovePreview next { index >= 0, index, start, end };
    if (next.active == move.active && next.savedChopIndex == move.savedChopIndex && next.start == move.start && next.end == move.end)
        return;
    // Same order as for an edge drag: the old place needs the old preview.
    repaintSavedChop (move.savedChopIndex);
    move = next;
    repaintSavedChop (move.savedChopIndex);
}

void ChopOverlayComponent::setInsertMarker (bool visible, float position, bool insideSavedChop, bool active)
{
    if (visible == insertVisible && position == insertPosition && insideSavedChop == insertInsideSavedChop && active == insertActive)
        return;
    // Clears the old position, which is still stored at this point; a marker that was not shown
    // has nothing to clear.
    if (insertVisible)
        repaintInsertMarker();
    insertVisible = visible;
    insertPosition = position;
    insertInsideSavedChop = insideSavedChop;
    insertActive = active;
    if (insertVisible)
        repaintInsertMarker();
}

void ChopOverlayComponent::setSavePreview (const SavePreview& preview)
{
    if (preview == save)
        return;
    // A save preview can recolour a frame, add edge markers and hide chop points, so the whole
    // layer is repainted.
    save = preview;
    repaint();
}

void ChopOverlayComponent::setSplitPreview (bool active, int index, float position)
{
    if (active == split.active && index == split.savedChopIndex && position == split.position)
        return;
    // The previous and the new span may differ; an index out of range is ignored for either.
    repaintSavedChop (split.savedChopIndex);
    split = { active, index, position };
    repaintSavedChop (split.savedChopIndex);
}

void ChopOverlayComponent::setHoveredSavedChop (int index)
{
    if (index == hoveredSavedChopIndex)
        return;
    repaintSavedChop (hoveredSavedChopIndex);
    hoveredSavedChopIndex = index;
    repaintSavedChop (hoveredSavedChopIndex);
}

void ChopOverlayComponent::setHoveredCloseButton (int frameIndex)
{
    if (frameIndex != hoveredCloseButtonFrame)
    {
        hoveredCloseButtonFrame = frameIndex;
        repaint();
    }
}

void ChopOverlayComponent::setFramePill (int frameIndex, const juce::String& text)
{
    if (frameIndex == pillFrame && text == pillText)
        return;
    pillFrame = frameIndex;
    pillText = text;
    pillTextWidth = text.isEmpty() ? 0.0f : labelFont().getStringWidthFloat (text);
    repaint();
}

// Gives the span as it is shown now, with a move or edge drag applied, or an empty range for a bad
// index. Painting, repainting and the test for the edited range all go through it, so they agree
// during a drag.
juce::Range<float> ChopOverlayComponent::dragAdjustedBounds (int index) const noexcept
{
    if (index < 0 || index >= static_cast<int> (savedChops.size()))
        return {};
    const auto& span = savedChops[static_cast<std::size_t> (index)];
    // A move replaces both ends and takes precedence over an edge drag.
    if (move.active && move.savedChopIndex == index)
        return { move.start, move.end };
    auto start = span.startFraction;
    auto end = span.endFraction;
    if (edgeDrag.active && edgeDrag.savedChopIndex == index)
        (edgeDrag.isStartEdge ? start : end) = edgeDrag.position;
    // An edge may be dragged past the other one: 0.2 to 0.4 with its start at 0.5 becomes 0.4 to
    // 0.5.
    return { std::min (start, end), std::max (start, end) };
}

bool ChopOverlayComponent::insideEditedRange (float position) const noexcept
{
    // A negative id means that no chop is being edited; without this test it could match spans
    // whose own id is negative.
    if (editedSavedChopId < 0)
        return false;
    for (std::size_t i = 0; i < savedChops.size(); ++i)
        if (savedChops[i].savedChopId == editedSavedChopId)
        {
            // The dragged bounds are used, so chop points turn dashed or plain while the edge
            // passes them.
            const auto bounds = dragAdjustedBounds (static_cast<int> (i));
            return within (position, bounds.getStart(), bounds.getEnd());
        }
    return false;
}

bool ChopOverlayComponent::isHidden (float position) const noexcept
{
    for (const auto& span : savedChops)
        if (span.savedChopId != editedSavedChopId && within (position, span.startFraction, span.endFraction))
            return ! insideEditedRange (position);
    return false;
}

// Tells whether an edge coincides with a chop point. Frozen and hidden points do not count, and a
// dragged point counts at its stored position.
bool ChopOverlayComponent::onChopPoint (float edge) const noexcept
{
    for (const auto& marker : chopMarkers)
        if (! marker.frozen && ! isHidden (marker.positionFraction) && std::abs (marker.positionFraction - edge) <= tolerance)
            return true;
    return false;
}

// The line fills the pixel column at x, and the triangle is centred on the middle of that column:
// for x = 100 it runs from 97 to 104 at the top and ends 5 below.
void ChopOverlayComponent::drawGlyph (juce::Graphics& g, float x, juce::Colour colour) const
{
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (x, 0.0f, 1.0f, static_cast<float> (getHeight())));
    juce::Path triangle;
    triangle.addTriangle (x + 0.5f - 3.5f, 0.0f, x + 0.5f + 3.5f, 0.0f, x + 0.5f, 5.0f);
    g.fillPath (triangle);
}

void ChopOverlayComponent::drawDashedVertical (juce::Graphics& g, float x, float top, float bottom, float dash, float thickness) const
{
    // Dash and gap have the same length.
    const float pattern[] = { dash, dash };
    g.drawDashedLine (juce::Line<float> (x, top, x, bottom), pattern, 2, thickness);
}

void ChopOverlayComponent::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // Order decides what covers what: chop points lie lowest, then the save edges, saved chops,
    // insert marker and frames, with the drag label above them all.
    paintChopPoints (g, clip);

    // A preview with a frame index is shown by paintFrames, which turns that frame red; only one
    // without a frame gets edges here.
    if (save.visible && save.frameIndex < 0)
    {
        g.setColour (juce::Colour (accentRed));
        for (const auto edge : { save.start, save.end })
        {
            const auto x = toX (edge);
            // With several rows the edge stays in its own row, so that it does not cut through the
            // others.
            if (save.rowCount > 1)
            {
                const auto band = WaveformGeometry::rowBand (static_cast<float> (getHeight()), save.row, save.rowCount);
                g.fillRect (juce::Rectangle<float> (x, band.top, 1.0f, band.bottom - band.top));
            }
            else
                drawGlyph (g, x, juce::Colour (accentRed));
        }
    }

    paintSavedChops (g, clip);

    if (insertVisible)
    {
        const auto solid = juce::Colour (insertInsideSavedChop ? accentRed : green);
        // Alpha 0x8C is 140 of 255. The inactive line is thinned further, to about 31, while its
        // triangle keeps 140 and stays easy to find.
        const auto faint = solid.withAlpha (static_cast<juce::uint8> (0x8C));
        const auto x = toX (insertPosition);
        g.setColour (insertActive ? solid : faint.withMultipliedAlpha (0.22f));
        g.fillRect (juce::Rectangle<float> (x, 0.0f, 1.0f, static_cast<float> (getHeight())));
        juce::Path triangle;
        triangle.addTriangle (x + 0.5f - 3.5f, 0.0f, x + 0.5f + 3.5f, 0.0f, x + 0.5f, 5.0f);
        g.setColour (insertActive ? solid : faint);
        g.fillPath (triangle);
        if (insertActive)
        {
            // Angles run clockwise from the top, so this half circle goes from right through below
            // to left and hangs from the layer's upper edge.
            juce::Path arc;
            arc.addCentredArc (x + 0.5f, 0.0f, 9.0f, 9.0f, 0.0f, juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi * 3.0f, true);
            g.setColour (solid);
            g.strokePath (arc, juce::PathStrokeType (1.5f));
        }
    }

    paintFrames (g, clip);

    if (draggedChopIndex >= 0 && dragLabel.isNotEmpty())
    {
        const auto x = toX (draggedChopPosition) + 0.5f;
        const auto w = dragLabelWidth + 6.0f;
        // The label starts 4 past the triangle's half width of 3.5 and flips to the other side if
        // it would not fit. In a layer 500 wide, a 40-wide label at 480 would end at 527.5, so it
        // starts at 432.5 instead.
        auto left = x + 3.5f + 4.0f;
        if (left + w > static_cast<float> (getWidth()))
            left = x - 3.5f - 4.0f - w;
        paintPill (g, { left, 0.0f, w, 16.0f }, dragLabel);
    }
}

void ChopOverlayComponent::paintChopPoints (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const auto height = static_cast<float> (getHeight());
    // The full-height red markers of a save take the place of chop points at the same position.
    // With several rows the red edge is shorter, so the chop point stays.
    const auto skipForSave = [this] (float pos) {
        return save.visible && save.frameIndex < 0 && save.rowCount <= 1
               && (approxEqualF (pos, save.start) || approxEqualF (pos, save.end));
    };
    const auto insideFrame = [this] (float pos) {
        return std::any_of (chopFrames.begin(), chopFrames.end(),
                            [pos] (const ChopFrameSpan& f) { return within (pos, f.startFraction, f.endFraction); });
    };

    // One pass for each kind puts locked points over unlocked ones and frozen points over both,
    // whatever their order in the list.
    for (auto pass = 0; pass < 3; ++pass)
    {
        const auto colour = juce::Colour (pass == 0 ? unlockedColour : (pass == 1 ? lockedColour : frozenColour));
        for (std::size_t i = 0; i < chopMarkers.size(); ++i)
        {
            const auto& marker = chopMarkers[i];
            const auto category = marker.frozen ? 2 : (marker.locked ? 1 : 0);
            if (category != pass)
                continue;
            // The drag position also feeds the tests below, so a point changes its look as it is
            // dragged into or out of a span.
            const auto pos = static_cast<int> (i) == draggedChopIndex ? draggedChopPosition : marker.positionFraction;
            const auto x = toX (pos);
            // Covers x - 5 to x + 6, the triangle with a margin of 2, and skips points outside the
            // area being painted.
            if (! juce::Rectangle<float> (x + 0.5f - 3.5f - 2.0f, 0.0f, 11.0f, height).getSmallestIntegerContainer().intersects (clip))
                continue;
            if (skipForSave (pos))
                continue;
            if (pass < 2)
            {
                // Dashes mark points inside the edited chop, or inside a frame if no saved chop
                // hides them. Frozen points are never dashed: they are drawn whole or not at all.
                if (insideEditedRange (pos) || (! isHidden (pos) && insideFrame (pos)))
                {
                    g.setColour (colour.withMultipliedAlpha (0.8f));
                    drawDashedVertical (g, x + 0.5f, 0.0f, height, 3.0f, 1.0f);
                    continue;
                }
                if (isHidden (pos))
                    continue;
            }
            else if (isHidden (pos))
                continue;
            drawGlyph (g, x, colour);
        }
    }
}

void ChopOverlayComponent::paintSavedChops (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    g.setFont (labelFont());
    const auto drawLabel = [&] (juce::Rectangle<float> r, float stride, const juce::String& text) {
        // No number where it would not be readable: in a box narrower than 18 or in rows closer
        // than 12.
        if (! showLabels || text.isEmpty() || r.getWidth() < 18.0f || stride < 12.0f)
            return;
        // A chop 24 wide gives a text box of 16; from 28 on the box stays at 20.
        const auto boxW = std::min (r.getWidth() - 8.0f, 20.0f);
        const auto boxH = std::min (r.getHeight(), 14.0f);
        // The number is centred on the part in view. A chop from -200 to 100 has 5 to 100 visible,
        // so its number sits at 52.5 instead of out of sight.
        const auto visibleLeft = std::max (5.0f, r.getX());
        const auto visibleRight = std::min (width, r.getRight());
        const auto centre = (visibleLeft + visibleRight) * 0.5f;
        const auto box = juce::Rectangle<float> (centre - boxW * 0.5f, r.getBottom() - 2.0f - boxH, boxW, boxH).toNearestInt();
        g.setColour (juce::Colour (textColour));
        g.drawFittedText (text, box, juce::Justification::centred, 1, 0.7f);
    };
    const auto outline = [&] (juce::Rectangle<float> r, juce::Colour colour) {
        // A layer painted a band of rows at a time meets most outlines in none of its rows; making
        // the stroke costs more than filling it there.
        if (! r.expanded (2.0f).getSmallestIntegerContainer().intersects (clip))
            return;
        g.setColour (colour);
        // Graphics::drawRoundedRectangle's pixels, without waiting on each row of a tall outline.
        const auto& stroke = strokedOutline (r, g.getInternalContext().getPhysicalPixelScaleFactor());
        if (! SoftwarePathFill::fill (g, stroke))
            g.fillPath (stroke);
    };

    for (const auto index : savedChopOrder)
    {
        const auto& span = savedChops[static_cast<std::size_t> (index)];
        const auto bounds = dragAdjustedBounds (index);
        const auto left = toX (bounds.getStart());
        const auto right = toX (bounds.getEnd());
        // Chops beside the view and chops without any width draw nothing.
        if (right < WaveformGeometry::leftPad || left > width || right - left <= 0.0f)
            continue;
        if (! spanArea (bounds.getStart(), bounds.getEnd(), 7.0f).intersects (clip))
            continue;
        const auto band = WaveformGeometry::rowBand (height, span.overlapRow, span.overlapRowCount);
        const auto avail = std::max (height - 5.0f, 1.0f);
        // A row count of zero is treated as one, which also avoids a division by zero below.
        const auto n = std::max (span.overlapRowCount, 1);
        // The distance from one row's top to the next. In a height of 105, two rows of 48 give
        // (100 - 48) / 1 = 52; a single row uses all of the available height.
        const auto stride = n > 1 ? (avail - (band.bottom - band.top)) / static_cast<float> (n - 1) : avail;
        // The hovered outline is opaque, the others about half transparent.
        const auto colour = juce::Colour (index == hoveredSavedChopIndex ? 0xFFFA3E2Du : 0x80FA3E2Du);
        const juce::Rectangle<float> rect (left, band.top, right - left, band.bottom - band.top);
        // Ids count from 0 and labels from 1, so id 0 shows 1. A negative id gives an empty text,
        // which drawLabel skips.
        const auto number = span.savedChopId >= 0 ? juce::String (span.savedChopId + 1) : juce::String();
        if (split.active && split.savedChopIndex == index)
        {
            const auto splitX = toX (split.position);
            // The halves leave a gap of 4 around the split: 100 to 200 split at 150 gives 100 to
            // 148 and 152 to 200. Close to an end, the limits stop a half at zero width instead of
            // letting it turn inside out.
            const auto leftPart = rect.withRight (std::max (splitX - 2.0f, left));
            const auto rightPart = rect.withLeft (std::min (splitX + 2.0f, right));
            outline (leftPart, colour);
            outline (rightPart, colour);
            drawLabel (leftPart, stride, number);
            // The right half is numbered one above the count of saved chops: with four of them it
            // shows 5.
            drawLabel (rightPart, stride, juce::String (static_cast<int> (savedChops.size()) + 1));
        }
        else
        {
            outline (rect, colour);
            drawLabel (rect, stride, number);
        }
    }

    // A second loop, so that these marks lie over all the outlines. An edge of the edited chop
    // that meets a chop point gets a full-height dashed line, which also follows a drag.
    for (std::size_t i = 0; i < savedChops.size(); ++i)
    {
        if (savedChops[i].savedChopId != editedSavedChopId || editedSavedChopId < 0)
            continue;
        const auto bounds = dragAdjustedBounds (static_cast<int> (i));
        g.setColour (juce::Colour (coincidenceColour));
        for (const auto edge : { bounds.getStart(), bounds.getEnd() })
            if (onChopPoint (edge))
                drawDashedVertical (g, toX (edge), 0.0f, height, 3.0f, 1.0f);
    }
}

// Returns the stroke for an outline, from the list if the same area and scale were asked for
// before. With ten saved chops the list is emptied once it holds 48 entries. The reference may end
// with the next call, which can clear or grow the list, so use it at once.
const juce::Path& ChopOverlayComponent::strokedOutline (juce::Rectangle<float> r, float scale)
{
    for (const auto& kept : strokedOutlines)
        if (kept.area == r && kept.scale == scale)
            return kept.stroke;
    // Enough for every outline of a few views; a paint of more starts the list again.
    if (strokedOutlines.size() >= 4 * savedChops.size() + 8)
        strokedOutlines.clear();
    juce::Path path;
    path.addRoundedRectangle (r, cornerFor (r.getWidth(), r.getHeight()));
    StrokedOutline made { r, scale, {} };
    // The scale is passed as extra accuracy, so curves stay smooth on dense displays; that is why
    // it is part of the match above.
    juce::PathStrokeType (1.0f).createStrokedPath (made.stroke, path, {}, scale);
    strokedOutlines.push_back (std::move (made));
    return strokedOutlines.back().stroke;
}

void ChopOverlayComponent::paintPill (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text) const
{
    g.setColour (juce::Colour (pillColour));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (textColour));
    g.setFont (labelFont());
    // The text gets 3 on each side, which is the 6 that callers add to the measured width.
    g.drawFittedText (text, box.reduced (3.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.5f);
}

void ChopOverlayComponent::paintFrames (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const float dash[] = { 4.0f, 4.0f };
    for (std::size_t frameNumber = 0; frameNumber < chopFrames.size(); ++frameNumber)
    {
        const auto& frame = chopFrames[frameNumber];
        const auto index = static_cast<int> (frameNumber);
        if (! spanArea (frame.startFraction, frame.endFraction, 6.0f).intersects (clip))
            continue;
        const auto L = toX (frame.startFraction);
        const auto R = toX (frame.endFraction);
        const auto band = WaveformGeometry::rowBand (height, frame.overlapRow, frame.overlapRowCount);
        const auto top = band.top;
        const auto bottom = band.bottom;
        // The frame about to be saved turns red and loses its close button.
        const auto isPreview = save.visible && save.frameIndex == index;
        const auto colour = juce::Colour (isPreview ? accentRed : green);
        g.setColour (colour);
        g.drawDashedLine ({ L, top + 0.75f, R, top + 0.75f }, dash, 2, 1.5f);
        g.drawDashedLine ({ L, bottom - 0.75f, R, bottom - 0.75f }, dash, 2, 1.5f);

        // The grip is a darker shade of the frame: each channel at 62.5 percent, so 200 becomes
        // 125.
        const auto grip = juce::Colour (static_cast<juce::uint8> (colour.getRed() * 0.625f), static_cast<juce::uint8> (colour.getGreen() * 0.625f),
                                        static_cast<juce::uint8> (colour.getBlue() * 0.625f), colour.getAlpha());
        // The grip keeps 6 clear above and below: a row 24 high gets a grip of 12, and one of 12
        // or less gets none.
        const auto gripHeight = std::min (bottom - top - 12.0f, 18.0f);
        const auto edge = [&] (float x, bool handle) {
            if (handle)
            {
                g.setColour (colour);
                g.fillRoundedRectangle ({ x - 3.0f, top, 6.0f, bottom - top }, 2.0f);
                if (gripHeight > 0.0f)
                {
                    g.setColour (grip);
                    g.fillRoundedRectangle ({ x - 1.0f, top + (bottom - top - gripHeight) / 2.0f, 2.0f, gripHeight }, 1.0f);
                }
            }
            else
            {
                g.setColour (colour);
                g.drawDashedLine ({ x, top, x, bottom }, dash, 2, 1.5f);
            }
        };
        // A handle reaches 3 past its edge and is drawn only where that still lies within the
        // waveform. A frame that begins at fraction 0 has no such room, so its left edge is
        // dashed.
        edge (L, L - 3.0f >= toX (0.0f));
        edge (R, toX (1.0f) >= R + 3.0f);

        g.setColour (juce::Colour (coincidenceColour));
        for (const auto e : { frame.startFraction, frame.endFraction })
            if (onChopPoint (e))
                drawDashedVertical (g, toX (e), 0.0f, height, 3.0f, 1.0f);

        // The button is 15 square and sits 4 below the top, hence the least height of 19. A narrow
        // frame goes without it.
        const auto hasClose = ! isPreview && R - L >= 30.0f && bottom - top >= 19.0f;
        const juce::Rectangle<float> close (R - 4.0f - 15.0f, top + 4.0f, 15.0f, 15.0f);
        if (hasClose)
        {
            const auto base = juce::Colour (green);
            // This layer takes no mouse input; the hovered frame is the one last given to
            // setHoveredCloseButton.
            g.setColour (hoveredCloseButtonFrame == index ? base.brighter (0.2f) : base);
            g.fillRoundedRectangle (close, 3.0f);
            g.setColour (juce::Colours::white);
            const auto inner = close.reduced (3.0f);
            g.drawLine ({ inner.getTopLeft(), inner.getBottomRight() }, 1.5f);
            g.drawLine ({ inner.getTopRight(), inner.getBottomLeft() }, 1.5f);
        }

        if (showLabels && R - L >= 48.0f && frame.label.isNotEmpty())
        {
            // The label is fitted into the visible part of the frame, so it stays readable when
            // the frame runs out of view on either side.
            const auto from = std::max (5.0f, L) + 4.0f;
            const auto to = std::min (width, R) - 4.0f;
            const auto h = std::min (bottom - top, 14.0f);
            g.setColour (juce::Colour (textColour));
            g.setFont (labelFont());
            g.drawFittedText (frame.label, juce::Rectangle<float> (from, bottom - 2.0f - h, to - from, h).toNearestInt(),
                              juce::Justification::centred, 1, 0.5f);
        }

        if (pillFrame == index && pillText.isNotEmpty() && showLabels)
        {
            const auto from = std::max (5.0f, L) + 4.0f;
            // The pill stops 4 before the close button. A frame from 100 to 200 has its button at
            // 181, so the pill may run from 104 to 177.
            const auto to = hasClose ? close.getX() - 4.0f : std::min (width, R) - 4.0f;
            const auto w = std::min (to - from, pillTextWidth + 6.0f);
            // The pill's own padding takes 6, so at that width or less there is no room for text.
            if (w > 6.0f)
                paintPill (g, { from, top + 4.0f, w, std::min (bottom - top - 4.0f, 16.0f) }, pillText);
        }
    }
}
