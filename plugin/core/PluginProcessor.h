#pragma once

#include "plugin/core/RuntimeStatus.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/core/SnapshotRing.h"
#include "plugin/core/TrackState.h"
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/state/ClickTrack.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/state/MidiMapping.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/tree/StateCommandTarget.h"
#include "plugin/state/StemCacheTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class RealtimeManager;
class ExportJobs;
class ReelRecordingManager;
class CaptureMonitor;
class CaptureManager;
class CaptureCompanionClient;

// The plug-in instance: home of the session model, the runtime status, the settings, the
// capture objects, the reel recorder and the engine. The editor and every interface section
// reach the model only through this object.
class PluginProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int numTracks = TrackState::numTracks;

    // A record that outlives the processor while a posted callback still holds it. A callback
    // takes the lock and works only while processor is not null, so the processor cannot be
    // destroyed in the middle of it.
    struct DeferredRestoreLink
    {
        std::mutex lock;
        PluginProcessor* processor = nullptr;
    };

    PluginProcessor();
    ~PluginProcessor() override;

    // Framework operations ---------------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Instance ---------------------------------------------------------------------------------
    void updateTempoMismatchFlag() noexcept;
    juce::String getWrapperTypeName() const;
    bool isStandalone() const;
    juce::String getHostDescription() const;
    juce::String getInputLayoutDescription() const;
    // The plain-text report of the whole state for support requests; changes nothing. Message
    // thread only (it reads the settings file and the file system).
    // The open project's summary, when the editor found a valid project file, fills the report's
    // project lines.
    struct ProjectSummary
    {
        bool valid = false;
        juce::String name, savedAt;
    };
    juce::String createDiagnosticsReport (const ProjectSummary& project);
    juce::String createDiagnosticsReport() { return createDiagnosticsReport (ProjectSummary()); }

    // Host state (any thread unless noted) -----------------------------------------------------
    juce::ValueTree createStateTree();              // message thread
    void applyStateTree (const juce::ValueTree&);   // message thread
    void applyStateXml (const juce::XmlElement*);   // message thread
    void refreshSerializedInternalState();
    void writeSerializedStateTo (juce::MemoryBlock& dest);
    juce::ValueTree createParameterStateTree() const;
    juce::ValueTree createInternalStateTree();
    juce::ValueTree createTrackStateTree (int track) const;
    void applyInternalState (const juce::ValueTree& state);
    void applyTrackState (int track, const juce::ValueTree& trackTree);
    static juce::String trackStateChildName (int track) { return TrackState::childName (track); }

    // The host state last refused and why (message thread). While it is kept, every save hands
    // back its bytes exactly as they came, so a host's save loses nothing of the session it came
    // from; the first change of the session (the page shown aside) writes the session again.
    struct RefusedHostState
    {
        juce::String reason; // empty when no host state was refused, or a later one was read
        bool kept = false;
        size_t bytes = 0;
    };
    const RefusedHostState& getRefusedHostState() const noexcept { return refusedHostState; }

    // Session folders and the default state (message thread) -----------------------------------
    void resetToDefaultState();
    void collectMissingImportFiles();
    juce::File getOrCreateSessionFolder();
    juce::File getOrCreateSessionSubfolder (const juce::String& name);
    juce::File getCurrentSessionFolder() const;
    juce::File getSessionChild (const juce::String& name) const;

    // Ring records: writers on the message thread, acquires on the audio thread -----------------
    void setChopPoints (int track, const Model::ChopPoints&);
    void setSavedChops (int track, const Model::SavedChops&);
    void setChopFrames (int track, const Model::ChopFrames&);
    void setEffectsRack (int track, const Model::EffectsRack&);
    void setDrumMachine (const Model::DrumMachine&);
    void setMidiMapping (const MidiMapping&);
    const Model::ChopPoints& acquireChopPoints (int track) noexcept;
    const Model::SavedChops& acquireSavedChops (int track) noexcept;
    const Model::ChopFrames& acquireChopFrames (int track) noexcept;
    const Model::EffectsRack& acquireEffectsRack (int track) noexcept;
    const Model::DrumMachine& acquireDrumMachine() noexcept;
    const MidiMapping& acquireMidiMapping() noexcept;

    // Model access -----------------------------------------------------------------------------
    TrackState& track (int index) noexcept { return tracks[static_cast<size_t> (TrackState::clampTrackIndex (index))]; }
    const TrackState& track (int index) const noexcept { return tracks[static_cast<size_t> (TrackState::clampTrackIndex (index))]; }
    // activePage - 1 clamped to 0..8, so the record page addresses track 0.
    int activeTrackIndex() const noexcept;
    TrackState& activeTrack() noexcept { return track (activeTrackIndex()); }

    // Per-track fields (track index clamped) and the active track's (activeTrackIndex).
    AtomicValue<float>& trackSpeed (int t) noexcept { return track (t).speed.speedSemitone; }
    AtomicValue<float>& activeTrackSpeed() noexcept { return activeTrack().speed.speedSemitone; }
    AtomicValue<float>& trackPitch (int t) noexcept { return track (t).pitch.pitchSemitone; }
    AtomicValue<float>& activeTrackPitch() noexcept { return activeTrack().pitch.pitchSemitone; }
    AtomicValue<float>& trackTempoOffset (int t) noexcept { return track (t).tempo.bpmPlusMinus; }
    AtomicValue<float>& activeTrackTempoOffset() noexcept { return activeTrack().tempo.bpmPlusMinus; }
    AtomicValue<float>& trackOriginalTempo (int t) noexcept { return track (t).originalTempo.originalTempo; }
    AtomicValue<float>& activeTrackOriginalTempo() noexcept { return activeTrack().originalTempo.originalTempo; }
    Model::Key& activeTrackKey() noexcept { return activeTrack().key; }
    Model::Reverb& trackReverb (int t) noexcept { return track (t).reverb; }
    Model::Reverb& activeTrackReverb() noexcept { return activeTrack().reverb; }
    AtomicValue<bool>& trackIsReversed (int t) noexcept { return track (t).reverse.isReversed; }
    AtomicValue<bool>& activeTrackIsReversed() noexcept { return activeTrack().reverse.isReversed; }
    AtomicValue<std::int32_t>& trackStemMode (int t) noexcept { return track (t).stemMode.stemMode; }
    AtomicValue<std::int32_t>& activeTrackStemMode() noexcept { return activeTrack().stemMode.stemMode; }
    AtomicText& trackLastImportPath (int t) noexcept { return track (t).lastImport.lastImportPath; }
    AtomicText& activeTrackLastImportPath() noexcept { return activeTrack().lastImport.lastImportPath; }
    juce::String getTrackLastImportPath (int t) const { return track (t).lastImport.lastImportPath.get(); }
    void setTrackLastImportPath (int t, const juce::String& path) { track (t).lastImport.lastImportPath.set (path); }
    AtomicText& trackDisplayName (int t) noexcept { return track (t).displayName.displayName; }
    void setTrackDisplayName (int t, const juce::String& name) { track (t).displayName.displayName.set (name); }
    AtomicValue<std::int32_t>& trackChopCount (int t) noexcept { return track (t).chopCount.chopCount; }
    AtomicValue<std::int32_t>& activeTrackChopCount() noexcept { return activeTrack().chopCount.chopCount; }
    AtomicValue<std::int32_t>& trackChopMode (int t) noexcept { return track (t).chopMode.chopMode; }
    AtomicValue<std::int32_t>& activeTrackChopMode() noexcept { return activeTrack().chopMode.chopMode; }
    AtomicValue<bool>& trackIsPolyphonic (int t) noexcept { return track (t).polyphony.isPolyphonic; }
    AtomicValue<std::int32_t>& trackTriggerMode (int t) noexcept { return track (t).triggerMode.mode; }
    AtomicValue<bool>& trackVelocityToVolume (int t) noexcept { return track (t).velocityToVolume.enabled; }
    AtomicValue<bool>& trackAutoRoundTempo (int t) noexcept { return track (t).autoRoundTempo.enabled; }

    Model::ChopPoints copyChopPoints (int index) const { return track (index).chopPoints.liveValue(); }
    Model::ChopPoints copyActiveTrackChopPoints() const { return track (activeTrackIndex()).chopPoints.liveValue(); }
    Model::SavedChops copySavedChops (int index) const { return track (index).savedChops.liveValue(); }
    Model::ChopFrames copyChopFrames (int index) const { return track (index).chopFrames.liveValue(); }
    Model::EffectsRack copyEffectsRack (int index) const { return track (index).effectsRack.liveValue(); }
    Model::DrumMachine copyDrumMachine() const { return drumMachine.liveValue(); }
    // The drum machine's change counter, read without copying its preset list.
    std::int32_t drumMachineRevision() const noexcept { return drumMachine.liveValue().revision; }
    MidiMapping copyMidiMapping() const { return midiMapping.liveValue(); }
    StemCacheTable copyStemCacheTable() const { return stemCacheTable; }
    void setStemCacheTable (const StemCacheTable& table) { stemCacheTable = table; }
    void setPreset (const Model::Preset& record);
    void setSessionNumber (int number) { session.sessionNumber.store (number); }

    // What undoable state commands write.
    StateCommandTarget& commandTarget() noexcept { return commandTargetAdapter; }

    // Requests to the engine (message thread). Each is one task for the audio thread; false when
    // the engine is gone or its task ring was full, so the request was not done.
    bool seekToPercent (float percent);
    bool killAllChopPlayback();
    bool queueKillSavedChopPlayback (int track, int savedChop);
    bool queueTriggerSavedChop (int track, int savedChop);
    bool queueReleaseFrameSpan (bool stopNow);
    // False (the callback released uncalled) while a job of the engine runs.
    bool clearAllTrackAudio (std::function<void()> onCleared);
    // A user's import of a file into a track: its chops, saved chops, frames and stem mode start
    // afresh. False when the engine is gone or could not take the request.
    bool queueFileImport (const juce::String& path, int track);
    // The interface asks for a track's stems (a cancel of the track no longer holds), or cancels
    // them. False when the engine is gone or could not take the request, or when stems cannot be
    // made here, which is then reported as a job failure.
    bool requestStemSeparationFromUi (int track);
    // Message thread: whether stems can be made, with the tools looked at again when they could
    // not (they may have been installed or mended since); when not, the reason is reported as a
    // job failure.
    bool stemSeparationCanRun();
    bool requestStemSeparationCancelFromUi (int track);
    // Message thread: the last failure of an import, resample or other job, in words to show, and
    // a count that grows with every failure so a poller notices a repeat.
    juce::String getLastJobFailure() const;
    int getJobFailureCount() const noexcept;
    // Message thread: why the track's stems play but are not kept in the session's stem cache, in
    // words to show; empty while they are kept (runtimeStatus.stemCacheNotKept counts the times).
    juce::String getStemCacheNotKept (int track) const;
    // Empties the stem cache before another project is opened: only the folders of tracks without
    // stems while the session has a project file, else the session's whole "Stems" folder.
    void clearSessionStemCache();

    // Position of the active track's playback, 0..100.
    float playbackProgressPercent() const noexcept;
    bool trackHasAudio (int track) const noexcept;

    // Stamps the chop point that the engine last reported as played (message thread).
    void markPlayedChopPoint();
    // Remembers an imported file at the front of the recent-imports setting (at most ten).
    void addRecentImport (const juce::String& path);
    juce::StringArray getRecentImports() const;

    // Capture takes (message thread).
    void discardPendingCaptureTake();
    // Ends the capture session; the held take is discarded unless it is to be kept, as the
    // panel's reconnection keeps it.
    enum class HeldTake { discard, keep };
    void stopCaptureSession (HeldTake heldTake = HeldTake::discard);
    void onCaptureTakeImportFinished (const juce::String& path, bool succeeded);
    // The capture panel's import: the held take becomes the take being imported.
    juce::String beginHeldCaptureTakeImport();
    // Finish Import: the held take is imported onto the active track. False, with the take held
    // again, when there is none or the engine could not take the request.
    bool importHeldCaptureTake();
    juce::String getHeldCaptureTake() const { return heldCaptureTake; }

    RealtimeManager* getRealtimeManager() const noexcept { return realtimeManager.get(); }
    // The exports a user starts; they live with the instance, not with an open editor.
    ExportJobs* getExportJobs() const noexcept { return exportJobs.get(); }
    CaptureMonitor* getCaptureMonitor() const noexcept { return captureMonitor.get(); }
    CaptureManager* getCaptureManager() const noexcept { return captureManager.get(); }
    CaptureCompanionClient* getCaptureCompanionClient() const noexcept { return captureCompanionClient.get(); }
    ReelRecordingManager* getReelRecordingManager() const noexcept { return reelRecordingManager.get(); }
    WaveformPeakSource* getWaveformPeakSource (int index) const noexcept;

    // Members, in the order they are built ------------------------------------------------------
    RuntimeStatus runtimeStatus;
    Model::Preset preset;
    Model::PlaybackMode playbackMode;
    Model::ProcessingEffects processingEffects;
    Model::SamplerEngineConfig samplerEngineConfig;
    Model::ClickTrack clickTrack;

