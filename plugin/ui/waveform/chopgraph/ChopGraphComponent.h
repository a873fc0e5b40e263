#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphContentLayer.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphHoverLayer.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphPlayheadLayer.h"
#include "plugin/ui/waveform/chopgraph/ChopPeakCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorCommands;

// What the envelope and automation graphs of one saved chop share: the three layers, the chop's
// span and length as last read from the model, its peaks, the playheads of voices that play it,
// and a 33 ms poll that works only while the graph is visible and shows a chop.
class ChopGraphComponent : public juce::Component, protected PolledTimer
{
public:
    static constexpr int pollIntervalMs = 33;

    ~ChopGraphComponent() override;

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    int getTrack() const noexcept { return track; }
    int getSavedChopIndex() const noexcept { return savedChopIndex; }
    float getChopLengthSeconds() const noexcept { return chopLengthSeconds; }
    const SavedChopEnvelope& getEnvelope() const noexcept { return envelope; }
    const ChopPeakCache& getPeakCache() const noexcept { return peakCache; }
    const ChopGraphPlayheadLayer::Positions& getPlayheads() const noexcept { return playheads; }
    ChopGraphContentLayer& getContentLayer() noexcept { return *contentLayer; }
    ChopGraphPlayheadLayer& getPlayheadLayer() noexcept { return *playheadLayer; }
    ChopGraphHoverLayer& getHoverLayer() noexcept { return *hoverLayer; }

    virtual juce::Rectangle<float> getPlotArea() const = 0;

    void resized() override;

    // The millisecond clock that paces hover updates; tests may replace it.
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

protected:
    explicit ChopGraphComponent (EditorCommands& commands);

    virtual void paintContent (juce::Graphics&) = 0;
    virtual bool isDragging() const = 0;
    // The track's saved chops changed while no drag ran.
    virtual void savedChopsChanged() = 0;
    virtual void updateHoverLayer() = 0;

    void timerCallback() override;

    // Stores the chop and forgets its playheads; the caller reloads and redraws.
    void selectChop (int newTrack, int newSavedChopIndex);
    // Copies the chop from the model: span, reversal, envelope and length in seconds.
    SavedChop reloadChop();
    bool showsChop() const noexcept { return savedChopIndex >= 0; }
    void refreshPeaks();
    void pushPlayheads();
    float globalFadeOutSeconds() const;
    void showCursor (juce::MouseCursor::StandardCursorType type);
    juce::Point<float> mousePositionOf (const juce::MouseEvent&);

    // A gesture edits the chop found at its start; an undo, redo or delete during it may put
    // another chop at that index, which must not receive the result.
    void rememberGestureChop();
    // Ends the gesture: runs commit when the gesture changed something and its chop is still at
    // the index, and reloads when the saved chops changed under a gesture that committed nothing.
    bool finishGesture (bool changed, const std::function<void()>& commit);
    void abandonGesture() noexcept;

    EditorCommands& commands;
    int track = 0;
    int savedChopIndex = -1;
    SavedChopEnvelope envelope;
    ChopPeakCache peakCache;
    float startPercent = 0.0f;
    float endPercent = 0.0f;
    bool isReversed = false;
    float chopLengthSeconds = 0.0f;
    ChopGraphPlayheadLayer::Positions playheads;
    int lastSavedChopsRevision = -1;
    bool isMouseOver = false;
    juce::uint32 lastHoverUpdateMs = 0;

    std::unique_ptr<ChopGraphContentLayer> contentLayer;
    std::unique_ptr<ChopGraphPlayheadLayer> playheadLayer;
    std::unique_ptr<ChopGraphHoverLayer> hoverLayer;

private:
    bool gestureChopStillThere() const;

    int gestureChopId = -1;
    bool changedDuringGesture = false;
};
