/*
 * Turns the times and levels of one chop's envelope into pixel positions and turns pointer
 * movement back into times and levels. Painting, hit testing and the hover marker share the same
 * geometry helpers, so a change to the time or level mapping moves them together. Mouse down takes
 * a snapshot, mouse drag rewrites the local envelope from that snapshot, and mouse up hands a copy
 * to the base class, which decides whether it may be committed. The drag handle doubles as the
 * drag flag: while it is set, the base class's poll leaves the envelope alone.
 */
#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"

#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 accent = 0xFFF8CA96;
constexpr float handleDiameter = 8.0f;
constexpr float handleHitDistance = 9.0f;
constexpr float hoverThrottleMs = 9.0f;

// Exact float comparison is enough here, because an untouched field keeps its bits. A drag that
// ends on its starting values therefore counts as no edit.
bool sameEnvelope (const SavedChopEnvelope& a, const SavedChopEnvelope& b)
{
    return a.attackSeconds == b.attackSeconds && a.decaySeconds == b.decaySeconds && a.sustainLevel == b.sustainLevel
        && a.releaseSeconds == b.releaseSeconds && a.fadeInSeconds == b.fadeInSeconds && a.fadeOutSeconds == b.fadeOutSeconds;
}

// A stage may take at most 5 s and no more than the chop leaves it.
float stageLimit (float seconds) { return juce::jlimit (0.0f, ChopEnvelopeGraph::maxStageSeconds, seconds); }
// Expects a limit of at least zero, which stageLimit ensures for the stages: dragging a 0.2 s
// stage by -0.5 s gives 0, not -0.3.
float dragged (float v, float limit) { return v < 0.0f ? 0.0f : std::min (limit, v); }
} // namespace

ChopEnvelopeGraph::ChopEnvelopeGraph (EditorCommands& editorCommands) : ChopGraphComponent (editorCommands) {}

ChopEnvelopeGraph::~ChopEnvelopeGraph() = default;

// Geometry -----------------------------------------------------------------------------------------

juce::Rectangle<float> ChopEnvelopeGraph::getPlotArea() const
{
    // A 212 by 126 component gives a plot of 200 by 100: 6 px come off each side, and the fade
    // strip takes 14 px more from the height. The clamps keep a tiny component from producing a
    // negative size.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    return { plotInset, plotInset, std::max (0.0f, w - 2.0f * plotInset),
             std::max (0.0f, std::max (0.0f, h - fadeStripHeight) - 2.0f * plotInset) };
}

// Has the same left edge and width as the plot, so xOfTime is valid in both.
juce::Rectangle<float> ChopEnvelopeGraph::getFadeStrip() const
{
    return { plotInset, (float) getHeight() - fadeStripHeight, getPlotArea().getWidth(), fadeStripHeight };
}

// With a 2 s chop and a plot 200 px wide, 0.5 s lands at 6 + 200 * 0.25 = 56. Times outside the
// chop stick to the nearest edge, and a chop without a length puts everything at the left edge
// instead of dividing by zero.
float ChopEnvelopeGraph::xOfTime (float seconds) const
{
    if (! (chopLengthSeconds > 0.0f))
        return plotInset;
    return plotInset + getPlotArea().getWidth() * juce::jlimit (0.0f, 1.0f, seconds / chopLengthSeconds);
}

// Levels use the upper half of the plot, since the lower half holds the mirrored curve. At a plot
// height of 100, level 1 is at y 6, level 0.5 at 31 and level 0 at 56, the centre line.
float ChopEnvelopeGraph::yOfLevel (float level) const
{
    const auto plotH = getPlotArea().getHeight();
    return plotInset + plotH / 2.0f - plotH * juce::jlimit (0.0f, 1.0f, level) / 2.0f;
}