private:
    SnapshotRing<MidiMapping> midiMapping;

public:
    Model::ActivePage activePage;
    Model::PerformancePolyphony performancePolyphony;
    Model::PerformanceForceMidiHold performanceForceMidiHold;
    Model::PerformancePlayWithDaw performancePlayWithDaw;
    Model::PerformanceBypassSpacebar performanceBypassSpacebar;
    Model::StopKey stopKey;
    Model::ReelTitle reelTitle;
    Model::Session session;

private:
    StemCacheTable stemCacheTable;
    SnapshotRing<Model::DrumMachine> drumMachine;
    std::array<TrackState, numTracks> tracks;

public:
    std::atomic<std::int64_t> playStampCounter { 0 };
    std::atomic<std::int32_t> lastPlayedPositionSerial { 0 };

private:
    // Boot writes the defaults of the flags not stored yet, which makes a new file in that one
    // save: every save waits for the disk.
    SettingsManager settings { SettingsManager::Creation::onFirstWrite };

    std::unique_ptr<RealtimeManager> realtimeManager;
    std::unique_ptr<ExportJobs> exportJobs;
    std::unique_ptr<ReelRecordingManager> reelRecordingManager;
    std::unique_ptr<CaptureMonitor> captureMonitor;
    std::unique_ptr<CaptureManager> captureManager;
    std::unique_ptr<CaptureCompanionClient> captureCompanionClient;
    bool captureStopPending = false;
    juce::String captureTakeImporting;
    juce::String heldCaptureTake;
    std::array<std::unique_ptr<WaveformPeakSource>, numTracks> waveformPeakSources;

