/*
 * Lets the user edit one lane of a chop as a line of points, working on a local copy.
 * reloadFromModel fills that copy, the mouse handlers change it, and commitLane writes the whole
 * lane back. A drag starts in mouseDown, is previewed by mouseDrag and is handed on for recording
 * in mouseUp, with dragPoint marking that it is under way; a right-click delete commits at once.
 * Positions run from 0 to 100 percent and values follow the lane's range. Content and hover marker
 * sit on separate layers, so a plain mouse move need not redraw the waveform.
 */
#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"

#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

#include <algorithm>
#include <cmath>

namespace
{
// Drawn half as wide as the area that grabs it: a pointHitRadius of 7 makes the target 14 px
// across.
constexpr float pointDiameter = 7.0f;
constexpr float gridLabelHeight = 9.0f;
constexpr float hoverThrottleMs = 9.0f;

// Returns a reference into chop, so the caller must keep chop alive until it has copied the lane.
// An unlisted index falls to volume.
const AutomationLane& laneOfChop (const SavedChop& chop, int laneIndex)
{
    switch (laneIndex)
    {
        case SavedChopSoundCommands::speedLane: return chop.speedLane;
        case SavedChopSoundCommands::pitchLane: return chop.pitchLane;
        case SavedChopSoundCommands::tempoLane: return chop.tempoLane;
        default: return chop.volumeLane;
    }
}

juce::String valueText (float value)
{
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
}

juce::String positionText (float position)
{
    return juce::String ((int) (position + 0.5f));
}

juce::String gridLabel (float value)
{
    const auto whole = (int) std::lround (value);
    return whole > 0 ? "+" + juce::String (whole) : juce::String (whole);
}
} // namespace

ChopAutomationMiniGraph::ChopAutomationMiniGraph (EditorCommands& editorCommands)
    : ChopGraphComponent (editorCommands), font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), gridLabelHeight))
{
    // An empty lane until a chop is loaded: with no points, nothing can be hit, dragged or added
    // to.
    lane.count = 0;
    dragStartLane = lane;
}

ChopAutomationMiniGraph::~ChopAutomationMiniGraph() = default;

// Lanes and geometry -------------------------------------------------------------------------------

juce::Colour ChopAutomationMiniGraph::laneColour (int index)
{
    switch (index)
    {
        case SavedChopSoundCommands::speedLane: return juce::Colour (0xFF3888F7);
        case SavedChopSoundCommands::pitchLane: return juce::Colour (0xFFEF4444);
        case SavedChopSoundCommands::tempoLane: return juce::Colour (0xFFF59E0B);
        default: return juce::Colour (0xFF22C55E);
    }
}

juce::String ChopAutomationMiniGraph::laneUnit (int index)
{
    switch (index)
    {
        case SavedChopSoundCommands::tempoLane: return "BPM";
        case SavedChopSoundCommands::volumeLane: return "dB";
        default: return "st";
    }
}

float ChopAutomationMiniGraph::rangeMin() const noexcept { return SavedChopSoundCommands::automationLaneMin (laneIndex, fullRange); }
float ChopAutomationMiniGraph::rangeMax() const noexcept { return SavedChopSoundCommands::automationLaneMax (laneIndex, fullRange); }

juce::Rectangle<float> ChopAutomationMiniGraph::getPlotArea() const
{
    return { plotInset, plotInset, std::max (0.0f, (float) getWidth() - 2.0f * plotInset),
             std::max (0.0f, (float) getHeight() - 2.0f * plotInset) };
}

float ChopAutomationMiniGraph::xOfPosition (float position) const
{
    return plotInset + position / 100.0f * getPlotArea().getWidth();
}

float ChopAutomationMiniGraph::yOfValue (float value) const
{
    const auto plotH = getPlotArea().getHeight();
    const auto span = rangeMax() - rangeMin();
    if (span <= 0.0f)
        return plotInset + plotH / 2.0f;
    // Screen y grows downwards, so the value is measured up from the bottom edge. In a 100 px high
    // component with a range of -12 to 12, the plot is 86 px and 0 lands at 7 + 86 - 43 = 50.
    return plotInset + plotH - plotH * (value - rangeMin()) / span;
}

float ChopAutomationMiniGraph::positionOfX (float x) const
{
    const auto plotW = getPlotArea().getWidth();
    return plotW > 0.0f ? juce::jlimit (0.0f, 100.0f, (x - plotInset) / plotW * 100.0f) : 0.0f;
}

float ChopAutomationMiniGraph::valueOfY (float y) const
{
    const auto plotH = getPlotArea().getHeight();
    if (plotH <= 0.0f)
        return 0.0f;
    return rangeMin() + (rangeMax() - rangeMin()) * juce::jlimit (0.0f, 1.0f, (plotInset + plotH - y) / plotH);
}