float ChopEnvelopeGraph::effectiveFadeOutSeconds() const
{
    const auto fade = ChopGraphDrawing::fadeOutOf (envelope, globalFadeOutSeconds());
    if (fade < 0.0f)
        return 0.0f;
    return std::min (std::max (chopLengthSeconds / 2.0f, 0.0f), fade);
}

// A decay of zero is shown halfway through what attack and release leave, at most 5 s on.
float ChopEnvelopeGraph::displayedDecaySeconds() const
{
    // For a 2 s chop with 0.2 s attack and 0.3 s release the handle sits 0.75 s after the attack.
    // This affects the handle alone: the stored decay stays zero, and the curve and the label use
    // that zero.
    if (chopLengthSeconds > 0.0f && envelope.decaySeconds <= 0.0f)
        return std::min (std::max (0.0f, chopLengthSeconds - envelope.attackSeconds - envelope.releaseSeconds) / 2.0f,
                         maxStageSeconds);
    return envelope.decaySeconds;
}

// Attack and decay are measured from the chop's start, release and fade-out back from its end. The
// decay and release handles share the sustain level, so both move when it changes.
juce::Point<float> ChopEnvelopeGraph::handlePosition (int handle) const
{
    switch (handle)
    {
        case attackHandle: return { xOfTime (envelope.attackSeconds), yOfLevel (1.0f) };
        case decayHandle: return { xOfTime (envelope.attackSeconds + displayedDecaySeconds()), yOfLevel (envelope.sustainLevel) };
        case releaseHandle: return { xOfTime (chopLengthSeconds - envelope.releaseSeconds), yOfLevel (envelope.sustainLevel) };
        case fadeOutHandle: return { xOfTime (chopLengthSeconds - effectiveFadeOutSeconds()), (float) getHeight() - fadeStripHeight / 2.0f };
        default: return {};
    }
}

int ChopEnvelopeGraph::hitTestHandle (juce::Point<float> position) const
{
    if (! showsChop() || ! (chopLengthSeconds > 0.0f))
        return noHandle;

    // The strip goes first and is one large target: a press anywhere in it takes the fade-out
    // handle, however far the dot is.
    const auto strip = getFadeStrip();
    if (position.x >= strip.getX() && position.x < strip.getRight() && position.y >= strip.getY()
        && position.y < (float) getHeight())
        return fadeOutHandle;

    auto best = (int) noHandle;
    auto bestDistance = handleHitDistance;
    for (int handle = attackHandle; handle <= releaseHandle; ++handle)
    {
        const auto distance = handlePosition (handle).getDistanceFrom (position);
        // The comparison includes equality, so a distance of exactly 9 px still hits, and of two
        // handles at the same distance the later one wins: release before decay, decay before
        // attack.
        if (distance <= bestDistance)
        {
            best = handle;
            bestDistance = distance;
        }
    }
    return best;
}

// Texts --------------------------------------------------------------------------------------------

juce::String ChopEnvelopeGraph::formatMilliseconds (float seconds)
{
    // One decimal below 10 ms, general format from there on: 0.0042 s reads "4.2 ms" and 0.25 s
    // reads "250 ms".
    const auto ms = seconds * 1000.0f;
    return (ms < 10.0f ? juce::String (ms, 1) : ChopGraphDrawing::generalNumber ((double) ms)) + " ms";
}

juce::String ChopEnvelopeGraph::handleText (int handle) const
{
    switch (handle)
    {
        case attackHandle: return "Attack: " + formatMilliseconds (envelope.attackSeconds);
        case decayHandle:
            return "Decay: " + formatMilliseconds (envelope.decaySeconds) + ", Sustain: "
                 + ChopGraphDrawing::generalNumber ((double) envelope.sustainLevel * 100.0) + "%";
        case releaseHandle: return "Release: " + formatMilliseconds (envelope.releaseSeconds);
        // Shows the fade in effect, so a chop that inherits the global fade displays that length
        // rather than its negative marker.
        case fadeOutHandle: return "Fade Out: " + formatMilliseconds (effectiveFadeOutSeconds());
        default: return {};
    }
}