public:
    std::atomic<float> lastHostTempo { 120.0f };
    std::atomic<bool> hostTempoValid { false };
    std::atomic<bool> stateRestored { false };
    bool checkMissingImportsOnRestore = true;

private:
    class CommandTargetAdapter : public StateCommandTarget
    {
    public:
        explicit CommandTargetAdapter (PluginProcessor& p) : processor (p) {}
        TrackState& getTrackState (int t) override { return processor.track (t); }
        void setChopPoints (int t, const Model::ChopPoints& r) override { processor.setChopPoints (t, r); }
        void setSavedChops (int t, const Model::SavedChops& r) override { processor.setSavedChops (t, r); }
        void setChopFrames (int t, const Model::ChopFrames& r) override { processor.setChopFrames (t, r); }
        void setEffectsRack (int t, const Model::EffectsRack& r) override { processor.setEffectsRack (t, r); }
        Model::DrumMachine copyDrumMachine() const override { return processor.copyDrumMachine(); }
        void setDrumMachine (const Model::DrumMachine& r) override { processor.setDrumMachine (r); }
        Model::SamplerEngineConfig& samplerEngineConfig() override { return processor.samplerEngineConfig; }
        Model::ClickTrack& clickTrack() override { return processor.clickTrack; }
        Model::StopKey& stopKey() override { return processor.stopKey; }
        Model::PerformancePolyphony& performancePolyphony() override { return processor.performancePolyphony; }
        Model::PerformanceForceMidiHold& performanceForceMidiHold() override { return processor.performanceForceMidiHold; }
        Model::PerformancePlayWithDaw& performancePlayWithDaw() override { return processor.performancePlayWithDaw; }
        Model::PerformanceBypassSpacebar& performanceBypassSpacebar() override { return processor.performanceBypassSpacebar; }

    private:
        PluginProcessor& processor;
    };

    CommandTargetAdapter commandTargetAdapter { *this };

    void boot();
    void timerCallback() override;
    // Reads a stored flag; a flag not stored yet keeps its default, added to missing for saving.
    void readBooleanSetting (const juce::String& key, std::atomic<bool>& flag, juce::StringPairArray& missing);
    void postRestoreCallback (std::int64_t generation);

    std::shared_ptr<DeferredRestoreLink> deferredRestoreLink;
    std::mutex sessionFolderLock; // one caller at a time makes the session folder
    std::mutex stateLock; // guards the three members below
    // The host's state as of the last refresh, written once per change of the state.
    juce::MemoryBlock serializedState;
    juce::MemoryBlock pendingRestore;
    std::int64_t pendingRestoreGeneration = 0;
    bool suppressAsyncRefresh = false;
    // Message thread: the internal state serializedState was last written from.
    juce::ValueTree serializedInternalTree;
    // Message thread: writes the host's state around the internal tree once it differs from the
    // one written last; serializedState then holds it.
    void storeSerializedState (juce::ValueTree internalState);
    // Message thread: applies a host state, or keeps it as it came when it cannot be read.
    void restoreHostState (const void* data, size_t size);
    RefusedHostState refusedHostState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
