/*
 * Connects each track's waveform view and minimap to the editor's commands, the processor and the
 * screen. Callbacks installed at construction carry gestures outwards (play, drag, save, split,
 * hover), while the screen steps near the end push processor state back into the views. Several of
 * those steps compare with cached revisions and ViewState values and touch a view only on a
 * difference. Callbacks that need this object hold it weakly, so a late call does nothing. Views
 * speak in fractions from 0 to 1 and stored chops and frames in percents, so many calls convert on
 * the way.
 */
#include "plugin/ui/screen/waveform/WaveformWiring.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/state/tree/UndoableStateCommand.h"
#include "plugin/ui/editor/SettingsMenuLookAndFeel.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/RealtimeScreen.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/waveform/WaveformGeometry.h"
#include "plugin/ui/waveform/WaveformOverlaySpans.h"

#include <algorithm>
#include <cmath>

namespace
{
// Special values of nowPlayingChop, which syncOverlays() turns into the frame and gap flags of the
// played span.
constexpr int frameSlotCode = -3;
constexpr int gapSlotCode = -4;

// The finite test comes first because jlimit lets NaN through, as comparisons with NaN are false.
// So 1.3 gives 1, while NaN and both infinities give 0.
float clamp01 (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

// Indices count from zero and labels from one: index 2 named Kick reads "Chop 3 (Kick)".
juce::String chopLabel (int index, const juce::String& name) { return "Chop " + juce::String (index + 1) + " (" + name + ")"; }

// Call this before indexing pool.chops with an index that came from a view, since the pool may
// have shrunk after the view was last filled.
bool hasSavedChop (const Model::SavedChops& pool, int index) { return index >= 0 && index < pool.count; }
} // namespace

// The pyramid callback keeps a reference to the commands object, which therefore has to outlive
// this one.
WaveformWiring::WaveformWiring (RealtimeScreen& owner, EditorCommands& root)
    : screen (owner), commands (root),
      pyramids ([&root] (int track, TrackPeakPyramids::AudioView& view) {
          TrackAudioAccess::AudioView published;
          if (! root.tracks().viewTrackAudio (track, published))
              return false;
          // Channels beyond the sixteen that the view has room for are left out, which also bounds
          // the copy below.
          view.channels = juce::jmin (published.channels, TrackPeakPyramids::AudioView::maxChannels);
          view.samples = published.samples;
          std::copy (published.data.begin(), published.data.begin() + view.channels, view.data.begin());
          view.generation = published.generation;
          return true;
      })
{
    // The order matters: the minimap step dereferences the waveform of the same track to link the
    // two.
    createWaveformComponents();
    createWaveformMinimaps();
}

WaveformWiring::~WaveformWiring() = default;

// Building the views ----------------------------------------------------------------------------

void WaveformWiring::createWaveformComponents()
{
    auto& processor = commands.getProcessor();
    for (int i = 0; i < numTracks; ++i)
    {
        auto* source = processor.getWaveformPeakSource (i);
        // The source is dereferenced next, so each track index below numTracks must have one.
        jassert (source != nullptr);
        auto view = std::make_unique<WaveformComponent> (*source, &processor.runtimeStatus.exportActive, i);
        view->setComponentID ("waveform" + juce::String (i));
        // The screen's tick drives every view, so a quiet screen costs one poll per view.
        view->useExternalClock();
        waveforms[(size_t) i] = std::move (view);
        wire (i);
        screen.addAndMakeVisible (*waveforms[(size_t) i]);
    }
}

void WaveformWiring::createWaveformMinimaps()
{
    auto& processor = commands.getProcessor();
    juce::WeakReference<WaveformWiring> self (this);
    for (int i = 0; i < numTracks; ++i)
    {
        WaveformPeakList peaks;
        if (auto* source = processor.getWaveformPeakSource (i))
        {
            // The peaks are copied under the source's lock, so the list cannot change halfway
            // through. The minimap is then built from the copy with the lock already released.
            const juce::ScopedLock guard (source->getLock());
            peaks = source->getPeaks();
        }
        // Read before the list is moved from, after which its size can no longer be relied on.
        const auto count = (int) peaks.size();
        auto map = std::make_unique<WaveformMinimap> (std::move (peaks), count);
        map->setComponentID ("waveformMinimap" + juce::String (i));
        auto& waveform = *waveforms[(size_t) i];
        // This link and onVisibleRangeChanged below run in opposite directions: the map sets the
        // waveform's range, and the waveform sets the map's window. A change to when either side
        // reports must not let them call each other without end.
        map->onWindowChanged = [self, i] (float start, float end) {
            if (self != nullptr)
                self->getWaveform (i).setVisibleRange (start, end);
        };
        map->onHover = [self, i] (float position, int savedChop) {
            if (self != nullptr)
                self->showMinimapHoverText (i, position, savedChop);
        };
        // Undoes both effects of showMinimapHoverText(): the info text and the highlighted pool
        // tile.
        map->onHoverEnded = [self, i] {
            if (self == nullptr)
                return;
            self->commands.setInfoText ({});
            self->screen.setHoveredPoolChop (i, -1);
        };
        map->getTrackLengthSeconds = [self, i] { return self != nullptr ? self->commands.tracks().getTrackLengthSeconds (i) : 0.0f; };
        waveform.onVisibleRangeChanged = [self, i] (float start, float end) {
            if (self != nullptr)
                self->getMinimap (i).setViewWindow (start, end);
        };
        waveform.onPeaksChanged = [self, i] (const WaveformPeakList& shownPeaks, int bins) {
            if (self != nullptr)
                self->getMinimap (i).setPeaks (shownPeaks, bins);
        };
        minimaps[(size_t) i] = std::move (map);
        screen.addAndMakeVisible (*minimaps[(size_t) i]);
    }
}

// Track pages count from 1, so page 3 is track 2. Page 0 is clamped to track 0, which is why
// callers test the page first where acting on that track would be wrong.
int WaveformWiring::pageTrack() const { return juce::jlimit (0, numTracks - 1, screen.getCurrentPage() - 1); }

float WaveformWiring::activeLengthSeconds() const { return commands.tracks().getTrackLengthSeconds (-1); }

// A fraction of 0.25 in an 8 second track is formatted as 2 seconds; an unknown length of 0 gives
// 0 for each position.
juce::String WaveformWiring::timeOf (float fraction, float lengthSeconds)
{
    return formatDurationText ((double) fraction * (double) lengthSeconds);
}

// Installs the gesture callbacks of one view, which must already sit in waveforms. They capture
// the track index by value because they run long after the loop that called this has ended.
void WaveformWiring::wire (int i)
{
    auto& w = *waveforms[(size_t) i];
    juce::WeakReference<WaveformWiring> self (this);
    const auto length = [self, i] { return self != nullptr ? self->commands.tracks().getTrackLengthSeconds (i) : 0.0f; };

    w.onWaveformPressed = [self] (float position, int savedChop, float gapStart, float gapEnd) {
        if (self == nullptr)
            return -1;
        const auto result = self->commands.chops().playAtWaveformPosition (position, savedChop, gapStart, gapEnd);
        // The strip's selection follows the press, so a press outside a saved chop, which brings a
        // negative index, clears it.
        if (self->screen.getCurrentPage() >= 1)
            self->screen.getPoolStrip (self->pageTrack()).setSelectedIndex (savedChop);
        return result;
    };
    w.onPressReleased = [self] (int result) {
        if (self == nullptr)
            return;
        auto& c = self->commands;
        // What was pressed decides how it is released, tried in this order: a gap span, a saved
        // chop, then a plain chop identified by the result of the press.
        if (c.gapPlaying)
        {
            c.gapPlaying = false;
            c.queries().releaseGapSpan();
        }
        else if (c.pressedSavedChop.savedChop >= 0)
        {
            // Uses the track stored at the press rather than the page shown now, so changing the
            // page during a hold still releases the right chop. The record is reset only after
            // both its fields have been read.
            c.queries().releaseSavedChop (c.pressedSavedChop.track, c.pressedSavedChop.savedChop);
            c.pressedSavedChop = {};
        }
        else
            c.chops().releaseChop (result);
    };

    // Fixed frames.
    w.onFramePressed = [self, i] (int frame) {
        if (self == nullptr)
            return;
        // The list is fetched afresh and the index checked against it, since the view's frame
        // number may be older than the processor's list.
        const auto frames = self->commands.getProcessor().copyChopFrames (i);
        if (frame < 0 || frame >= frames.count)
            return;
        self->commands.queries().triggerFrameSpan (i, frame);
        // For a 10 second track and a span of 25 percent this gives 2.5 seconds, and a playback
        // rate of 2 shortens that to 1.25. A rate of zero or less leaves the unscaled time.
        auto seconds = (double) self->commands.tracks().getTrackLengthSeconds (i) * frames.frames[(size_t) frame].spanPercent * 0.01;
        const auto rate = self->commands.tracks().getPlaybackRate (i);
        if (rate > 0.0f)
            seconds /= rate;
        self->commands.setInfoText ("Playing the framed " + formatDurationText (seconds)
                                    + ". Keep holding to repeat it. Hold Ctrl and click inside it to save it as a chop");
    };
    w.onFrameReleased = [self] {
        if (self != nullptr)
            self->commands.getProcessor().queueReleaseFrameSpan (false);
    };
    w.onFrameDeleteRequested = [self, i] (int frame) {
        if (self != nullptr)
            self->removeFrame (i, frame);
    };
    w.onFrameDragStarted = [self, i] (int frame) {
        if (self == nullptr)
            return;
        // Keeps the whole list as it was before the first move, together with the track and the
        // frame. finishFrameDrag() needs it to build one undo step for the entire drag.
        self->commands.frameDrag = { self->commands.getProcessor().copyChopFrames (i), i, frame };
        self->commands.setInfoText (self->frameSpanText (i, frame));
    };
    w.onFrameMoving = [self, i] (int frame, float x) {
        if (self == nullptr)
            return;
        auto& processor = self->commands.getProcessor();
        auto frames = processor.copyChopFrames (i);
        if (frame >= 0 && frame < frames.count)
        {
            auto& f = frames.frames[(size_t) frame];
            // Keeps the frame inside the track: with a span of 30 percent, a drag to x = 0.9 stops
            // at 70. A span of 100 or more can only start at 0.
            const auto start = std::min (std::max (0.0, 100.0 - f.spanPercent), (double) clamp01 (x) * 100.0);
            // The store is skipped while the start has not really moved. It goes straight to the
            // processor without an undo step; that comes at the end of the drag.
            if (! approxEqual (start, f.startPercent))
            {
                f.startPercent = start;
                processor.setChopFrames (i, frames);
            }
        }
        self->commands.setInfoText (self->frameSpanText (i, frame));
    };
    w.onFrameDragFinished = [self] {
        if (self != nullptr)
            self->finishFrameDrag();
    };
    w.onFrameSaveRequested = [self, i] (int frame) {
        // Save mode is switched off only when the save worked, so after a failure it stays armed.
        if (self != nullptr && self->commands.savedChops().saveFramedChop (i, frame))
            self->screen.setPoolSaveArmed (false);
    };

    // Moving and resizing saved chops.
    w.onSavedChopMoveStarted = [self, i] (int savedChop) {
        if (self != nullptr)
            self->commands.getProcessor().queueKillSavedChopPlayback (i, savedChop);
    };
    // During the drag only the info text and the preview change. The pool is written once, in
    // onSavedChopMoved.
    w.onSavedChopMoving = [self, i] (int savedChop, float start, float end) {
        if (self == nullptr)
            return;
        self->commands.setInfoText (self->savedChopMoveText (i, savedChop, start, end));
        self->setSavedChopDragPreview (i, savedChop, start, end);
    };
    w.onSavedChopMoved = [self, i] (int savedChop, float start) {
        if (self == nullptr)
            return;
        self->commands.savedChops().moveSavedChop (savedChop, (double) clamp01 (start) * 100.0);
        // Queued after the move as well as at the start of the drag, which covers a voice started
        // in between.
        self->commands.getProcessor().queueKillSavedChopPlayback (i, savedChop);
    };
    w.onSavedChopDragFinished = [self] {
        if (self != nullptr)
            self->savedChopDragFinished();
    };
    w.onSavedChopResizing = [self, i] (int savedChop, bool startEdge, float from, float to) {
        if (self != nullptr)
            self->edgeDragged (i, savedChop, startEdge, from, to);
    };
    // Commits the edge in percent, so a position of 0.375 is passed as 37.5. edgeDragged() above
    // takes fractions and converts them itself.
    w.onSavedChopResized = [self] (int savedChop, bool startEdge, float position) {
        if (self != nullptr)
            self->commands.savedChops().resizeSavedChop (savedChop, startEdge, (double) clamp01 (position) * 100.0);
    };

    // Chop points.
    w.onChopPointDragging = [self, i] (int, float position, int target) {
        if (self != nullptr)
            self->commands.setInfoText (self->markerDragText (i, target, position));
    };
    w.onChopPointMoved = [self] (int marker, float position, int target) {
        if (self != nullptr)
            self->commands.chops().moveChopPoint (marker, clamp01 (position) * 100.0f, target);
    };
    // The magnifier is never shown, so the end of an anchor drag has nothing to hide.
    w.onAnchorDragFinished = [] {};
    // placeChopPoint() is handed the view's fraction as it is, unlike moveChopPoint() above, which
    // gets a percent. The -1 says that no saved chop is to be split.
    w.onChopPointPlaceRequested = [self] (float position) {
        if (self != nullptr)
            self->commands.chops().placeChopPoint (position, -1);
    };
    w.onChopPointAddRequested = [self] (float position, int savedChop) {
        if (self != nullptr)
            self->commands.chops().placeChopPoint (position, savedChop);
    };
    w.onChopPointLockToggled = [self] (int marker) {
        if (self != nullptr)
            self->commands.chops().toggleChopPointLock (marker);
    };
    w.onChopPointDeleteRequested = [self] (int marker) {
        if (self != nullptr)
            self->commands.chops().deleteChopPoint (marker);
    };
    w.onMergeRequested = [self] (float edge) {
        if (self != nullptr)
            self->commands.savedChops().mergeSavedChopsAt (edge);
    };
    w.onGapContextClick = [self] (float start, float end, int savedChop) {
        if (self == nullptr || self->screen.getCurrentPage() < 1)
            return;
        const auto track = self->pageTrack();
        auto& strip = self->screen.getPoolStrip (track);
        // A negative index means the click fell on a free gap, which is saved as a new chop;
        // otherwise the chop there is deleted. If the save returns a negative index, the strip
        // keeps its selection.
        if (savedChop < 0)
        {
            const auto saved = self->commands.savedChops().saveChopRange (start, end);
            if (saved >= 0)
                strip.setSelectedIndex (saved);
            return;
        }
        self->commands.savedChops().deleteSavedChop (track, savedChop);
        // After a deletion the old index could name another chop or none, so the selection is
        // cleared.
        strip.setSelectedIndex (-1);
    };
    w.onSavedChopContextClick = [self, i] (int savedChop, float position, bool splittable) {
        if (self != nullptr)
            self->showSavedChopContextMenu (i, savedChop, position, splittable);
    };
    w.onCommandClick = [self] (float start, float end, int savedChop) {
        if (self != nullptr)
            self->screen.saveOrDeleteFromWaveform (start, end, savedChop);
    };

    // Hover and the view.
    w.onHoverInfo = [self, i] (float position, int hovered, int frame, int split, float gapStart, float gapEnd) {
        if (self != nullptr)
            self->showWaveformHoverText (i, position, hovered, frame, split, gapStart, gapEnd);
    };
    w.onHoverEnded = [self, i] {
        if (self == nullptr)
            return;
        self->commands.setInfoText ({});
        self->screen.getPoolStrip (i).setWaveformHoverIndex (-1);
        self->screen.highlightKeysForWaveformHover (i, -1, -1.0f);
    };
    w.requestPeaksForRange = [self, i] (float startPercent, float endPercent, int bins) {
        if (self == nullptr)
            return std::vector<WaveformPeak>();
        const auto& status = self->commands.getProcessor().runtimeStatus;
        // No audio is read for bars while a track is being duplicated or cleared. The view gets
        // the same empty list as when no pyramid matches.
        if (status.trackDuplicateActive.load() || status.trackClearActive.load())
            return std::vector<WaveformPeak>();
        return self->pyramids.peaksForRange (i, startPercent, endPercent, bins);
    };
    w.getTrackLengthSeconds = length;
}

// Frames ------------------------------------------------------------------------------------------

juce::String WaveformWiring::frameSpanText (int track, int frame) const
{
    const auto frames = commands.getProcessor().copyChopFrames (track);
    if (frame < 0 || frame >= frames.count)
        return {};
    const auto& f = frames.frames[(size_t) frame];
    const auto length = commands.tracks().getTrackLengthSeconds (track);
    const auto start = (float) (f.startPercent * 0.01);
    // The end is capped at the end of the track: a start of 90 with a span of 25 reads as 90 to
    // 100, and the length shown is 10 percent, not 25.
    const auto end = (float) (std::min (f.startPercent + f.spanPercent, 100.0) * 0.01);
    return "Frame  " + timeOf (start, length) + " to " + timeOf (end, length) + "  (" + timeOf (end - start, length) + ")";
}

// Removes one frame as a single undoable step. The edit is made on a local copy, so the
// processor's list changes only through the undo action.
void WaveformWiring::removeFrame (int track, int frame)
{
    auto& processor = commands.getProcessor();
    auto frames = processor.copyChopFrames (track);
    if (frame < 0 || frame >= frames.count)
        return;
    // Released before the list changes, because afterwards the same index stands for the next
    // frame or for none.
    processor.queueReleaseFrameSpan (true);
    // Closes the hole by moving later frames down: removing index 1 from A B C D gives A C D D,
    // and the surplus last slot is then blanked before the count drops to 3.
    for (int k = frame; k + 1 < frames.count; ++k)
        frames.frames[(size_t) k] = frames.frames[(size_t) k + 1];
    frames.frames[(size_t) frames.count - 1] = { 0.0, 0.0, -1, 0.0f };
    --frames.count;
    commands.performUndoable (UndoableStateCommand::makeChopFramesAction (processor.commandTarget(), track, frames), "Remove Fixed Frame");
    commands.setInfoText ("Frame removed");
}

void WaveformWiring::finishFrameDrag()
{
    auto& snapshot = commands.frameDrag;
    if (snapshot.track < 0)
        return;
    const auto t = snapshot.track;
    // Closes the drag at once, so a second finish returns early. The other snapshot fields stay
    // valid for the comparison below.
    snapshot.track = -1;
    auto& processor = commands.getProcessor();
    const auto current = processor.copyChopFrames (t);
    const auto f = snapshot.frameIndex;
    // If frames were added or removed during the drag, the index may no longer mean the same
    // frame, so no undo step is made.
    if (f < 0 || f >= current.count || current.count != snapshot.frames.count)
        return;
    const auto& now = current.frames[(size_t) f];
    const auto& was = snapshot.frames.frames[(size_t) f];
    // Only a changed start counts as a move. A frame dropped where it began leaves no empty step
    // in the undo history.
    if (! approxEqual (now.spanPercent, was.spanPercent) || approxEqual (now.startPercent, was.startPercent))
        return;
    // The undo step restores the frames as they were before the drag.
    processor.setChopFrames (t, snapshot.frames);
    // For a drag from 20 to 35 percent, the list is first put back to 20 and the action carries
    // the 35, so undoing returns to 20 and not to the last position before the mouse was let go.
    commands.performUndoable (UndoableStateCommand::makeChopFramesAction (processor.commandTarget(), t, current), "Move Fixed Frame");
}

// Saved-chop drags -------------------------------------------------------------------------------

juce::String WaveformWiring::savedChopMoveText (int track, int savedChop, float start, float end) const
{
    const auto pool = commands.savedChops().getSavedChops (track);
    // The chop can leave the pool while it is being dragged. The text then has no number and takes
    // its name from a default SavedChop, so nothing beyond count is read.
    const auto known = hasSavedChop (pool, savedChop);
    const auto length = commands.tracks().getTrackLengthSeconds (track);
    const auto name = savedChopName (known ? pool.chops[(size_t) savedChop] : SavedChop {});
    return "Chop " + (known ? juce::String (savedChop + 1) : juce::String()) + " (" + name + ")  " + timeOf (start, length) + " to "
           + timeOf (end, length) + "  (" + timeOf (end - start, length) + ")";
}

void WaveformWiring::setSavedChopDragPreview (int track, int savedChop, float startFraction, float endFraction)
{
    // The revision lets syncOverlays() drop the preview once the pool has changed, and the final
    // true forces its next pass to redraw although no revision moved. A negative fraction marks an
    // edge that the drag leaves alone.
    dragPreview = { track, savedChop, commands.savedChops().getSavedChopsRevision (track), startFraction, endFraction, true };
}

void WaveformWiring::savedChopDragFinished()
{
    commands.setInfoText ({});
    if (screen.getCurrentPage() >= 1)
        screen.getPoolStrip (pageTrack()).clearEdgeOverride();
    // Back to values that no percent can equal, so the first position of the next drag is not
    // taken for a repeat.
    edgeOverrideFrom = edgeOverrideTo = -1.0f;
    dragPreview.savedChop = -1;
    // A cancelled drag leaves the pool's revision as it was, so the seen value is spoiled to make
    // the next syncOverlays() draw the chop without its preview.
    savedChopsRevisionSeen = -1;
}

// Handles each step of an edge drag. The text, the preview and the playback check follow each
// event, while the strip's update is limited in rate further down.
void WaveformWiring::edgeDragged (int track, int savedChop, bool startEdge, float from, float to)
{
    commands.setInfoText (timeOf (to, activeLengthSeconds()));
    // Only the dragged edge gets a position; the other is passed as -1 so it stays where the pool
    // has it.
    if (savedChop >= 0)
        setSavedChopDragPreview (track, savedChop, startEdge ? to : -1.0f, startEdge ? -1.0f : to);
    const auto fromPercent = clamp01 (from) * 100.0f, toPercent = clamp01 (to) * 100.0f;
    stopPlaybackOutsideResizedChop (track, fromPercent, toPercent);
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The strip is updated at most once per interval, and not for a position it already has. A
    // skipped position is not remembered as sent, so a later event can still deliver it.
    if (now - lastEdgeOverrideMs < edgeOverrideIntervalMs || (fromPercent == edgeOverrideFrom && toPercent == edgeOverrideTo))
        return;
    lastEdgeOverrideMs = now;
    edgeOverrideFrom = fromPercent;
    edgeOverrideTo = toPercent;
    if (screen.getCurrentPage() >= 1)
        screen.getPoolStrip (pageTrack()).setEdgeOverride (fromPercent, toPercent);
}

// Stops saved chops whose playing position falls outside the bounds the drag would give them. It
// works from the pool as stored, where the edge still has its original position, and works out the
// new bounds itself.
void WaveformWiring::stopPlaybackOutsideResizedChop (int track, float originalPercent, float newPercent)
{
    auto& processor = commands.getProcessor();
    const auto& status = processor.runtimeStatus;
    std::array<VoiceSlotInfo, 8> slots;
    commands.chops().getVoiceSlots (slots);
    const auto latest = status.nowPlaying.load() && status.nowPlayingSaved.load() == 1 && status.nowPlayingTrack.load() == track;
    // Tells whether a voice slot plays saved chop j of this track; a negative j accepts any saved
    // chop.
    const auto slotPlays = [&slots, track] (int j) {
        return std::any_of (slots.begin(), slots.end(), [=] (const VoiceSlotInfo& s) { return s.track == track && s.savedChop == 1 && (j < 0 || s.savedChopIndex == j); });
    };
    // Leaves before the pool is fetched, since edge drags call this on each event and often
    // nothing is sounding.
    if (! latest && ! slotPlays (-1))
        return;

    const auto pool = commands.savedChops().getSavedChops (track);
    const auto playhead = juce::jlimit (0.0f, 100.0f, processor.playbackProgressPercent());
    for (int j = 0; j < pool.count; ++j)
    {
        auto lo = (float) pool.chops[(size_t) j].startPercent, hi = (float) pool.chops[(size_t) j].endPercent;
        // Chops are matched by position, not by index, so neighbours that share the edge move
        // together. With chops 10 to 40 and 40 to 70 and the edge dragged from 40 to 30, the
        // bounds become 10 to 30 and 30 to 70, and a voice of the first chop at 35 is stopped.
        const auto startMatches = approxEqualF (lo, originalPercent), endMatches = approxEqualF (hi, originalPercent);
        if (! startMatches && ! endMatches)
            continue;
        if (startMatches)
            lo = newPercent;
        if (endMatches)
            hi = newPercent;
        // An edge can be pulled past the opposite one: 10 to 40 with its end dragged to 5 becomes
        // 5 to 10.
        if (lo > hi)
            std::swap (lo, hi);
        const auto outside = [lo, hi] (float p) { return p < lo || p > hi; };
        // The chop may be sounding as the latest playback, judged by the processor's playhead, or
        // in any of the voice slots, each with its own position. A slot with a negative position
        // is not judged, and a position exactly on an edge counts as inside.
        auto kill = latest && status.nowPlayingSavedIndex.load() == j && outside (playhead);
        for (const auto& s : slots)
            if (s.track == track && s.savedChop == 1 && s.savedChopIndex == j && s.position >= 0.0f && outside (s.position))
                kill = true;
        if (kill)
            processor.queueKillSavedChopPlayback (track, j);
    }
}

// Chop points -------------------------------------------------------------------------------------

juce::String WaveformWiring::markerDragText (int track, int target, float position) const
{
    const auto length = commands.tracks().getTrackLengthSeconds (track);
    auto text = timeOf (position, length);
    // Without a target chop the marker is simply moving, so the time is the whole text.
    if (target < 0)
        return text;
    const auto pool = commands.savedChops().getSavedChops (track);
    const auto name = savedChopName (hasSavedChop (pool, target) ? pool.chops[(size_t) target] : SavedChop {});
    // The first piece keeps its number and the second takes the next free one: dropping on index 1
    // in a pool of 5 reads as splitting Chop 2 into 2 and 6.
    return text + "   Drop to split Chop " + juce::String (target + 1) + " (" + name + ") into " + juce::String (target + 1) + " and "
           + juce::String (pool.count + 1);
}

// Context menu ------------------------------------------------------------------------------------

juce::PopupMenu WaveformWiring::buildSavedChopContextMenu (int track, int savedChop, float position, bool splittable)
{
    track = juce::jlimit (0, numTracks - 1, track);
    // Duplicating and splitting each add one chop, so both need a free place in the pool. Deleting
    // does not.
    const auto room = commands.savedChops().getSavedChops (track).count < Model::SavedChops::maxChops;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getInstance());
    juce::WeakReference<WaveformWiring> self (this);
    // The menu is shown asynchronously, so its actions run after this method has returned. They
    // carry copies of the track, index and position and check that this object still exists.
    menu.addItem (room ? "Duplicate" : "Duplicate (pool full)", room, false, [self, track, savedChop] {
        if (self != nullptr)
            self->commands.savedChops().duplicateSavedChop (track, savedChop);
    });
    // A full pool is named as the reason before a position too near the edge, so only one obstacle
    // is shown when both apply.
    menu.addItem (! room ? "Split (pool full)" : (splittable ? "Split" : "Split (too close to edge)"), room && splittable, false,
                  [self, position, savedChop] {
                      if (self != nullptr)
                          self->commands.savedChops().splitSavedChopAt (position, savedChop);
                  });
    menu.addItem ("Delete", true, false, [self, track, savedChop] {
        if (self == nullptr)
            return;
        self->commands.savedChops().deleteSavedChop (track, savedChop);
        self->screen.getPoolStrip (track).setSelectedIndex (-1);
    });
    return menu;
}

