/*
 * Declares the component that stands between a screen and one track's waveform. The screen pushes
 * its state in through the setters, and gestures go back out through the std::function members as
 * plain numbers. Mouse handlers and the poll tick work on the same private state: the visible
 * window, the cached chops, frames and voices, and the drag fields that must last from press to
 * release. Positions are floats along the track, and the visible window relates them to pixels. An
 * index or id of -1 means none.
 */
#pragma once

#include "plugin/core/WaveformPeakSource.h"
#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/waveform/WaveformRenderStack.h"

#include <atomic>
#include <functional>

struct SelectedSpan
{
    // Both bounds start at -1, outside the 0 to 1 range of the default view, so an unset span
    // can't be confused with one that starts at the beginning of the track.
    float start = -1.0f, end = -1.0f;
    std::int32_t savedChopId = -1;
    bool isFrame = false, isGap = false, visible = false;
};

struct VoiceSpan
{
    // Unlike a selected span, a voice also has a position of its own beside its two bounds. A
    // default-built voice is inactive and has -1 in all three.
    float start = -1.0f, position = -1.0f, end = -1.0f;
    std::int32_t savedChopId = -1;
    bool isFrame = false, isGap = false, active = false;
};

struct GapInfo
{
    float start = -1.0f, end = -1.0f;
    // The defaults, row 0 of 1, describe a single undivided row. The row is only meaningful
    // together with its count, so the two must be set as a pair.
    int row = 0, rowCount = 1;
    bool narrowed = false;
};

struct SavedChopEdgeHit
{
    // Check the index before reading startEdge: a default-built hit has index -1 but still says
    // true for the start edge.
    int index = -1;
    bool startEdge = true;
};

// The interactive waveform of one track page. Draws through its render stack, follows the track's
// peak source and turns mouse gestures into requests through its callbacks; it never edits the
// model itself.
class WaveformComponent : public juce::Component, private PolledTimer
{
public:
    enum class Cursor
    {
        normal, pointingHand, draggingHand, leftRightResize, crosshair
    };

    // The source is kept as a reference and the export flag as a pointer. The component owns
    // neither, so both must outlive it. The flag is atomic and const here: another thread may
    // write it, while this class can only read it.
    WaveformComponent (WaveformPeakSource& source, const std::atomic<bool>* exportInProgress, int trackIndex);
    ~WaveformComponent() override;

    // Callbacks ---------------------------------------------------------------------------------
    std::function<void (float, float)> onVisibleRangeChanged;
    std::function<void (const WaveformPeakList&, int)> onPeaksChanged;
    std::function<void (int, float, int)> onChopPointMoved;
    std::function<void (int)> onPressReleased;
    std::function<void (int, bool, float)> onSavedChopResized;
    std::function<void (int, bool, float, float)> onSavedChopResizing;
    std::function<void()> onSavedChopDragFinished;
    // Has the same signature as onChopPointMoved, so assigning a handler to the wrong one of the
    // two still compiles.
    std::function<void (int, float, int)> onChopPointDragging;
    std::function<void (int)> onSavedChopMoveStarted;
    std::function<void (int, float, float)> onSavedChopMoving;
    std::function<void (int, float)> onSavedChopMoved;
    std::function<void()> onAnchorDragFinished;
    std::function<void (float, float, int)> onGapContextClick;
    std::function<void (int, float, bool)> onSavedChopContextClick;
    std::function<void (float, int)> onChopPointAddRequested;
    std::function<void (int)> onChopPointLockToggled;
    std::function<void (int)> onChopPointDeleteRequested;
    std::function<void (float)> onMergeRequested;
    std::function<void (float)> onChopPointPlaceRequested;
    std::function<void (float, float, int)> onCommandClick;
    std::function<void (float, int, int, int, float, float)> onHoverInfo;
    std::function<void()> onHoverEnded;
    // This one returns data instead of reporting an event. The call is synchronous and the vector
    // comes back by value, so a slow handler holds up the caller.
    std::function<std::vector<WaveformPeak> (float, float, int)> requestPeaksForRange;
    // A fraction needs the track length to become a time: 0.25 of an 8 second track is 2 seconds.
    std::function<float()> getTrackLengthSeconds;
    std::function<void (int)> onFrameSaveRequested;
    std::function<void (int, float)> onFrameMoving;
    std::function<void (int)> onFrameDragStarted;
    std::function<void()> onFrameDragFinished;
    std::function<void (int)> onFrameDeleteRequested;
    std::function<void (int)> onFramePressed;
    std::function<void()> onFrameReleased;
    // Returns an int to the component, so its handler must always give a value back, unlike the
    // void notifications above.
    std::function<int (float, int, float, float)> onWaveformPressed;

