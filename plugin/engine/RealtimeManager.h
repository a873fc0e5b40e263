#pragma once

#include "plugin/engine/BlockRenderer.h"
#include "plugin/engine/CompressorMeterColumns.h"
#include "plugin/engine/DrumMachinePlayer.h"
#include "plugin/engine/queues/FreeBin.h"
#include "plugin/engine/queues/FreeBinReaper.h"
#include "plugin/engine/HostTransport.h"
#include "plugin/engine/queues/KorvoTaskScheduler.h"
#include "plugin/engine/playback/MainPlayback.h"
#include "plugin/engine/playback/MainPlaybackRenderer.h"
#include "plugin/engine/queues/MessageThreadCallbackFifo.h"
#include "plugin/engine/queues/MessageThreadQueueDrainer.h"
#include "plugin/engine/triggers/MidiHandler.h"
#include "plugin/engine/voices/NoteReleases.h"
#include "plugin/engine/voices/NoteSlot.h"
#include "plugin/engine/TrackEngineState.h"
#include "plugin/engine/triggers/TriggerCode.h"
#include "plugin/engine/triggers/TriggerEngine.h"
#include "plugin/engine/triggers/TriggerInputs.h"
#include "plugin/engine/voices/Voice.h"
#include "plugin/engine/voices/VoiceRenderer.h"
#include "plugin/engine/load/ChainRingOut.h"
#include "plugin/engine/load/ChainWorkerPool.h"
#include "plugin/engine/queues/EngineTurnGate.h"
#include "plugin/engine/queues/IdleTurnClock.h"
#include "plugin/engine/priming/PrimedStateBuilder.h"
#include "plugin/engine/priming/PrimedStatePool.h"
#include "plugin/state/effects/EffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