void WaveformWiring::showSavedChopContextMenu (int track, int savedChop, float position, bool splittable)
{
    // The track indexes waveforms below, so it is checked here, although the menu builder clamps
    // its own copy.
    if (track < 0 || track >= numTracks)
        return;
    buildSavedChopContextMenu (track, savedChop, position, splittable)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (waveforms[(size_t) track].get()).withMousePosition());
}

// Hover help --------------------------------------------------------------------------------------

juce::String WaveformWiring::hoverText (const Model::SavedChops& pool, const juce::String& frameText, float L, HoverModes modes,
                                        float x, int a, int b, int c, float d, float e)
{
    // The caller passes position as x, the hovered chop, frame and split target as a, b and c, the
    // gap's start and end as d and e, and the track's seconds as L. The first matching case wins:
    // a frame, then shift, then save mode, then a split target, then a plain hover.
    const auto name = [&pool] (int k) { return savedChopName (pool.chops[(size_t) k]); };
    // The number a new chop would get, 5 in a pool of 4. Both split texts use it for the second
    // piece.
    const auto count = juce::String (pool.count + 1);
    // Outdated indices become -1 before anything reads the pool, since name() indexes it without a
    // check.
    if (! hasSavedChop (pool, a))
        a = -1;
    if (! hasSavedChop (pool, c))
        c = -1;
    if (b >= 0)
        return frameText + (modes.save ? "   Click to save it as a chop" : modes.alt ? "   Drag to move it" : "");
    if (modes.shift)
    {
        // With shift held, the hovered chop is preferred and the split target is used only when
        // there is none.
        const auto t = a >= 0 ? a : c;
        if (t < 0)
            return timeOf (x, L) + "   Shift+click to place a chop here";
        return chopLabel (t, name (t)) + "   Shift+click to split it into " + juce::String (t + 1) + " and " + count;
    }
    if (modes.save && a >= 0)
        return chopLabel (a, name (a)) + "   Click to delete it from the pool";
    // A negative start means there is no gap under the pointer, and the text falls through to the
    // plain cases.
    if (modes.save && d >= 0.0f)
        return timeOf (d, L) + " to " + timeOf (e, L) + "  (" + timeOf (e - d, L) + ")" + "   Click to save it as a chop";
    if (c < 0 && a < 0)
        return timeOf (x, L);
    if (c < 0)
    {
        const auto& chop = pool.chops[(size_t) a];
        const auto s = WaveformOverlaySpans::percentToFraction (chop.startPercent);
        const auto en = WaveformOverlaySpans::percentToFraction (chop.endPercent);
        return chopLabel (a, name (a)) + "  " + timeOf (s, L) + " to " + timeOf (en, L) + "  (" + timeOf (en - s, L) + ")"
               + (modes.alt ? "   Drag to move it" : "   Drag either edge to resize, across another chop to overlap, right-click for options");
    }
    // Reached only with a valid split target, which outranks the hovered chop when no modifier
    // case applied.
    return chopLabel (c, name (c)) + "   Click to split it into " + juce::String (c + 1) + " and " + count;
}