float ChopAutomationMiniGraph::snapped (float value) const
{
    // Rounds first and clamps second, so the result stays in range. In the default rounding mode a
    // tie goes to the even number, so 2.5 becomes 2 and 3.5 becomes 4. Points already stored keep
    // their fractions until dragged.
    return snapToWholeUnits ? juce::jlimit (rangeMin(), rangeMax(), (float) std::nearbyint (value)) : value;
}

int ChopAutomationMiniGraph::hitTestPoint (juce::Point<float> position) const
{
    // Where points sit close together the one with the lowest index wins, even if a later one is
    // nearer.
    for (int i = 0; i < lane.count; ++i)
    {
        const auto& p = lane.points[(size_t) i];
        if (juce::Point<float> (xOfPosition (p.position), yOfValue (p.value)).getDistanceFrom (position) <= pointHitRadius)
            return i;
    }
    return -1;
}

float ChopAutomationMiniGraph::gridStep() const
{
    const auto span = rangeMax() - rangeMin();
    const auto plotH = getPlotArea().getHeight();
    if (span <= 0.0f || plotH <= 0.0f)
        return 1.0f;
    // Picks the smallest step that keeps lines at least 8 px apart. With 86 px for a span of 24, a
    // unit is 3.58 px: steps 1 and 2 give 3.6 and 7.2, so 5 is used at 17.9.
    const auto pixelsPerUnit = plotH / span;
    for (const auto step : { 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f })
        if (step * pixelsPerUnit >= 8.0f)
            return step;
    return 100.0f;
}

// Texts --------------------------------------------------------------------------------------------

juce::String ChopAutomationMiniGraph::dragText (int point) const
{
    if (point < 0 || point >= lane.count)
        return {};
    const auto& p = lane.points[(size_t) point];
    return positionText (p.position) + "% of chop -> " + valueText (p.value) + " " + laneUnit (laneIndex);
}

juce::String ChopAutomationMiniGraph::hoverLabel (float position, float value) const
{
    return valueText (value) + " " + laneUnit (laneIndex) + " @ " + positionText (position) + "%";
}

juce::String ChopAutomationMiniGraph::hintText() const
{
    juce::String text ("Drag points to shape the curve, click empty space to add, right-click a point to delete");
    if (snapToWholeUnits)
        text << " (snapping to whole " << laneUnit (laneIndex) << ")";
    return text;
}

void ChopAutomationMiniGraph::showText (const juce::String& text)
{
    commands.setInfoText (text);
}

// Model --------------------------------------------------------------------------------------------

void ChopAutomationMiniGraph::setSavedChop (int newTrack, int newSavedChopIndex)
{
    // Clearing dragPoint first makes the later mouseDrag and mouseUp of an unfinished drag return
    // early, so the old chop's edit is never committed to the new one.
    dragPoint = -1;
    selectChop (newTrack, newSavedChopIndex);
    reloadFromModel();
    refreshPeaks();
    contentLayer->repaint();
    pushPlayheads();
    updateHoverPoint (lastMousePosition);
    updateHoverLayer();
}

void ChopAutomationMiniGraph::showLane (int newLaneIndex)
{
    if (newLaneIndex < SavedChopSoundCommands::speedLane || newLaneIndex > SavedChopSoundCommands::volumeLane
        || newLaneIndex == laneIndex)
        return;
    dragPoint = -1;
    abandonGesture();
    laneIndex = newLaneIndex;
    reloadFromModel();
    contentLayer->repaint();
    updateHoverPoint (lastMousePosition);
    updateHoverLayer();
}