class BackgroundJobs;
class StemJobs;
class EffectsChain;
class FilteredTrackReverb;
class PeakLimiter;
class PluginProcessor;
class TrackReverb;
class TrackStretcher;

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

    // Not on the audio thread, with no block running (the prepare): starts the chain workers once.
    void startChainWorkers() { chainWorkers.start(); }

    // Audio thread.
    void processMidi (const juce::MidiBuffer& midi) noexcept;
    void syncFromProcessor() noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer) noexcept;
    // The three for one host block. The main playback starts once per block and before the
    // block's other starts, so a block with a start of it after another start runs as pieces cut
    // there: every note sounds on its own sample, in its order, however long the host's blocks are.
    void processHostBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

    // Message thread, from the callback drainer's tick: while the host runs no blocks, runs the
    // synchronisation here, so that queued tasks, job results and model changes still land (an
    // import before any output is chosen shows at once). True when it ran.
    bool takeIdleTurn();

    // Any thread: queues work for the audio thread's next synchronisation. The task gets the
    // engine and runs only while the engine still exists. False when the ring is full and the
    // task was dropped: the request was not done.
    [[nodiscard]] bool queueTask (std::function<void (RealtimeManager&)> task);

    // Interface requests (any thread). Each queues one task; false when the ring was full.
    [[nodiscard]] bool seekToPercent (float percent);
    [[nodiscard]] bool killAllChopPlayback();
    [[nodiscard]] bool queueKillSavedChopPlayback (int track, int savedChop);
    [[nodiscard]] bool queueTriggerChop (int track, int chop);
    [[nodiscard]] bool queueTriggerSavedChop (int track, int savedChop);
    // Stores the gap's bounds for the track before the trigger is queued.
    [[nodiscard]] bool queueTriggerGapSpan (int track, double startPercent, double endPercent);
    [[nodiscard]] bool queueTriggerFrameSpan (int track, int frame);
    [[nodiscard]] bool queueReleaseChop (int chop);
    [[nodiscard]] bool queueReleaseSavedChop (int track, int savedChop);
    [[nodiscard]] bool queueReleaseFrameSpan (bool stopNow);
    [[nodiscard]] bool queueReleaseGapSpan (bool flag);

    // Message thread. Refused (false, onStarted released uncalled) while a job owns a track's
    // audio or when the audio thread's task could not be queued; otherwise onStarted edits the
    // model and the audio thread empties every track before its next block.
    bool clearAllTrackAudio (std::function<void()> onStarted);

    // Imports, resamples, reverses, chop analyses and track-audio edits.
    BackgroundJobs& jobs() noexcept { return *backgroundJobs; }
    // Stem separations, the stem cache and the stem sources tracks play from.
    StemJobs& stems() noexcept { return *stemJobs; }

    // Audio thread: empties one track's engine state; its buffers go to the free bin, which must
    // have room for them (makeFreeBinRoom with the track's held buffers).
    void clearTrackEngineAudio (int track) noexcept;

    // Message thread. With onlyUnused, empties the cached stem folders of tracks that play no
    // stems and that no job is using; otherwise deletes the session's whole "Stems" folder.
    void clearStemCacheFolders (bool onlyUnused);

    // The engine's section of the diagnostics report; any thread, reads without locking.
    void appendDebugStatus (juce::String& out) const;

    // Tracks (index clamped to 0..8).
    // Message thread, before a track's new rack is published: makes the effect storage the rack
    // plays through and the track's chains lack, for the audio thread to take up with the rack.
    void offerEffectsStorage (int track, const Model::EffectsRack& upcoming);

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
    // Starts the reverse job for the track; when another reverse holds the job the track waits
    // for it. False when no job started now.
    bool startTrackReverse (int track) noexcept;
    void promotePendingVoices() noexcept;
    void clearAllVoices() noexcept;
    // The -1.5 dB a stretcher's input is given so its peaks stay clear, unless switched off.
    void applyStretchHeadroom (juce::AudioBuffer<float>& stretcherInput) const noexcept;

    // Written by the audio callback for every block with samples, inside its turn.
    HostTransport hostTransport;

    // Who runs the audio-thread entries: the host's block, or an idle turn. The processor claims
    // it around every block and around the synchronisation of a prepare.
    EngineTurnGate turnGate;

    // Tasks and callbacks hold weak references taken from here and do nothing once the engine
    // is gone.
    std::weak_ptr<RealtimeManager> weakSelf() const { return selfReference; }

    MessageThreadCallbackFifo& getMessageThreadCallbacks() noexcept { return messageThreadCallbacks; }
    FreeBin& getFreeBin() noexcept { return freeBin; }
    // Audio thread, before it replaces audio: true when the free bin can take the given number of
    // retires. Otherwise the message thread is asked to empty the bin now and the caller must
    // change nothing yet; a task calling it is deferred to the next block with the tasks behind
    // it, other callers try again in a later block.
    [[nodiscard]] bool makeFreeBinRoom (int slots) noexcept;
    int getSyncCount() const noexcept { return syncCount; }

    // Audio-thread state that the synchronisation fills and the trigger and release steps read.
    TriggerInputs triggerInputs;
    MainPlayback mainPlayback;
    std::array<VoiceSlot, numVoices> voiceSlots;
    NoteSlots noteSlots;

    // The engine's parts. Each works on the state below on the audio thread (unless it says
    // otherwise); they are friends rather than owners so that one object keeps the whole engine
    // state in the order it is built and torn down.
    VoiceRenderer& voices() noexcept { return voiceRenderer; }
    TriggerEngine& triggers() noexcept { return triggerEngine; }
    NoteReleases& releases() noexcept { return noteReleases; }
    MainPlaybackRenderer& mainRenderer() noexcept { return mainPlaybackRenderer; }
    BlockRenderer& blockRenderer() noexcept { return blockRendering; }
    PluginProcessor& getProcessor() noexcept { return processor; }

    // Engine state. The engine's parts (and its tests) work on it directly; the audio thread owns
    // everything here except the atomics, which the interface may read at any time.
    std::array<TrackEngineState, numTracks> tracks;
    std::atomic<std::int32_t> activeTrack { 0 };
    std::atomic<std::int32_t> activePage { 1 };
    std::atomic<std::int32_t> performanceBank { 0 };

    juce::AudioBuffer<float> stretchScratch;
    KorvoTaskScheduler taskScheduler;
    MessageThreadCallbackFifo messageThreadCallbacks;
    MessageThreadQueueDrainer queueDrainer { messageThreadCallbacks };
    FreeBin freeBin;
    FreeBinReaper freeBinReaper { freeBin };
    std::atomic<bool> earlyReapPosted { false };

    std::unique_ptr<PeakLimiter> outputLimiter;
    std::unique_ptr<PeakLimiter> voiceBusLimiter;
    bool inSync = false;
    bool needsFullReconfigure = true;
    std::int32_t initialRecordedBufferSeconds = 10;
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<std::int32_t> hostChannels { 0 };
    std::atomic<std::int32_t> soundingChannels { 0 };
    std::atomic<std::int32_t> nominalBlockLength { 0 };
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
    std::atomic<bool> freePlaybackLoop { false };

    // Engine settings, copied every block.
    float chopFadeInSeconds = 0.0f;
    float chopFadeOutSeconds = 0.005f;
    float declickFadeSeconds = 0.015f;
    float loopCrossfadeSeconds = 0.003f;
    float retriggerCrossfadeSeconds = 0.005f;
    bool disableGainReduction = false;
    bool disableLimiter = false;
    bool clickEnabled = false;
    float clickTempo = 120.0f;
    float clickVolume = 0.6f;
    bool fastResampleOnImport = false;
    bool captureMonitorOn = false;
    float captureMonitorVolume = 0.0f;
    bool stretcherSplit = true;

    // The drum machine's copy and its player's state.
    DrumMachinePlayer drumMachinePlayer;

    std::atomic<bool> playbackStopped { false };
    // Whether the active track plays one chop, as the last block left it, for reports.
    std::atomic<bool> monoSliceActive { false };
    std::atomic<bool> mainPlaybackRunning { false };
    juce::AudioBuffer<float> mainOutputBuffer;
    bool restoreAudioRequested = false;
    juce::AudioBuffer<float> renderAheadBuffer;
    juce::AudioBuffer<float> mainSeekWindow;

    // Voices: their stretchers, allocation stamps and per-block counts.
    std::array<std::unique_ptr<TrackStretcher>, numVoices> voiceStretchers;
    std::uint64_t voiceStampCounter = 0;
    std::uint64_t mainStampCounter = 0;
    std::uint64_t blockCounter = 0;
    std::int32_t startCount = 0;
    std::int32_t voicesStartedThisBlock = 0;
    bool frameSlotStartedInGateMode = false;
    bool releaseMarksPending = false;

    // Per-track settings and performance flags, copied every block.
    bool performancePolyphonyOn = false;
    bool forceMidiHold = false;
    bool playWithHost = false;
    bool playWithHostArmed = false;
    bool playWithHostWasArmed = false;
    std::array<bool, numTracks> trackPolyphonic {};
    std::array<std::int32_t, numTracks> trackTriggerMode {};
    std::array<bool, numTracks> trackVelocityToVolume {};
    std::int32_t playbackModeCopy = 0;
    std::int32_t previousPlaybackMode = 0;

    // The voice pass: mix buffers in order voice input, voice output, voice bus, fade-tail bus,
    // seek window, then the voice input and output of each sub-line of the waiting starts' line
    // (sub-line k's at lineInputBuffer + 2 k and lineOutputBuffer + 2 k), which may run on chain
    // workers beside the audio thread (each track's own buffer is in trackChainBuffers).
    static constexpr int voiceInputBuffer = 0, voiceOutputBuffer = 1, voiceBusBuffer = 2, fadeTailBuffer = 3,
                         seekWindowBuffer = 4, lineInputBuffer = 5, lineOutputBuffer = 6;
    std::array<juce::AudioBuffer<float>, lineInputBuffer + 2 * VoiceRenderer::maxSubLines> mixBuffers;
    bool voiceBusLimiterInUse = false;
    bool fadeTailUsed = false;
    std::array<float, numTracks> trackGains { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<bool, numTracks> chainResetRequested {};
    std::array<std::unique_ptr<TrackReverb>, numTracks> voiceReverbs;
    std::array<std::unique_ptr<FilteredTrackReverb>, numTracks> voiceFilteredReverbs;
    std::array<std::unique_ptr<EffectsChain>, numTracks> voiceEffectsChains;
    std::array<CompressorMeterColumns, numTracks> compressorMeters;
    ChainRingOut chainRingOut;

    // Block render state.
    std::int32_t limiterTail = 0;
    bool mainRendered = false;
    bool limiterRan = false;
    bool activeChainRan = false;
    std::int32_t chainPassCount = 0;
    bool voicesPublished = false;

    // The main playback's retrigger tail and its start offset.
    juce::AudioBuffer<float> retriggerTailBuffer;
    std::int32_t retriggerTailLength = 0;
    std::int32_t retriggerTailPosition = 0;
    std::int32_t retriggerCrossfadeStart = 0;

    // The sounding playback of a track that a start on another track takes over: rendered on to
    // just past the start through its own chain and the output limiter and faded out there; the
    // block render adds it to the new track's sound, into the next block when it runs past this one.
    juce::AudioBuffer<float> handOverBuffer;
    std::int32_t handOverLength = 0;
    std::int32_t handOverPosition = 0;

    // The length of the piece of a host block being run, 0 when the block runs whole.
    std::int32_t hostPieceLength = 0;


    // Stretcher states captured after starts, for later starts to restore.
    PrimedStatePool primedStates;
    PrimedStateBuilder primedBuilder { *this };
    // The stretchers in claim order: the nine tracks', then the eight voices'.
    std::array<TrackStretcher*, PrimedStatePool::numClaims> primedClaimStretchers() const noexcept;

    VoiceRenderer voiceRenderer { *this };
    TriggerEngine triggerEngine { *this };
    NoteReleases noteReleases { *this };
    MainPlaybackRenderer mainPlaybackRenderer { *this };
    BlockRenderer blockRendering { *this };
    // Each sounding track's voices render into its own buffer, and the tracks' chains then run on
    // the workers beside the audio thread.
    std::array<juce::AudioBuffer<float>, numTracks> trackChainBuffers;
    ChainWorkerPool chainWorkers { &BlockRenderer::runChainTask, &blockRendering };

    int syncCount = 0;

private:
    IdleTurnClock idleTurns;
    bool mappedModelDirty = false;
    std::int64_t samplesSinceStateRefresh = std::numeric_limits<std::int32_t>::max();
    void postMappedModelChanges() noexcept;

    PluginProcessor& processor;
    std::shared_ptr<RealtimeManager> selfReference;
    std::unique_ptr<BackgroundJobs> backgroundJobs;
    std::unique_ptr<StemJobs> stemJobs;
    MidiHandler midiHandler { processor, *this };

    // What changed since the previous block (nothing on the first).
    struct SyncChanges
    {
        bool sampleRate = false;
        bool hostChannels = false;
        bool blockLength = false;
        bool maxBlockLength = false;
        bool reverbType = false;
        bool exportCancelToggled = false;
        bool importCancelToggled = false;
        bool playbackMode = false;
        bool reverseToggled = false;
        bool someTrackChannels = false;
        bool soundingChannels = false;
        bool pitch = false;
        bool ratio = false;
    };

    SyncChanges readBlockInputs (bool firstCall) noexcept;
    void updateSoundingTransform (SyncChanges& changes) noexcept;
    void reconfigureProcessing (const SyncChanges& changes, bool firstCall) noexcept;
    void applyStopRequests (const SyncChanges& changes) noexcept;
    void copyModelSnapshots() noexcept;
    void followMovedSavedChops (int track) noexcept;
    void updateVoiceParameters() noexcept;
    void retuneVoice (Voice& voice, float speed, float pitch, float tempo, bool previews) noexcept;
    static void takeSavedChopSettings (SoundingSlice& slice, const EngineSavedChop& copy) noexcept;
    void runJobSteps (const SyncChanges& changes) noexcept;
    bool freePlaybackCanCrossfadeReverse() noexcept;
    void crossfadeFreePlaybackIntoReverse() noexcept;
    void requestReverseAtRestart() noexcept;
    static constexpr float reverseCrossfadeSeconds = 0.03f;
    void requestSessionAudioRestore() noexcept;
    int savedChopNote (int track, int savedChop) const noexcept;
    int chopNote (int track, int chop) const noexcept;
    [[nodiscard]] bool queueSpanTrigger (TriggerCode code);
    void routeTrigger (const PendingTrigger& trigger, bool monophonic) noexcept;
};