void WaveformWiring::showWaveformHoverText (int track, float position, int hovered, int frame, int split, float gapStart, float gapEnd)
{
    // The modifier flags are those last stored by applyModes(), so the text agrees with the state
    // given to the view.
    const auto& v = views[(size_t) track];
    const auto pool = commands.savedChops().getSavedChops (track);
    const auto frameText = frame >= 0 ? frameSpanText (track, frame) : juce::String();
    commands.setInfoText (hoverText (pool, frameText, commands.tracks().getTrackLengthSeconds (track), { v.shift, v.save, v.alt },
                                     position, hovered, frame, split, gapStart, gapEnd));
    // A frame lies over the chops, so while one is hovered the strip and the keys are told that no
    // chop is.
    screen.getPoolStrip (track).setWaveformHoverIndex (frame >= 0 ? -1 : hovered);
    screen.highlightKeysForWaveformHover (track, frame >= 0 ? -1 : hovered, frame >= 0 ? -1.0f : position);
}

void WaveformWiring::showMinimapHoverText (int track, float position, int savedChop)
{
    const auto pool = commands.savedChops().getSavedChops (track);
    if (hasSavedChop (pool, savedChop))
    {
        commands.setInfoText (chopLabel (savedChop, savedChopName (pool.chops[(size_t) savedChop])) + ". Click to zoom to it.");
        screen.setHoveredPoolChop (track, savedChop);
        return;
    }
    commands.setInfoText (timeOf (position, activeLengthSeconds()));
    screen.setHoveredPoolChop (track, -1);
}

