#pragma once

#include "plugin/core/ChopParameterOverride.h"
#include "plugin/core/ImportedFileInfo.h"
#include "plugin/core/SnapshotRing.h"
#include "plugin/core/UiRequestFlags.h"

#include <array>
#include <atomic>
#include <cstdint>

static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free
                   && std::atomic<std::int64_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<double>::is_always_lock_free,
               "the audio thread relies on these atomics never taking a lock");

// The processor's block of shared run-time state: small values that one thread produces and
// others poll. Nothing waits on it and every field is a lock-free atomic; the audio thread only
// touches the fixed-size atomics. Each field is read and written directly by name.
class RuntimeStatus
{
public:
    static constexpr int numTracks = 9;
    static constexpr int numVoices = 8;
    static constexpr int numMidiNotes = 128;
    static constexpr int meterColumns = 512;

    template <typename T>
    using PerTrack = std::array<std::atomic<T>, numTracks>;
    template <typename T>
    using PerVoice = std::array<std::atomic<T>, numVoices>;
    using MeterRing = std::array<std::array<std::atomic<float>, meterColumns>, numTracks>;

    RuntimeStatus() = default;

    RuntimeStatus (const RuntimeStatus&) = delete;
    RuntimeStatus& operator= (const RuntimeStatus&) = delete;

    // Stores every field's start value and works out which optional services this machine offers
    // (stem separation, external capture). Called once, first in boot, on the message thread.
    void reset (bool runsStandalone);
    // Nothing plays: the empty now-playing fields. Any thread, lock-free.
    void clearNowPlaying() noexcept;

    // The imported-file pair travels through its own ring: the import completion publishes, the
    // diagnostics report copies. One writer thread and one reader thread.
    void publishImportedFileInfo (const juce::String& fileName, const juce::String& filePath);
    ImportedFileInfo copyImportedFileInfo();

    // Instance, block geometry and transport.
    std::atomic<bool> ready {};
    std::atomic<bool> startupPending {};
    std::atomic<bool> tempoMismatch {};
    std::atomic<std::int32_t> numChannels {};
    std::atomic<float> sampleRate {};
    std::atomic<std::int32_t> preparedBlockSize {};
    std::atomic<std::int32_t> currentBlockSize {};
    std::atomic<std::int32_t> maxBlockSize {};
    std::atomic<bool> playbackStopped {};
    std::atomic<bool> stopRequested {};
    std::atomic<bool> mainPlaybackRunning {};
    std::atomic<bool> freePlaybackLoop {};
    std::atomic<std::int32_t> drumCurrentStep {};
    std::atomic<bool> hostPositionAvailable {};
    std::atomic<bool> hostPlaying {};
    std::atomic<float> activeTrackSampleRate {};
    std::atomic<std::int32_t> activeTrackBitDepth {};
    std::atomic<std::int32_t> activeTrackLength {};

    // Settings mirrors.
    std::atomic<bool> fastResampleOnImport {};
    std::atomic<bool> alwaysPromptOriginalTempo {};

    // Job state.
    std::atomic<bool> exportActive {};
    std::atomic<bool> exportCancelRequested {};
    std::atomic<std::int32_t> exportPercent {};
    std::atomic<bool> importActive {};
    std::atomic<bool> importCancelRequested {};
    std::atomic<std::int32_t> importPercent {};
    std::atomic<bool> importFinished {};
    std::atomic<std::int32_t> importCompletions {};
    std::atomic<std::int32_t> newAudioImportCompletions {};
    std::atomic<bool> restoringSessionAudio {};
    std::atomic<std::int32_t> importingTrack {};
    std::atomic<bool> importHdResample {};
    // A capture take is being imported: its own panel shows the progress, so no import alert does.
    std::atomic<bool> captureTakeImportActive {};
    std::atomic<bool> resampleActive {};
    std::atomic<bool> resamplePending {};
    std::atomic<bool> reverseActive {};
    std::atomic<bool> trackDuplicateActive {};
    std::atomic<bool> trackClearActive {};

    // Reel recorder state.
    std::atomic<bool> reelRecordingActive {};
    std::atomic<bool> reelFinalizing {};
    std::atomic<bool> reelCancelRequested {};
    std::atomic<std::int32_t> reelExportPercent {};
    std::atomic<std::int32_t> reelCapturedSamples {};
    std::atomic<std::int32_t> reelDroppedFrames {};
    std::atomic<std::int32_t> reelAudioXruns {};
    std::atomic<std::int32_t> reelErrorCode {};
    std::atomic<bool> reelStoppedSampleRateChanged {};
    std::atomic<bool> reelMaximumLengthReached {};
    std::atomic<float> reelCapturePaintPeakMs {};
    std::atomic<float> reelFrameEncodePeakMs {};

    // Capture state.
    std::atomic<bool> captureCompanionAvailable {};
    std::atomic<bool> captureSystemSupported {};
    std::atomic<bool> captureSessionConnected {};
    std::atomic<bool> captureLaunchInProgress {};
    std::atomic<bool> captureRecording {};
    std::atomic<std::int32_t> captureRecordedSeconds {};
    std::atomic<std::int32_t> captureRingOverruns {};
    std::atomic<bool> captureTakeRendering {};
    std::atomic<bool> captureTakeHeld {};
    std::atomic<std::int32_t> captureErrorCode {};
    std::atomic<std::int32_t> captureAuthorization {};
    std::atomic<float> captureMonitorVolume {};
    std::atomic<bool> captureMonitorEnabled {};
    std::atomic<bool> captureMonitorActive {};
    std::atomic<std::int32_t> captureMonitorFillMs {};
    std::atomic<std::int32_t> captureMonitorTrimPpm {};
    std::atomic<std::int32_t> captureMonitorUnderruns {};
    std::atomic<std::int32_t> captureMonitorLaps {};

