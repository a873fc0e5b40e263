#pragma once

#include "plugin/engine/FreeBin.h"
#include "plugin/engine/FreeBinReaper.h"
#include "plugin/engine/HostTransport.h"
#include "plugin/engine/KorvoTaskScheduler.h"
#include "plugin/engine/MainPlayback.h"
#include "plugin/engine/MessageThreadCallbackFifo.h"
#include "plugin/engine/MessageThreadQueueDrainer.h"
#include "plugin/engine/NoteSlot.h"
#include "plugin/engine/TrackEngineState.h"
#include "plugin/engine/TriggerInputs.h"
#include "plugin/engine/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class PeakLimiter;
class PluginProcessor;

// The engine of one plug-in instance. The processor creates it at boot and destroys it before
// the model it reads. The audio thread enters it three times per block, in this order:
// processMidi, syncFromProcessor, renderBlock; each stamps the audio thread's id while it runs.
class alignas (64) RealtimeManager : public std::enable_shared_from_this<RealtimeManager>
{
public:
    static constexpr int numTracks = 9;
    static constexpr int numVoices = 8;

    explicit RealtimeManager (PluginProcessor& processor);
    ~RealtimeManager();

    RealtimeManager (const RealtimeManager&) = delete;
    RealtimeManager& operator= (const RealtimeManager&) = delete;

    // Audio thread.
    void processMidi (const juce::MidiBuffer& midi) noexcept;
    void syncFromProcessor() noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer) noexcept;

    // Any thread: queues work for the audio thread's next synchronisation. The task gets the
    // engine and runs only while the engine still exists. False when the ring is full and the
    // task was dropped: the request was not done.
    [[nodiscard]] bool queueTask (std::function<void (RealtimeManager&)> task);

    // Interface requests (any thread). Each queues one task; false when the ring was full.
    [[nodiscard]] bool seekToPercent (float percent);
    [[nodiscard]] bool killAllChopPlayback();
    [[nodiscard]] bool queueKillSavedChopPlayback (int track, int savedChop);
    [[nodiscard]] bool queueTriggerChop (int code, int chop);
    [[nodiscard]] bool queueTriggerSavedChop (int track, int savedChop);
    [[nodiscard]] bool queueReleaseChop (int chop);
    [[nodiscard]] bool queueReleaseSavedChop (int track, int savedChop);
    [[nodiscard]] bool queueReleaseFrameSpan (bool stopNow);
    [[nodiscard]] bool queueReleaseGapSpan();

    // Message thread. False (and the callback is released uncalled) while an import, export, stem
    // or clearing job runs, or when the clearing task could not be queued.
    bool clearAllTrackAudio (std::function<void()> onCleared);

    // Message thread. With onlyUnused, empties the cached stem folders of tracks that play no
    // stems and that no job is using; otherwise deletes the session's whole "Stems" folder.
    void clearStemCacheFolders (bool onlyUnused);

    // Tracks (index clamped to 0..8).
    TrackEngineState& getTrackEngineState (int index) noexcept;
    const TrackEngineState& getTrackEngineState (int index) const noexcept;
    TrackEngineState& activeTrackEngineState() noexcept { return getTrackEngineState (activeTrack.load()); }
    int getActiveTrack() const noexcept { return activeTrack.load(); }
    bool isActiveTrackBlocked() const noexcept;
    bool isTrackPolyphonic (int track) const noexcept;
    bool isTrackVelocityToVolume (int track) const noexcept;
    bool isPerformancePolyphonic() const noexcept { return performancePolyphonyOn; }
    // The page and bank as the synchronisation last copied them (0 is the record page).
    int getActivePage() const noexcept { return activePage.load(); }
    int getPerformanceBank() const noexcept { return performanceBank.load(); }

    // Audio thread: the main playback and the voices.
    void resetPlaybackState() noexcept;
    void setPlaybackPosition (int position, bool quiet) noexcept;
    void releaseVoice (int slot, int offset) noexcept;
    void releaseTrackVoices (int track, int offset) noexcept;
    void releaseOtherTrackVoices (int track, int offset) noexcept;
    void releaseMatchingVoices (int track, bool isSaved, int index, int offset) noexcept;
    void promotePendingVoices() noexcept;
    void clearAllVoices() noexcept;

    // Written by the audio callback for every block with samples.
    HostTransport hostTransport;

    // Tasks and callbacks hold weak references taken from here and do nothing once the engine
    // is gone.
    std::weak_ptr<RealtimeManager> weakSelf() const { return selfReference; }

    MessageThreadCallbackFifo& getMessageThreadCallbacks() noexcept { return messageThreadCallbacks; }
    FreeBin& getFreeBin() noexcept { return freeBin; }
    int getSyncCount() const noexcept { return syncCount; }

    // Audio-thread state that the synchronisation fills and the trigger and release steps read.
    TriggerInputs triggerInputs;
    PendingTrigger deferredTrigger;
    MainPlayback mainPlayback;
    std::array<VoiceSlot, numVoices> voiceSlots;
    NoteSlots noteSlots;

private:
    PluginProcessor& processor;
    std::shared_ptr<RealtimeManager> selfReference;

    std::array<TrackEngineState, numTracks> tracks;
    std::atomic<std::int32_t> activeTrack { 0 };
    std::atomic<std::int32_t> activePage { 1 };
    std::atomic<std::int32_t> performanceBank { 0 };

    KorvoTaskScheduler taskScheduler;
    MessageThreadCallbackFifo messageThreadCallbacks;
    MessageThreadQueueDrainer queueDrainer { messageThreadCallbacks };
    FreeBin freeBin;
    FreeBinReaper freeBinReaper { freeBin };

    std::unique_ptr<PeakLimiter> outputLimiter;

    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<std::int32_t> hostChannels { 0 };
    std::atomic<std::int32_t> blockLength { 0 };
    std::atomic<std::int32_t> maxBlockLength { 0 };

    // Copies of the job flags, refreshed every block.
    std::atomic<bool> exportCancelRequested { false };
    std::atomic<bool> exportActive { false };
    std::atomic<bool> importCancelRequested { false };
    std::atomic<bool> importActive { false };
    std::atomic<bool> resamplePending { false };
    std::atomic<bool> resampleActive { false };
    std::atomic<bool> reverseActive { false };
    std::atomic<bool> playbackStopped { false };
    std::atomic<bool> mainPlaybackRunning { false };

    bool performancePolyphonyOn = false;
    std::array<bool, numTracks> trackPolyphonic {};
    std::array<bool, numTracks> trackVelocityToVolume {};

    int syncCount = 0;

    void copyModelSnapshots() noexcept;
    void clearTrackAudio (TrackEngineState& state) noexcept;
    bool isJobRunning() const noexcept;
    int savedChopNote (int track, int savedChop) const noexcept;
    int chopNote (int track, int chop) const noexcept;
    void routeTrigger (const PendingTrigger& trigger, bool monophonic) noexcept;
};