void ChopAutomationMiniGraph::reloadAndRepaint()
{
    reloadFromModel();
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopAutomationMiniGraph::reloadFromModel()
{
    const auto chop = reloadChop();
    // The flags are read along with the lane because they set its range and snapping; a stale flag
    // would draw the points at the wrong heights. chop is a local value, so lane has to be a copy,
    // not a reference.
    snapToWholeUnits = chop.snapAutomationPoints;
    fullRange = chop.fullRangeAutomation;
    lane = laneOfChop (chop, laneIndex);
}

void ChopAutomationMiniGraph::savedChopsChanged()
{
    reloadFromModel();
    contentLayer->repaint();
    updateHoverPoint (lastMousePosition);
    updateHoverLayer();
}

void ChopAutomationMiniGraph::commitLane()
{
    commands.savedChopSound().setSavedChopAutomation (track, savedChopIndex, laneIndex, lane);
}

void ChopAutomationMiniGraph::updateHoverPoint (juce::Point<float> position)
{
    const auto hit = ! showsChop() || ! isMouseOver ? -1 : hitTestPoint (position);
    if (hit == hoverPoint)
        return;
    hoverPoint = hit;
    showCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ChopAutomationMiniGraph::updateHoverLayer()
{
    lastHoverUpdateMs = millisecondCounter();
    ChopGraphHoverState state;
    state.colour = laneColour (laneIndex);
    if (showsChop())
    {
        // A dragged point outranks the hovered one, and the count check below covers an index left
        // over from a longer lane.
        const auto point = dragPoint >= 0 ? dragPoint : hoverPoint;
        if (point >= 0 && point < lane.count)
        {
            const auto& p = lane.points[(size_t) point];
            state.visible = state.active = true;
            state.x = xOfPosition (p.position);
            state.y = yOfValue (p.value);
            state.label = hoverLabel (p.position, p.value);
        }
        else if (isMouseOver && lane.count < AutomationLane::maxPoints)
        {
            // Previews where a click would add a point, using the same conversion and snapping as
            // mouseDown; a full lane shows no preview, since a click could add nothing.
            const auto position = positionOfX (lastMousePosition.x);
            const auto value = snapped (valueOfY (lastMousePosition.y));
            state.visible = true;
            state.x = xOfPosition (position);
            state.y = yOfValue (value);
            state.label = hoverLabel (position, value);
        }
    }
    hoverLayer->setHoverState (state);
}

// Painting -----------------------------------------------------------------------------------------

void ChopAutomationMiniGraph::paintContent (juce::Graphics& g)
{
    if (! showsChop())
        return;

    const auto plot = getPlotArea();
    ChopGraphDrawing::drawEnvelopedChopWaveform (g, plot, peakCache.peaks, chopLengthSeconds, envelope, globalFadeOutSeconds(),
                                                 0xF8CA96, 0.08f, 0.22f);

    if (snapToWholeUnits)
    {
        const auto step = gridStep();
        g.setFont (font.withHeight (gridLabelHeight));
        // Grid lines fall on multiples of the step, counted from 0 so that 0 is one of them. For
        // -12 to 12 and step 5, i runs from -2 to 2, giving -10, -5, 0, 5 and 10.
        const auto first = (int) std::ceil (rangeMin() / step);
        const auto last = (int) std::floor (rangeMax() / step);
        for (int i = first; i <= last; ++i)
        {
            const auto v = (float) i * step;
            const auto y = yOfValue (v);
            // The zero line is drawn separately below, with or without snapping, so here 0 gets
            // just its label.
            if (i != 0)
            {
                g.setColour (juce::Colour (0x12FFFFFF));
                g.fillRect (plot.getX(), (float) (int) y, plot.getWidth(), 1.0f);
                // Labels go on even multiples: lines may be 8 px apart, and an 11 px label needs
                // the 16 px that skipping one gives.
                if (i % 2 != 0)
                    continue;
            }
            g.setColour (juce::Colour (0x73FFFFFF));
            g.drawText (gridLabel (v), juce::Rectangle<float> (plot.getX(), y - 5.5f, 24.0f, 11.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    if (plot.getWidth() > 0.0f)
    {
        g.setColour (juce::Colour (0x26FFFFFF));
        g.fillRect (plotInset, (float) (int) yOfValue (0.0f), plot.getWidth(), 1.0f);
    }

    const auto colour = laneColour (laneIndex);
    if (lane.count > 1)
    {
        juce::Path line;
        for (int i = 0; i < lane.count; ++i)
        {
            const juce::Point<float> at { xOfPosition (lane.points[(size_t) i].position), yOfValue (lane.points[(size_t) i].value) };
            if (i == 0)
                line.startNewSubPath (at);
            else
                line.lineTo (at);
        }
        g.setColour (colour.withAlpha ((juce::uint8) 0xE6));
        g.strokePath (line, juce::PathStrokeType (1.5f));
    }

    for (int i = 0; i < lane.count; ++i)
    {
        const auto& p = lane.points[(size_t) i];
        g.setColour (i == dragPoint ? juce::Colours::white : colour);
        g.fillEllipse (juce::Rectangle<float> (pointDiameter, pointDiameter).withCentre ({ xOfPosition (p.position), yOfValue (p.value) }));
    }
}

// Mouse --------------------------------------------------------------------------------------------

void ChopAutomationMiniGraph::trackMouse (const juce::MouseEvent& e, bool always)
{
    // Entering always refreshes text and marker; a move rewrites the text when the hovered point
    // changes and otherwise just moves the marker, at most once per hoverThrottleMs.
    isMouseOver = true;
    lastMousePosition = mousePositionOf (e);
    const auto hit = showsChop() ? hitTestPoint (lastMousePosition) : -1;
    const auto changed = hit != hoverPoint;
    if (changed)
    {
        hoverPoint = hit;
        showCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
    if (changed || always)
        showText (hoverPoint >= 0 ? dragText (hoverPoint) : hintText());
    if (changed || always || (float) (millisecondCounter() - lastHoverUpdateMs) > hoverThrottleMs)
        updateHoverLayer();
}

void ChopAutomationMiniGraph::mouseMove (const juce::MouseEvent& e) { trackMouse (e, false); }
void ChopAutomationMiniGraph::mouseEnter (const juce::MouseEvent& e) { trackMouse (e, true); }

void ChopAutomationMiniGraph::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    hoverPoint = -1;
    showCursor (juce::MouseCursor::NormalCursor);
    updateHoverLayer();
    // A drag goes on outside the component, so its text stays until mouseUp clears it.
    if (dragPoint < 0)
        commands.setInfoText ({});
}

void ChopAutomationMiniGraph::mouseDown (const juce::MouseEvent& e)
{
    if (! showsChop())
        return;

    const auto position = mousePositionOf (e);
    const auto hit = hitTestPoint (position);
    if (e.mods.isRightButtonDown())
    {
        // The first and last points can't be deleted, so a lane keeps both ends. A miss is -1 and
        // leaves here too.
        if (hit <= 0 || hit >= lane.count - 1)
            return;
        std::move (lane.points.begin() + hit + 1, lane.points.begin() + lane.count, lane.points.begin() + hit);
        --lane.count;
        commitLane();
        contentLayer->repaint();
        updateHoverPoint (position);
        updateHoverLayer();
        return;
    }

    // Taken before a point is added, so mouseUp sees the addition itself as a change, and add plus
    // drag are recorded together.
    dragStartLane = lane;
    rememberGestureChop();
    if (hit >= 0)
    {
        dragPoint = hit;
    }
    else
    {
        dragPoint = -1;
        if (lane.count <= 1 || lane.count >= AutomationLane::maxPoints)
            return;

        const auto p = positionOfX (position.x);
        const auto value = snapped (valueOfY (position.y));
        auto m = lane.count;
        for (int i = 0; i < lane.count; ++i)
            if (lane.points[(size_t) i].position > p)
            {
                m = i;
                break;
            }
        // Keeps the first point first even when the click falls before it.
        m = std::max (1, m);
        const auto lower = lane.points[(size_t) (m - 1)].position + minimumPointGap;
        const auto upper = m == lane.count ? 100.0f - minimumPointGap : lane.points[(size_t) m].position - minimumPointGap;
        // No room is left between the neighbours. With points at 40 and 40.15, lower is 40.1 and
        // upper 40.05; past a last point at 100, lower is 100.1 and upper 99.9.
        if (lower > upper)
            return;

        // Shifts from the back since the ranges overlap; the maxPoints check above guarantees the
        // free slot.
        std::move_backward (lane.points.begin() + m, lane.points.begin() + lane.count, lane.points.begin() + lane.count + 1);
        lane.points[(size_t) m] = { juce::jlimit (lower, upper, p), value, 0.0f };
        ++lane.count;
        dragPoint = m;
    }

    showText (dragText (dragPoint));
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopAutomationMiniGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragPoint < 0)
        return;

    lastMousePosition = mousePositionOf (e);
    auto& point = lane.points[(size_t) dragPoint];
    point.value = snapped (valueOfY (lastMousePosition.y));
    // The end points move up and down but keep their position, so the line spans the same stretch
    // of the chop.
    if (dragPoint > 0 && dragPoint < lane.count - 1)
    {
        const auto lower = lane.points[(size_t) (dragPoint - 1)].position + minimumPointGap;
        const auto upper = lane.points[(size_t) (dragPoint + 1)].position - minimumPointGap;
        // Written with max and min since lower can exceed upper when the neighbours are under 0.2
        // apart, which juce::jlimit asserts against. lower then wins.
        point.position = std::max (lower, std::min (upper, positionOfX (lastMousePosition.x)));
    }

    showText (dragText (dragPoint));
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopAutomationMiniGraph::mouseUp (const juce::MouseEvent&)
{
    if (dragPoint < 0)
        return;

    // Cleared before finishGesture, so isDragging() is already false when the commit runs.
    dragPoint = -1;
    // A click that leaves the lane as it was passes false, as there is no edit to record.
    finishGesture (lane != dragStartLane, [this] { commitLane(); });
    updateHoverPoint (lastMousePosition);
    if (isMouseOver)
        showText (hoverPoint >= 0 ? dragText (hoverPoint) : hintText());
    else
        commands.setInfoText ({});
    contentLayer->repaint();
    updateHoverLayer();
}