    // High-resolution milliseconds for the export sweep; tests give their own clock.
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Set by the screen -------------------------------------------------------------------------
    void setInteractive (bool shouldBeInteractive);
    void setModifiers (bool commandMode, bool shiftHeld, bool altHeld);
    void setChopMarkers (const std::vector<ChopMarker>& markers);
    void setSavedChops (const std::vector<SavedChopSpan>& spans, int revision);
    void setChopFrames (const std::vector<ChopFrameSpan>& frames);
    void setSelectedSpan (const SelectedSpan& span);
    // The array size is part of the type, so a change to the number of voices must be made here
    // and in the voices member together.
    void setVoices (const std::array<VoiceSpan, 8>& voices);
    void setExternalSpan (float start, float end, bool visible, int id);
    void refreshPlayhead();
    void clearPlayhead();
    void setVisibleRange (float a, float b);
    float getMinimumVisibleSpan() const;
    // Returns its spans by value, so the caller may keep them. getHighlightLanes() returns a
    // reference to a member instead, whose contents can change later and which dies with the
    // component.
    WaveformRenderStack::Spans getHighlightSpans() const;
    int getResizingSavedChopId() const noexcept;

    bool isInteractive() const noexcept { return interactive; }
    float getViewStart() const noexcept { return viewStart; }
    float getViewEnd() const noexcept { return viewEnd; }
    bool isZoomDirty() const noexcept { return zoomDirty; }
    WaveformRenderStack& getStack() noexcept { return stack; }
    const WaveformRenderStack::Lanes& getHighlightLanes() const noexcept { return highlightLanes; }

    // Hit tests in component pixels -------------------------------------------------------------
    float fractionToX (float f) const noexcept;
    float xToFraction (float x) const noexcept;
    int chopMarkerAt (int x, int y) const;
    int savedChopAt (int x, int y) const;
    SavedChopEdgeHit savedChopEdgeAt (int x, int y) const;
    int savedChopContaining (float f) const;
    int savedChopStrictlyContaining (float f) const;
    int savedChopForMove (int x, int y) const;
    bool isStrictlyInside (int index, float f) const;
    int findSavedChopByBounds (float a, float b) const;
    int findSavedChop (float a, float b, int id) const;
    // A juce::Range never has its end before its start, so a result with no room in it shows as an
    // empty range, not a reversed one.
    juce::Range<float> chopSegmentAround (float f) const;
    juce::Range<float> gapAround (float f, int index) const;
    GapInfo gapInfo (float f, int y) const;
    int frameAt (int x, int y) const;
    int frameHandleAt (int x, int y) const;
    int frameCloseButtonAt (int x, int y) const;
    Cursor cursorAt (int x, int y) const;
    Cursor getCurrentCursor() const noexcept { return currentCursor; }

    void refreshHoverPreview (bool notify);
    bool refreshZoomedBars();
    // One tick of the 16 ms poll. A screen that polls all its sections from one clock stops the
    // waveform's own timer and calls poll() from its tick instead.
    void poll() { timerCallback(); }
    // One-way: no public member starts the timer again, so after this call the screen has to keep
    // calling poll().
    void useExternalClock() { stopTimer(); }
    bool hasOwnClock() const noexcept { return isTimerRunning(); }