    // Stems. stemJobState: 0 idle, 1 processing, 2 complete, 3 failed, 4 too long, 5 complete and
    // parked on disk.
    PerTrack<std::int32_t> stemJobState {};
    PerTrack<std::int32_t> stemProgress {};
    PerTrack<bool> stemSpec {};
    PerTrack<bool> stemUsed {};
    std::atomic<bool> stemCacheWriteActive {};
    // Grows each time a track's stems could not be kept in the cache (they play from memory).
    PerTrack<std::int32_t> stemCacheNotKept {};
    std::atomic<bool> stemSeparationAvailable {};

    UiRequestFlags uiRequests;

    std::atomic<std::int32_t> projectRevision {};

    // Playback publication.
    std::atomic<std::int32_t> nowPlayingChop {};
    std::atomic<bool> nowPlaying {};
    std::atomic<bool> chopAnalysisRunning {};
    std::atomic<std::int32_t> chopAnalysisTrack {};
    std::atomic<std::int32_t> nowPlayingTrack {};
    std::atomic<std::int32_t> nowPlayingSaved {};
    std::atomic<std::int32_t> nowPlayingSavedIndex {};
    std::atomic<float> nowPlayingStart {};
    std::atomic<float> nowPlayingEnd {};
    std::atomic<std::int32_t> mainPathSliceTrack {};
    std::atomic<std::int32_t> mainPathSliceSaved {};
    std::atomic<std::int32_t> mainPathSliceSavedIndex {};
    std::atomic<std::int32_t> mainPathSliceChop {};
    std::atomic<std::int32_t> playedPointSerial {};
    std::atomic<std::int32_t> playStartSerial {};
    std::atomic<std::int32_t> performanceBank {};
    std::atomic<std::int32_t> playedPointTrack {};
    std::atomic<float> playedPointPercent {};
    // Printed by the diagnostics report; the engine owns their meaning.
    std::atomic<bool> chopSkipPlayback {};
    std::atomic<bool> chopSlicePlaybackActive {};

    // The engine's voice slots.
    PerVoice<std::int32_t> voiceTrack {};
    PerVoice<std::int32_t> voiceSaved {};
    PerVoice<std::int32_t> voiceSavedIndex {};
    PerVoice<std::int32_t> voiceChop {};
    PerVoice<float> voicePosition {};
    PerVoice<float> voiceStart {};
    PerVoice<float> voiceEnd {};

    std::array<std::atomic<bool>, numMidiNotes> heldNotes {};

    PerTrack<double> lastGapStart {};
    PerTrack<double> lastGapEnd {};

    ChopParameterOverride exploreOverride;
    std::atomic<std::int32_t> exploreCandidateSeq {};
    ChopParameterOverride liveEditOverride;

    // Meters: per track a ring of columns of 5 ms; the newest column is the one before the write
    // index.
    MeterRing meterInputDb {};
    MeterRing meterGainReductionDb {};
    PerTrack<std::int32_t> meterWriteIndex {};
    std::atomic<float> meterColumnMs {};

    // Engine counters.
    std::atomic<std::int32_t> effectsRacksRendered {};
    std::atomic<std::int32_t> primedStatesHeld {};
    std::atomic<std::int32_t> primedStateHits {};
    std::atomic<std::int32_t> primedStateMisses {};
    std::atomic<std::int32_t> primedStateSaves {};
    std::atomic<std::int32_t> primedStatesBuilt {};
    std::atomic<bool> primedStatesSettled {};
    std::atomic<std::int32_t> primedStateMismatches {};
    std::atomic<std::int32_t> primedStateSpreadLoads {};
    std::atomic<bool> primedStateBypass {};
    std::atomic<bool> primedStateVerify {};
    std::atomic<bool> primedStateLoadWhole {};
    std::atomic<std::int32_t> stretchMostStepsInOneBlock {};
    std::atomic<std::int32_t> stretchForcedSteps {};
    // While clear, the engine spreads stretcher work over blocks.
    std::atomic<bool> stretchSpreadBypass {};

    // Sounding-track publication.
    std::atomic<std::int32_t> soundingChannels {};
    std::atomic<float> effectiveTempo {};
    std::atomic<float> totalPitch {};
    std::atomic<bool> sliceEnding {};

    std::atomic<std::int32_t> stateRevision {};
    std::atomic<bool> isStandalone {};

    // MIDI learn: requested target −1 none, else 0..2; source 1 controller, 2 pitch bend.
    std::atomic<std::int32_t> midiLearnRequestedTarget {};
    std::atomic<std::int32_t> midiLearnLearnedTarget {};
    std::atomic<std::int32_t> midiLearnSource {};
    std::atomic<std::int32_t> midiLearnController {};
    std::atomic<std::int32_t> midiLearnChannel {};

    // Why stems cannot be made with the tools as they are on disk (empty when they can): what is
    // missing, or what other users could change and how to make it safe. Looks at the disk:
    // never on the audio thread.
    struct StemToolsCheck
    {
        juce::String reason;
        bool untrusted = false;
    };
    static StemToolsCheck checkStemTools();

    // Looks at the tools again and publishes whether stems can be made.
    StemToolsCheck refreshStemSeparationAvailability();

private:
    void resetAvailability();

    SnapshotRing<ImportedFileInfo> importedFile;
};