// Screen steps -------------------------------------------------------------------------------------

void WaveformWiring::layOut (int w)
{
    // All views share one rectangle, since showPage() leaves at most one visible. At a width of
    // 900 each is 824 wide, with 15 free on the left and 61 on the right. The minimap starts 8
    // below the waveform's bottom edge at 264.
    for (auto& view : waveforms)
        view->setBounds (15, 127, w - 76, 137);
    for (auto& map : minimaps)
        map->setBounds (15, 272, w - 76, 40);
}

void WaveformWiring::showPage (int page)
{
    for (int i = 0; i < numTracks; ++i)
    {
        // Track 0 belongs to page 1, so page 0 hides all tracks.
        const auto shown = page == i + 1;
        waveforms[(size_t) i]->setVisible (shown);
        minimaps[(size_t) i]->setVisible (shown);
        waveforms[(size_t) i]->setExternalSpan (0.0f, 0.0f, false, -1);
        minimaps[(size_t) i]->setCurrentSavedChop (-1, 0.0f, 0.0f);
        // The map was just cleared without going through the cache. As -2 is neither a chop nor
        // the -1 for none, the next pushExternalSpan() sees a difference and sends its state
        // again.
        views[(size_t) i].hoverSavedChop = -2;
    }
}

void WaveformWiring::followAudio (int track, bool generationChanged)
{
    auto& waveform = *waveforms[(size_t) track];
    auto& map = *minimaps[(size_t) track];
    // New audio makes the old zoom meaningless, so the view and the map both return to the full
    // range.
    if (generationChanged)
    {
        waveform.setVisibleRange (0.0f, 1.0f);
        map.setViewWindow (0.0f, 1.0f);
    }
    const auto hasAudio = commands.getProcessor().trackHasAudio (track);
    auto& v = views[(size_t) track];
    if (hasAudio != v.minimapEnabled)
    {
        v.minimapEnabled = hasAudio;
        map.setEnabled (hasAudio);
    }
    // Called on each pass, not just after a change, because long audio needs several refreshes
    // before its pyramid is handed to the worker.
    pyramids.refresh (track);
}

