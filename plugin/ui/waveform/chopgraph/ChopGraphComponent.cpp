/*
 * Keeps a graph's copy of one saved chop in step with the model. Each poll compares the track's
 * revision number with the last one seen and has the subclass reload when it differs, then
 * refreshes peaks and playheads. During a drag the change is merely noted, so the preview survives
 * until finishGesture settles whether to commit or reload. Subclasses call selectChop before
 * reloadChop, and rememberGestureChop before finishGesture.
 */
#include "plugin/ui/waveform/chopgraph/ChopGraphComponent.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

// Children added later lie on top, hence content, playheads, hover. The timer starts last because
// its callback uses the layers. A playhead position of -1 means none.
ChopGraphComponent::ChopGraphComponent (EditorCommands& editorCommands) : commands (editorCommands)
{
    playheads.fill (-1.0f);
    contentLayer = std::make_unique<ChopGraphContentLayer> ([this] (juce::Graphics& g) { paintContent (g); });
    playheadLayer = std::make_unique<ChopGraphPlayheadLayer>();
    hoverLayer = std::make_unique<ChopGraphHoverLayer>();
    addAndMakeVisible (*contentLayer);
    addAndMakeVisible (*playheadLayer);
    addAndMakeVisible (*hoverLayer);
    startTimer (pollIntervalMs);
}

ChopGraphComponent::~ChopGraphComponent()
{
    // Stops the poll before the layers it draws to are destroyed.
    stopTimer();
    hoverLayer.reset();
    playheadLayer.reset();
    contentLayer.reset();
}

void ChopGraphComponent::timerCallback()
{
    if (! isVisible() || ! showsChop())
        return;

    const auto revision = commands.savedChops().getSavedChopsRevision (track);
    if (revision != lastSavedChopsRevision)
    {
        // Recorded even during a drag, so one change is handled once; changedDuringGesture carries
        // it to the end of the gesture.
        lastSavedChopsRevision = revision;
        if (isDragging())
            changedDuringGesture = true;
        else
            savedChopsChanged();
    }

    refreshPeaks();
    playheads = ChopGraphDrawing::chopPlayheads (commands.getProcessor(), track, savedChopIndex, startPercent, endPercent, isReversed);
    pushPlayheads();
}

void ChopGraphComponent::selectChop (int newTrack, int newSavedChopIndex)
{
    track = juce::jlimit (0, PluginProcessor::numTracks - 1, newTrack);
    savedChopIndex = newSavedChopIndex < 0 ? -1 : newSavedChopIndex;
    // Taking the current revision here keeps the next poll from reporting the new selection as a
    // change.
    lastSavedChopsRevision = commands.savedChops().getSavedChopsRevision (track);
    playheads.fill (-1.0f);
    abandonGesture();
}

SavedChop ChopGraphComponent::reloadChop()
{
    const auto chop = commands.savedChops().getSavedChop (track, savedChopIndex);
    startPercent = (float) chop.startPercent;
    endPercent = (float) chop.endPercent;
    isReversed = chop.isReversed;
    envelope = { chop.envelopeAttackSeconds, chop.envelopeDecaySeconds, chop.envelopeSustainLevel,
                 chop.envelopeReleaseSeconds, chop.chopFadeInSeconds, chop.chopFadeOutSeconds };

    const auto samples = commands.tracks().getTrackSampleCount (track);
    const auto rate = commands.getProcessor().runtimeStatus.sampleRate.load();
    // A 25 to 75 percent span of 88200 samples at 44100 Hz lasts 1 s. No samples, no rate or an
    // end before the start gives 0, which the drawing and hit testing treat as no length.
    chopLengthSeconds = samples > 0 && rate > 0.0f
                            ? (float) (std::max (0.0, chop.endPercent - chop.startPercent) / 100.0 * samples / rate)
                            : 0.0f;
    return chop;
}

void ChopGraphComponent::refreshPeaks()
{
    if (refreshChopPeakCache (peakCache, commands, track, savedChopIndex, startPercent, endPercent, isReversed,
                              (int) getPlotArea().getWidth(), isDragging()))
        contentLayer->repaint();
}

void ChopGraphComponent::pushPlayheads()
{
    playheadLayer->setPlayheads (playheads, getPlotArea());
}

void ChopGraphComponent::resized()
{
    contentLayer->setBounds (getLocalBounds());
    playheadLayer->setBounds (getLocalBounds());
    hoverLayer->setBounds (getLocalBounds());
    refreshPeaks();
    pushPlayheads();
    updateHoverLayer();
}

float ChopGraphComponent::globalFadeOutSeconds() const
{
    return commands.getProcessor().samplerEngineConfig.chopFadeOutSeconds.load();
}

void ChopGraphComponent::showCursor (juce::MouseCursor::StandardCursorType type)
{
    // Only a graph on screen has a cursor to show; off screen nothing needs building.
    if (isShowing())
        setMouseCursor (type);
}

juce::Point<float> ChopGraphComponent::mousePositionOf (const juce::MouseEvent& e)
{
    return e.getEventRelativeTo (this).position;
}

void ChopGraphComponent::rememberGestureChop()
{
    const auto pool = commands.savedChops().getSavedChops (track);
    // An index outside the pool stores -1, and such a gesture can never commit.
    gestureChopId = savedChopIndex >= 0 && savedChopIndex < pool.count ? pool.chops[(size_t) savedChopIndex].id : -1;
    changedDuringGesture = false;
}

bool ChopGraphComponent::gestureChopStillThere() const
{
    const auto pool = commands.savedChops().getSavedChops (track);
    return gestureChopId >= 0 && savedChopIndex >= 0 && savedChopIndex < pool.count
           && pool.chops[(size_t) savedChopIndex].id == gestureChopId;
}

// Commits only if the index still holds the chop id noted at the start: when a delete moves
// another chop there, the edit is dropped and the model reloaded.
bool ChopGraphComponent::finishGesture (bool changed, const std::function<void()>& commit)
{
    const auto same = gestureChopStillThere();
    const auto committed = changed && same;
    if (committed)
        commit();
    const auto reload = ! committed && (changedDuringGesture || ! same);
    // Reset before the reload, so savedChopsChanged runs with no gesture pending.
    abandonGesture();
    if (reload)
    {
        // Marks this revision as seen, or the next poll would reload a second time.
        lastSavedChopsRevision = commands.savedChops().getSavedChopsRevision (track);
        savedChopsChanged();
    }
    return committed;
}

void ChopGraphComponent::abandonGesture() noexcept
{
    changedDuringGesture = false;
    gestureChopId = -1;
}
