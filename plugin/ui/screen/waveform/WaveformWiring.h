#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"
#include "plugin/ui/waveform/WaveformComponent.h"
#include "plugin/ui/waveform/WaveformMinimap.h"

#include <array>
#include <memory>
#include <vector>

class RealtimeScreen;
class EditorCommands;

// The nine waveforms and minimaps of the track pages: builds them, turns every gesture they report
// into an editor command or a text in the info bar, and hands them, once per screen tick, what the
// model and the engine say they should draw.
class WaveformWiring
{
public:
    static constexpr int numTracks = 9;
    static constexpr double edgeOverrideIntervalMs = 100.0;

    WaveformWiring (RealtimeScreen& screen, EditorCommands& commands);
    ~WaveformWiring();

    WaveformComponent& getWaveform (int track) { return *waveforms[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    WaveformMinimap& getMinimap (int track) { return *minimaps[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    TrackPeakPyramids& getPyramids() noexcept { return pyramids; }

    // Screen steps ---------------------------------------------------------------------------------
    void layOut (int screenWidth);
    void showPage (int page);
    // A track whose audio changed shows all of it again, even on a hidden page.
    void followAudio (int track, bool generationChanged);
    // The waveform modes of the modifier keys and the pool save mode, for the page showing.
    void applyModes (int page, bool saveMode, bool shift, bool alt);
    void publishVisibleRange (int page);
    void syncChopFrameSpans (int page);
    void syncOverlays (int page);
    // Only the page's own waveform polls; a hidden one catches up in the tick that shows it.
    void pollViews (int page);
    void clearPlayheads();
    void resetOverlayCaches();
    // The current page's minimap marks minimapSavedChop's range (-1: none); its waveform shows the
    // span another view hovers.
    void pushExternalSpan (int page, float minimapStart, float minimapEnd, int minimapSavedChop, float start, float end, bool shown,
                           int savedChop);
    // Brings a saved chop into view at the current zoom: centred when it fits, else from its start.
    void zoomToSavedChop (int track, int savedChop);
    void setSavedChopDragPreview (int track, int savedChop, float startFraction, float endFraction);

    // Slot bodies ------------------------------------------------------------------------------------
    juce::PopupMenu buildSavedChopContextMenu (int track, int savedChop, float position, bool splittable);
    void showSavedChopContextMenu (int track, int savedChop, float position, bool splittable);
    void stopPlaybackOutsideResizedChop (int track, float originalPercent, float newPercent);
    void showWaveformHoverText (int track, float position, int hovered, int frame, int splitTarget, float gapStart, float gapEnd);
    void showMinimapHoverText (int track, float position, int savedChop);

    // Texts -----------------------------------------------------------------------------------------
    juce::String frameSpanText (int track, int frame) const;
    juce::String savedChopMoveText (int track, int savedChop, float start, float end) const;
    juce::String markerDragText (int track, int target, float position) const;

    struct HoverModes
    {
        bool shift = false, save = false, alt = false;
    };
    // The info text for the mouse over the waveform of a track, from what the waveform reports.
    static juce::String hoverText (const Model::SavedChops& pool, const juce::String& frameText, float lengthSeconds,
                                   HoverModes modes, float position, int hovered, int frame, int splitTarget,
                                   float gapStart, float gapEnd);
    static juce::String timeOf (float fraction, float lengthSeconds);

private:
    struct DragPreview
    {
        int track = -1, savedChop = -1, revision = -1;
        float start = -1.0f, end = -1.0f;
        bool force = false;
    };
    struct PlayedInputs
    {
        bool active = false;
        float start = 0.0f, end = 0.0f;
        int savedChop = -1;
        bool isFrame = false, isGap = false;
        bool operator== (const PlayedInputs& o) const noexcept
        {
            return active == o.active && start == o.start && end == o.end && savedChop == o.savedChop && isFrame == o.isFrame && isGap == o.isGap;
        }
    };
    struct ViewState
    {
        bool save = false, shift = false, alt = false;
        PlayedInputs played;
        std::array<VoiceSpan, 8> voices {};
        std::vector<SavedChopSpan> minimapSpans;
        bool minimapEnabled = false;
        float hoverStart = 0.0f, hoverEnd = 0.0f;
        int hoverSavedChop = -2;
    };

    void createWaveformComponents();
    void createWaveformMinimaps();
    void wire (int track);
    int pageTrack() const;
    float activeLengthSeconds() const;
    void savedChopDragFinished();
    void edgeDragged (int track, int savedChop, bool startEdge, float from, float to);
    void removeFrame (int track, int frame);
    void finishFrameDrag();

    RealtimeScreen& screen;
    EditorCommands& commands;
    TrackPeakPyramids pyramids;
    std::array<std::unique_ptr<WaveformComponent>, numTracks> waveforms;
    std::array<std::unique_ptr<WaveformMinimap>, numTracks> minimaps;
    std::array<ViewState, numTracks> views;

    std::vector<ChopFrameSpan> chopFrameSpans;
    int framesRevisionSeen = -1, framesPageSeen = -2;
    bool framesChanged = false;
    int chopCountSeen = -1, pointsRevisionSeen = -1, savedChopsRevisionSeen = -1;
    DragPreview dragPreview;
    double lastEdgeOverrideMs = 0.0;
    float edgeOverrideFrom = -1.0f, edgeOverrideTo = -1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformWiring)
};