void WaveformWiring::applyModes (int page, bool saveMode, bool shift, bool alt)
{
    for (int i = 0; i < numTracks; ++i)
    {
        const auto mine = page == i + 1;
        auto& v = views[(size_t) i];
        // The modes apply to the shown track alone; the others get false, so leaving a page also
        // takes the modifiers off its view. Just these three fields are compared, as the rest of
        // the temporary holds defaults.
        const ViewState wanted { mine && saveMode, mine && shift, mine && alt };
        if (wanted.save == v.save && wanted.shift == v.shift && wanted.alt == v.alt)
            continue;
        v.save = wanted.save;
        v.shift = wanted.shift;
        v.alt = wanted.alt;
        waveforms[(size_t) i]->setModifiers (v.save, v.shift, v.alt);
        waveforms[(size_t) i]->repaint();
    }
}

void WaveformWiring::publishVisibleRange (int page)
{
    if (page < 1)
        return;
    const auto& w = *waveforms[(size_t) pageTrack()];
    // Sorted and clamped before publishing, so a view of 0.5 to -0.1 is published as 0 to 0.5. An
    // empty range leaves the last published one in place.
    const auto start = clamp01 (std::min (w.getViewStart(), w.getViewEnd()));
    const auto end = clamp01 (std::max (w.getViewStart(), w.getViewEnd()));
    if (end - start > 0.0f)
    {
        commands.visibleRangeStart = start;
        commands.visibleRangeEnd = end;
    }
}