    // Component ---------------------------------------------------------------------------------
    void resized() override;
    // JUCE sends mouseMove only while no button is down and mouseDrag while one is, so hover work
    // and drag work arrive through separate handlers.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // The scale is a multiplier, so 1.0 means no change.
    void mouseMagnify (const juce::MouseEvent&, float scale) override;

private:
    void timerCallback() override;
    bool anyDrag() const noexcept;
    RowBand bandOf (int row, int rowCount) const noexcept;
    bool bandContains (int row, int rowCount, int y) const noexcept;
    bool frameRowMatches (const ChopFrameSpan& frame, int y) const noexcept;
    bool insideAnySavedChop (float f) const noexcept;
    bool insideAnyFrame (float f) const noexcept;
    void zoomAround (float anchor, float factor);
    void refreshCursor();
    void refreshHighlightLanes();
    HighlightLane laneFrom (float a, float b, int id, bool isFrame, bool isGap) const;
    void refreshFramePill();
    juce::String timeLabel (float fraction) const;
    float snapToChopPoint (float start, float length, bool includeInsideSavedChops) const;
    void grabFrame (int frame, float f, bool byBody);
    void cancelSavedChopDrag();
    void cancelChopPointDrag();
    void clearHoverState();

    WaveformPeakSource& source;
    const std::atomic<bool>* exportFlag;
    WaveformRenderStack stack;

    bool interactive = true, commandMode = false, shiftHeld = false, altHeld = false;
    int mouseX = 0, mouseY = 0;
    bool mouseInside = false;
    // The default window, 0 to 1, shows the whole track.
    float viewStart = 0.0f, viewEnd = 1.0f;
    bool zoomDirty = false;
    int sourceBarCount = 0;

    int pressTrigger = -1, pressSavedChopId = -1;
    bool pressHeld = false;
    GapInfo pressGap;

    std::vector<ChopMarker> chopMarkers;
    // The component holds its own vectors, so the screen's lists needn't outlive the setter calls.
    // An index into one of these is only good until the next setter call replaces its contents.
    std::vector<SavedChopSpan> savedChops;
    std::vector<int> savedChopOrder;
    std::vector<ChopFrameSpan> chopFrames;
    SelectedSpan selectedSpan;
    std::array<VoiceSpan, 8> voices;
    WaveformRenderStack::Lanes highlightLanes;

    // Drags.
    juce::Point<int> downPosition;
    bool dragStarted = false;
    int draggedChop = -1;
    bool chopDragMoved = false;
    float chopDragPosition = 0.0f, chopGrabOffset = 0.0f, chopDragFrom = 0.0f;
    int chopDragTargetId = -1;
    int grabbedFrame = -1;
    bool frameDragMoved = false, frameGrabbedByBody = false;
    float frameGrabOffset = 0.0f;
    // Keeps both the index and the id of the chop being moved. The index can point at another chop
    // once the list is replaced, while the id still names the same one. The resize fields below
    // follow the same pattern.
    int movingSavedChop = -1, movingSavedChopId = -1;
    bool moveMoved = false;
    float moveLength = 0.0f, moveStart = 0.0f, moveFrom = 0.0f, moveGrabOffset = 0.0f;
    int resizingSavedChop = -1, resizingSavedChopId = -1;
    bool resizeStartEdge = true, resizeMoved = false;
    float resizeFrom = 0.0f, resizePosition = 0.0f, resizeGrabOffset = 0.0f, resizeMin = 0.0f, resizeMax = 1.0f;
    // A full copy, not a pointer into savedChops, so the span as it was at the start survives a
    // list update during the drag.
    SavedChopSpan dragSpanAtStart;
    int pressedFrame = -1, commandHoveredFrame = -1;

    bool sweepActive = false;
    // Kept as a double because a high-resolution millisecond count grows too large for a float to
    // hold its fractions.
    double sweepStartMs = 0.0;
    int savedPlayheadBar = -1;
    Cursor currentCursor = Cursor::normal;
};