void ChopEnvelopeGraph::showHint()
{
    commands.setInfoText (hoverHandle == noHandle
                              ? juce::String ("Drag the attack, decay, and release handles to shape this chop; drag the strip below "
                                              "for its fade out (lengths are source time, so speed scales them)")
                              : handleText (hoverHandle));
}

// Model --------------------------------------------------------------------------------------------

void ChopEnvelopeGraph::setSavedChop (int newTrack, int newSavedChopIndex)
{
    // The drag must end first, because refreshPeaks passes isDragging() on to the peak cache.
    // After that the order matters too: selectChop sets the index that the reload reads, and the
    // reload sets the span that the peaks need.
    dragHandle = noHandle;
    selectChop (newTrack, newSavedChopIndex);
    reloadFromModel();
    refreshPeaks();
    contentLayer->repaint();
    pushPlayheads();
    hoverHandle = noHandle;
    showCursor (juce::MouseCursor::NormalCursor);
    updateHoverLayer();
}

void ChopEnvelopeGraph::reloadFromModel()
{
    reloadChop();
}

// Leaves the peaks to refreshPeaks, which the poll runs right after this call. When finishGesture
// calls it, they wait for the next poll.
void ChopEnvelopeGraph::savedChopsChanged()
{
    reloadFromModel();
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopEnvelopeGraph::updateHoverLayer()
{
    // Stamped on each update, whatever caused it, so that mouseMove measures its pause from the
    // latest one.
    lastHoverUpdateMs = millisecondCounter();
    ChopGraphHoverState state;
    state.colour = juce::Colour (accent);
    // The dragged handle wins over the hovered one, which keeps the marker and label on it when
    // the pointer strays.
    const auto handle = dragHandle != noHandle ? dragHandle : hoverHandle;
    if (showsChop() && handle != noHandle)
    {
        const auto at = handlePosition (handle);
        state.visible = true;
        state.active = true;
        state.x = at.x;
        state.y = at.y;
        state.label = handleText (handle);
    }
    hoverLayer->setHoverState (state);
}

// Painting -----------------------------------------------------------------------------------------

void ChopEnvelopeGraph::paintContent (juce::Graphics& g)
{
    if (! showsChop())
        return;

    const auto plot = getPlotArea();
    const auto globalFade = globalFadeOutSeconds();
    const auto h = (float) getHeight();
    ChopGraphDrawing::drawEnvelopedChopWaveform (g, plot, peakCache.peaks, chopLengthSeconds, envelope, globalFade,
                                                 accent & 0x00FFFFFFu, 0.16f, 0.75f);

    // A width of at least 2 px also keeps n from being zero in the division below.
    if (chopLengthSeconds > 0.0f && plot.getWidth() >= 2.0f)
    {
        const auto n = (int) plot.getWidth();
        const auto mid = plotInset + plot.getHeight() / 2.0f;
        juce::Path curve, mirror;
        // Runs one step past n - 1 so that the curve reaches the chop's end: a 200 px plot gets
        // 201 points, the first at time 0 and the last at the full length.
        for (int i = 0; i <= n; ++i)
        {
            const auto gain = ChopGraphDrawing::chopEnvelopeGainAt (envelope, chopLengthSeconds, globalFade,
                                                                    (float) i * chopLengthSeconds / (float) n);
            const auto x = plotInset + (float) i;
            const auto y = yOfLevel (gain);
            if (i == 0)
            {
                curve.startNewSubPath (x, y);
                // Reflects y about the centre line: with the centre at 56, a point at 31 is
                // mirrored to 81.
                mirror.startNewSubPath (x, 2.0f * mid - y);
            }
            else
            {
                curve.lineTo (x, y);
                mirror.lineTo (x, 2.0f * mid - y);
            }
        }
        g.setColour (juce::Colour (0xE6F8CA96));
        g.strokePath (curve, juce::PathStrokeType (1.5f));
        g.setColour (juce::Colour (0x73F8CA96));
        g.strokePath (mirror, juce::PathStrokeType (1.5f));
    }

    const auto handleColour = [this] (int handle)
    { return handle == dragHandle || handle == hoverHandle ? juce::Colours::white : juce::Colour (accent); };
    for (int handle = attackHandle; handle <= releaseHandle; ++handle)
    {
        g.setColour (handleColour (handle));
        g.fillEllipse (juce::Rectangle<float> (handleDiameter, handleDiameter).withCentre (handlePosition (handle)));
    }

    g.setColour (juce::Colour (0x14FFFFFF));
    g.fillRect (getFadeStrip());

    const auto fade = effectiveFadeOutSeconds();
    const auto right = plotInset + plot.getWidth();
    // Without a fade the handle rests at the right end, where it can still be seen and dragged
    // left.
    auto fadeStart = right;
    if (fade > 0.0f)
    {
        fadeStart = xOfTime (chopLengthSeconds - fade);
        juce::Path triangle;
        // Full strip height where the fade begins, falling to nothing at the chop's end.
        triangle.addTriangle (fadeStart, h - fadeStripHeight, right, h, fadeStart, h);
        g.setColour (juce::Colour (0x59F8CA96));
        g.fillPath (triangle);
    }
    g.setColour (handleColour (fadeOutHandle));
    // Keeps the whole dot inside the strip, whose left edge is at 6 and whose dot radius is 4.
    // With the right edge at 206 the centre stays between 10 and 202.
    const auto handleX = std::max (10.0f, std::min (fadeStart, right - 4.0f));
    g.fillEllipse (juce::Rectangle<float> (handleDiameter, handleDiameter).withCentre ({ handleX, h - fadeStripHeight / 2.0f }));
}

// Mouse --------------------------------------------------------------------------------------------

void ChopEnvelopeGraph::setHoverHandle (int handle)
{
    hoverHandle = handle;
    showCursor (handle != noHandle ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    contentLayer->repaint();
}

void ChopEnvelopeGraph::mouseMove (const juce::MouseEvent& e)
{
    isMouseOver = true;
    const auto hit = hitTestHandle (mousePositionOf (e));
    const auto changed = hit != hoverHandle;
    if (changed)
    {
        setHoverHandle (hit);
        showHint();
    }
    // A new handle updates the marker at once; otherwise updates are more than 9 ms apart. The
    // unsigned subtraction survives the counter's wrap: from 0xFFFFFFFE to 9 it yields 11 ms.
    if (changed || (float) (millisecondCounter() - lastHoverUpdateMs) > hoverThrottleMs)
        updateHoverLayer();
}

void ChopEnvelopeGraph::mouseEnter (const juce::MouseEvent& e)
{
    isMouseOver = true;
    const auto hit = hitTestHandle (mousePositionOf (e));
    if (hit != hoverHandle)
        setHoverHandle (hit);
    showHint();
    updateHoverLayer();
}

void ChopEnvelopeGraph::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    if (hoverHandle != noHandle)
        setHoverHandle (noHandle);
    updateHoverLayer();
    // During a drag the text keeps describing the dragged handle; mouseUp clears it later if the
    // pointer is still outside.
    if (dragHandle == noHandle)
        commands.setInfoText ({});
}

void ChopEnvelopeGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto position = mousePositionOf (e);
    const auto hit = showsChop() ? hitTestHandle (position) : (int) noHandle;
    if (hit == noHandle)
        return;

    // Every drag event is computed from these start values, and mouseUp compares the result with
    // this envelope, so they must be stored before the first change.
    dragStartEnvelope = envelope;
    dragHandle = hit;
    dragStartPosition = position;
    dragStartSustain = envelope.sustainLevel;
    switch (hit)
    {
        case attackHandle: dragStartValue = envelope.attackSeconds; break;
        // Starts from the displayed decay so that the handle does not jump: a stored zero shown at
        // 0.75 s becomes 0.85 s after a drag of 0.1 s, not 0.1 s.
        case decayHandle: dragStartValue = displayedDecaySeconds(); break;
        case releaseHandle: dragStartValue = envelope.releaseSeconds; break;
        default: dragStartValue = effectiveFadeOutSeconds(); break;
    }
    // Notes the chop's id now, so that the result cannot land on another chop that takes over its
    // index during the drag.
    rememberGestureChop();

    showCursor (juce::MouseCursor::DraggingHandCursor);
    commands.setInfoText (handleText (dragHandle));
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopEnvelopeGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == noHandle)
        return;

    const auto position = mousePositionOf (e);
    const auto length = chopLengthSeconds;
    if (length > 0.0f)
    {
        const auto plot = getPlotArea();
        // Seconds per pixel times the total distance since the press: 2 s over 200 px makes 30 px
        // worth 0.3 s. Using the total rather than the last step means that time spent beyond a
        // limit leaves no offset when the pointer comes back.
        const auto dt = length / std::max (plot.getWidth(), 1.0f) * (position.x - dragStartPosition.x);
        // A reference to the member, so the changes below show at once as a preview while the
        // model stays as it was.
        auto& env = envelope;
        switch (dragHandle)
        {
            case attackHandle:
                // The other two stages keep their room: in a 2 s chop with 0.5 s decay and 0.3 s
                // release, attack stops at 1.2 s.
                env.attackSeconds = dragged (dragStartValue + dt, stageLimit (length - env.decaySeconds - env.releaseSeconds));
                break;
            case decayHandle:
                env.decaySeconds = dragged (dragStartValue + dt, stageLimit (length - env.attackSeconds - env.releaseSeconds));
                // The factor 2 / height is the inverse of yOfLevel, where the full level range
                // covers half the plot. In a 100 px plot, 25 px upwards adds 0.5; the minus is
                // there because y grows downwards.
                env.sustainLevel = juce::jlimit (0.0f, 1.0f, dragStartSustain - (position.y - dragStartPosition.y)
                                                                                    * (plot.getHeight() > 0.0f ? 2.0f / plot.getHeight() : 0.0f));
                break;
            case releaseHandle:
                // Release and fade-out are measured from the end, so moving left lengthens them.
                env.releaseSeconds = dragged (dragStartValue - dt, stageLimit (length - env.attackSeconds - env.decaySeconds));
                break;
            default:
                // The result is never negative, so the first drag event turns an inherited global
                // fade into the chop's own value.
                env.fadeOutSeconds = dragged (dragStartValue - dt, std::min (std::max (length / 2.0f, 0.0f), maxFadeOutSeconds));
                break;
        }
    }

    commands.setInfoText (handleText (dragHandle));
    contentLayer->repaint();
    updateHoverLayer();
}

void ChopEnvelopeGraph::mouseUp (const juce::MouseEvent& e)
{
    if (dragHandle == noHandle)
        return;

    // Cleared before finishGesture, which may call savedChopsChanged and redraw; the marker and
    // colours must no longer treat the handle as dragged.
    dragHandle = noHandle;
    hoverHandle = hitTestHandle (mousePositionOf (e));
    showCursor (hoverHandle != noHandle ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The commit writes this copy, independent of what happens to the member. Should finishGesture
    // reload instead, the preview in the member is replaced by the model's values.
    const auto edited = envelope;
    finishGesture (! sameEnvelope (edited, dragStartEnvelope),
                   [this, edited] { commands.savedChopSound().setSavedChopEnvelope (track, savedChopIndex, edited); });

    if (isMouseOver)
        showHint();
    else
        commands.setInfoText ({});
    contentLayer->repaint();
    updateHoverLayer();
}