void WaveformWiring::syncChopFrameSpans (int page)
{
    const auto track = juce::jlimit (0, numTracks - 1, page - 1);
    const auto frames = commands.getProcessor().copyChopFrames (track);
    // The page is compared along with the revision, since two tracks may have the same revision
    // number with different frames.
    if (frames.revision == framesRevisionSeen && page == framesPageSeen)
        return;
    framesRevisionSeen = frames.revision;
    framesPageSeen = page;
    chopFrameSpans = page >= 1 ? WaveformOverlaySpans::chopFrameSpansOf (frames) : std::vector<ChopFrameSpan>();
    // Tells syncOverlays() to rebuild. The shown view gets its frames there and not here, because
    // their rows are worked out together with the saved chops.
    framesChanged = true;
    // Takes the frames off the views that are not shown, or off all of them when the page has no
    // track.
    for (int i = 0; i < numTracks; ++i)
        if (page < 1 || i != track)
            waveforms[(size_t) i]->setChopFrames ({});
}

// Makes the stored values differ from the current ones, so the next syncOverlays() rebuilds even
// if nothing was edited.
void WaveformWiring::resetOverlayCaches() { chopCountSeen = pointsRevisionSeen = savedChopsRevisionSeen = -1; }

// Brings the views in line with the processor in two stages. The markers, chops and frames of the
// shown track are rebuilt when something they depend on has changed; then each track gets its
// played span, voices and playhead. Run syncChopFrameSpans() first, as this uses the spans and the
// flag it leaves behind.
void WaveformWiring::syncOverlays (int page)
{
    auto& chops = commands.chops();
    const auto t = page >= 1 ? pageTrack() : 0;
    const auto count = chops.getChopCount();
    const auto pointsRevision = chops.getChopPointsRevision();
    const auto poolRevision = commands.savedChops().getSavedChopsRevision (t);
    auto changed = false;
    if (count != chopCountSeen || pointsRevision != pointsRevisionSeen || poolRevision != savedChopsRevisionSeen || framesChanged || dragPreview.force)
    {
        changed = true;
        chopCountSeen = count;
        pointsRevisionSeen = pointsRevision;
        savedChopsRevisionSeen = poolRevision;
        framesChanged = dragPreview.force = false;

        // A newer pool revision means the pool was changed after the preview was made, so the
        // stored chop is shown instead.
        if (dragPreview.savedChop >= 0 && dragPreview.revision != poolRevision)
            dragPreview.savedChop = -1;
        // A preview belonging to another track must not shift a chop with the same index on this
        // one.
        const auto dragged = dragPreview.track == t ? dragPreview.savedChop : -1;

        std::vector<ChopMarker> markers;
        for (const auto& info : chops.getChopPointInfos (dragged >= 0))
            markers.push_back ({ WaveformOverlaySpans::percentToFraction (info.positionPercent), info.locked, info.frozen });
        auto spans = WaveformOverlaySpans::savedChopSpansOf (commands.savedChops().getSavedChops (t), dragged, dragPreview.start, dragPreview.end);
        auto frames = chopFrameSpans;
        // Both lists are passed by reference and get their rows in one go, so this has to come
        // before they are handed to the view.
        WaveformOverlaySpans::assignJointRows (spans, frames);

        if (page >= 1)
        {
            auto& w = *waveforms[(size_t) t];
            w.setChopMarkers (markers);
            w.setSavedChops (spans, poolRevision);
            w.setChopFrames (frames);
            auto& v = views[(size_t) t];
            // The rebuild may have been caused by markers or frames alone, so the minimap is
            // touched only when its own spans differ.
            if (spans != v.minimapSpans)
            {
                v.minimapSpans = spans;
                minimaps[(size_t) t]->setSavedChops (spans);
            }
        }
    }

    const auto& status = commands.getProcessor().runtimeStatus;
    std::array<VoiceSlotInfo, 8> slots;
    chops.getVoiceSlots (slots);
    for (int w = 0; w < numTracks; ++w)
    {
        auto& view = *waveforms[(size_t) w];
        auto& v = views[(size_t) w];
        PlayedInputs in;
        if (status.nowPlaying.load() && status.nowPlayingTrack.load() == w)
        {
            const auto code = status.nowPlayingChop.load();
            in = { true, status.nowPlayingStart.load(), status.nowPlayingEnd.load(),
                   status.nowPlayingSaved.load() == 1 ? status.nowPlayingSavedIndex.load() : -1, code == frameSlotCode, code == gapSlotCode };
        }
        const auto anyVoice = [] (const std::array<VoiceSpan, 8>& voices) {
            return std::any_of (voices.begin(), voices.end(), [] (const VoiceSpan& s) { return s.active; });
        };
        // Also sent again when the shown track's overlays were just rebuilt, so that the played
        // span is set against the new chops.
        if (! (in == v.played) || (in.active && changed && w == t))
        {
            // This test sees the voices of the previous pass, and the one below sees the new ones.
            // If playback and the last voice end in the same pass, this one holds back and the one
            // below clears the playhead; if playback ends after the voices, it is cleared here.
            if (v.played.active && ! in.active && ! anyVoice (v.voices))
                view.clearPlayhead();
            v.played = in;
            const auto start = WaveformOverlaySpans::percentToFraction (in.start), end = WaveformOverlaySpans::percentToFraction (in.end);
            view.getStack().setPlayRange (start, end, in.active);
            view.setSelectedSpan ({ start, end, in.savedChop, in.isFrame, in.isGap, in.active });
        }

        const auto voices = WaveformOverlaySpans::voiceSpansOf (w, slots);
        const auto same = std::equal (voices.begin(), voices.end(), v.voices.begin(), [] (const VoiceSpan& x, const VoiceSpan& y) {
            return x.start == y.start && x.position == y.position && x.end == y.end && x.savedChopId == y.savedChopId && x.isFrame == y.isFrame
                   && x.isGap == y.isGap && x.active == y.active;
        });
        if (! same)
        {
            if (anyVoice (v.voices) && ! anyVoice (voices) && ! v.played.active)
                view.clearPlayhead();
            v.voices = voices;
            view.setVoices (voices);
            // The highlight spans are asked for after setVoices(), so the stack gets what the view
            // reports with the new voices in place.
            view.getStack().setHighlightSpans (view.getHighlightSpans());
        }

        bool moved = false;
        if (auto* source = commands.getProcessor().getWaveformPeakSource (w))
        {
            const juce::ScopedLock guard (source->getLock());
            // The pending playhead is applied before the moved flag is taken, so a move is seen in
            // this pass. The lock ends with this block, and the view is refreshed without it.
            source->applyPendingPlayhead();
            moved = source->takePlayheadMoved();
        }
        if (moved)
            view.refreshPlayhead();
    }
}

void WaveformWiring::pollViews (int page)
{
    // Only the shown view is polled; a page outside 1 to numTracks polls none.
    if (page >= 1 && page <= numTracks)
        waveforms[(size_t) (page - 1)]->poll();
}

void WaveformWiring::clearPlayheads()
{
    for (auto& view : waveforms)
        view->clearPlayhead();
}

void WaveformWiring::pushExternalSpan (int page, float minimapStart, float minimapEnd, int minimapSavedChop, float start, float end,
                                       bool shown, int savedChop)
{
    for (int i = 0; i < numTracks; ++i)
    {
        auto& v = views[(size_t) i];
        const auto mine = page == i + 1;
        const auto id = mine ? minimapSavedChop : -1;
        // The ends are sorted, so 0.6 to 0.4 becomes 0.4 to 0.6. Without a chop both are set to 0,
        // so leftover positions cannot look like a change and cause a needless update.
        const auto rs = id >= 0 ? std::min (minimapStart, minimapEnd) : 0.0f;
        const auto re = id >= 0 ? std::max (minimapStart, minimapEnd) : 0.0f;
        if (id != v.hoverSavedChop || rs != v.hoverStart || re != v.hoverEnd)
        {
            v.hoverSavedChop = id;
            v.hoverStart = rs;
            v.hoverEnd = re;
            minimaps[(size_t) i]->setCurrentSavedChop (id, rs, re);
        }
        // Sent on each call without a comparison, but only to the shown track. The others had
        // their span cleared in showPage().
        if (mine)
            waveforms[(size_t) i]->setExternalSpan (start, end, shown, savedChop);
    }
}

// Selects the chop and scrolls to it while keeping the zoom width. The selection happens even when
// the view has no need to move.
void WaveformWiring::zoomToSavedChop (int track, int savedChop)
{
    const auto pool = commands.savedChops().getSavedChops (track);
    if (! hasSavedChop (pool, savedChop))
        return;
    screen.getPoolStrip (track).setSelectedIndex (savedChop);
    auto& w = *waveforms[(size_t) track];
    const auto width = w.getViewEnd() - w.getViewStart();
    const auto s = WaveformOverlaySpans::percentToFraction (pool.chops[(size_t) savedChop].startPercent);
    const auto e = WaveformOverlaySpans::percentToFraction (pool.chops[(size_t) savedChop].endPercent);
    // A chop that is already wholly visible leaves the view where it is.
    if (s >= w.getViewStart() && e <= w.getViewEnd())
        return;
    // A chop that fits is centred: with a width of 0.2, a chop from 0.5 to 0.6 gives the range
    // 0.45 to 0.65. A longer one, 0.5 to 0.9, is shown from its start, 0.5 to 0.7.
    const auto start = width >= e - s ? (s + e) * 0.5f - width * 0.5f : s;
    w.setVisibleRange (start, start + width);
}
