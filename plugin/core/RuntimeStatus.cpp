/*
 * Gives the shared run-time state its start values and decides which optional services are
 * offered. A reset stores plain fields one by one, publishes an empty imported-file pair through
 * its ring, and probes the disk and system for stem separation and capture. The stem check can be
 * repeated later, and it hands its reason to the caller while publishing only a flag for pollers.
 * Stores are atomic one at a time, not as a group, so the reset belongs before other threads start
 * reading.
 */
#include "plugin/core/RuntimeStatus.h"

#include "plugin/core/FileLocations.h"
#include "shared/platform/CaptureSystemCheck.h"
#include "shared/platform/FileTrust.h"

namespace
{
// Works on one flat array of atomics of any length. The value's type is deduced apart from the
// element's, so it must convert to what the atomic holds.
template <typename Array, typename Value>
void fill (Array& atomics, Value value) noexcept
{
    for (auto& element : atomics)
        element.exchange (value);
}

// False covers an unset path, an absent file and a failed trust check alike. Callers that must
// tell these apart test for existence first, as the stem check does.
bool isTrustedFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile() && FileTrust::isTrusted (file);
}
} // namespace

void RuntimeStatus::reset (bool runsStandalone)
{
    ready.exchange (false);
    startupPending.exchange (true);
    tempoMismatch.exchange (true);
    numChannels.exchange (2);
    // Rate and block sizes start above zero, so a reader that divides by them before real values
    // arrive still gets a defined result: 512 samples at 44100 Hz last about 11.6 ms.
    sampleRate.exchange (44100.0f);
    preparedBlockSize.exchange (512);
    currentBlockSize.exchange (512);
    maxBlockSize.exchange (512);
    playbackStopped.exchange (true);
    stopRequested.exchange (false);
    mainPlaybackRunning.exchange (false);
    freePlaybackLoop.exchange (true);
    drumCurrentStep.exchange (-1);
    hostPositionAvailable.exchange (false);
    hostPlaying.exchange (true);

    activeTrackSampleRate.exchange (44100.0f);
    activeTrackBitDepth.exchange (16);
    // This counts as a write to the ring, which allows one writer thread, so a reset must not
    // overlap an import completion that publishes.
    publishImportedFileInfo ({}, {});
    activeTrackLength.exchange (0);
    fastResampleOnImport.exchange (true);

    exportActive.exchange (false);
    exportCancelRequested.exchange (false);
    exportPercent.exchange (0);
    importActive.exchange (false);
    importCancelRequested.exchange (false);
    importPercent.exchange (0);
    importFinished.exchange (false);
    importCompletions.exchange (0);
    newAudioImportCompletions.exchange (0);
    importingTrack.exchange (-1);
    importHdResample.exchange (false);
    captureTakeImportActive.exchange (false);
    resampleActive.exchange (false);
    resamplePending.exchange (false);
    reverseActive.exchange (false);
    trackDuplicateActive.exchange (false);
    trackClearActive.exchange (false);

    fill (stemJobState, 0);
    fill (stemProgress, 0);
    fill (stemSpec, false);
    fill (stemUsed, false);
    stemCacheWriteActive.exchange (false);
    fill (stemCacheNotKept, 0);

    // Reaches the disk through the stem check, which rules out calling the reset from the audio
    // thread.
    resetAvailability();

    captureSessionConnected.exchange (false);
    captureLaunchInProgress.exchange (false);
    captureRecording.exchange (false);
    captureRecordedSeconds.exchange (0);
    captureRingOverruns.exchange (0);
    captureTakeRendering.exchange (false);
    captureTakeHeld.exchange (false);
    captureErrorCode.exchange (0);
    captureAuthorization.exchange (0);
    captureMonitorVolume.exchange (1.0f);
    captureMonitorEnabled.exchange (false);
    captureMonitorActive.exchange (false);
    captureMonitorFillMs.exchange (0);
    captureMonitorTrimPpm.exchange (0);
    captureMonitorUnderruns.exchange (0);
    captureMonitorLaps.exchange (0);

    reelRecordingActive.exchange (false);
    reelFinalizing.exchange (false);
    reelCancelRequested.exchange (false);
    reelExportPercent.exchange (0);
    reelCapturedSamples.exchange (0);
    reelDroppedFrames.exchange (0);
    reelAudioXruns.exchange (0);
    reelErrorCode.exchange (0);
    reelStoppedSampleRateChanged.exchange (false);
    reelMaximumLengthReached.exchange (false);
    reelCapturePaintPeakMs.exchange (0.0f);
    reelFrameEncodePeakMs.exchange (0.0f);

    uiRequests.reset();
    projectRevision.exchange (0);

    clearNowPlaying();
    chopAnalysisRunning.exchange (false);
    chopAnalysisTrack.exchange (-1);
    mainPathSliceTrack.exchange (-1);
    mainPathSliceSaved.exchange (0);
    mainPathSliceSavedIndex.exchange (-1);
    mainPathSliceChop.exchange (-1);
    playedPointSerial.exchange (0);
    playStartSerial.exchange (0);
    performanceBank.exchange (0);
    playedPointTrack.exchange (0);
    playedPointPercent.exchange (0.0f);
    chopSkipPlayback.exchange (false);
    chopSlicePlaybackActive.exchange (false);

    // Tracks are numbered 0 to 8, so -1 can stand for no track where 0 would name the first one.
    fill (voiceTrack, -1);
    fill (voiceSaved, 0);
    fill (voiceSavedIndex, -1);
    fill (voiceChop, -1);
    fill (voicePosition, -1.0f);
    fill (voiceStart, 0.0f);
    fill (voiceEnd, 0.0f);

    fill (heldNotes, false);
    fill (lastGapStart, 0.0);
    fill (lastGapEnd, 0.0);

    exploreOverride.clear();
    exploreCandidateSeq.exchange (0);
    liveEditOverride.clear();

    // The rings are arrays of arrays, so the helper is applied to each track's row; an outer
    // element is itself an array and has no exchange.
    for (auto& track : meterInputDb)
        fill (track, -60.0f);
    for (auto& track : meterGainReductionDb)
        fill (track, 0.0f);
    fill (meterWriteIndex, 0);
    // With 512 columns of 5 ms, each track's ring spans 2560 ms before the oldest column is
    // overwritten.
    meterColumnMs.exchange (5.0f);

    effectsRacksRendered.exchange (0);
    primedStatesHeld.exchange (0);
    primedStateHits.exchange (0);
    primedStateMisses.exchange (0);
    primedStateSaves.exchange (0);
    primedStatesBuilt.exchange (0);
    primedStatesSettled.exchange (false);
    primedStateMismatches.exchange (0);
    primedStateSpreadLoads.exchange (0);
    primedStateBypass.exchange (false);
    primedStateVerify.exchange (false);
    primedStateLoadWhole.exchange (false);
    stretchMostStepsInOneBlock.exchange (0);
    stretchForcedSteps.exchange (0);
    stretchSpreadBypass.exchange (false);

    soundingChannels.exchange (0);
    sliceEnding.exchange (false);

    stateRevision.exchange (0);
    isStandalone.exchange (runsStandalone);

    // Target 0 is a real target and controller 0 a real MIDI controller number, so both use -1 for
    // none. Source 0 is neither a controller (1) nor pitch bend (2).
    midiLearnRequestedTarget.exchange (-1);
    midiLearnLearnedTarget.exchange (-1);
    midiLearnSource.exchange (0);
    midiLearnController.exchange (-1);
    midiLearnChannel.exchange (0);
}

// Stops at the first problem and reports just that one, so a user with several may meet them one
// after another. Each item is tested for presence before trust, which keeps an absent item from
// being reported as one others can change. It touches no fields; publishing is left to the
// refresh.
RuntimeStatus::StemToolsCheck RuntimeStatus::checkStemTools()
{
    const auto missing = [] (const juce::File& path) {
        return StemToolsCheck { "The stem separation engine is not installed (" + path.getFullPathName()
                                    + " is missing). Install the tools (scripts/korvo run) and try again.",
                                false };
    };
    // The flag set at the end lets a caller tell this case from a missing item without reading the
    // text.
    const auto untrusted = [] (const juce::File& path, const char* part = "engine") {
        // The quoted form goes into the commands, where a path with spaces must stay one argument;
        // the sentence itself shows the plain path.
        const auto quoted = path.getFullPathName().quoted();
        return StemToolsCheck { "The stem separation " + juce::String (part) + " at " + path.getFullPathName()
                                    + " is not used, because other users can change it. Make it owned by root and not writable by others "
                                      "(sudo chown root:root "
                                    + quoted + " && sudo chmod go-w " + quoted + "), then try again.",
                                true };
    };

    // The runtime library is loaded into the plug-in and the program is started by it, so both,
    // and the folders they are in, count only when no other user can change them.
    const auto tools = FileLocations::getInstalledToolsPath();
    if (! tools.isDirectory())
        return missing (tools);
    if (! FileTrust::isTrusted (tools))
        return untrusted (tools);

    const auto openVinoFolder = FileLocations::getOpenVinoFolder();
    if (! openVinoFolder.isDirectory())
        return missing (openVinoFolder);
    if (! FileTrust::isTrusted (openVinoFolder))
        return untrusted (openVinoFolder);
    // The folder's own check does not cover its contents, so the library and the helper program
    // are each tested too.
    for (const auto& file : { FileLocations::getOpenVinoRuntimeLibraryPath(), FileLocations::getStemHelperExecutablePath() })
    {
        if (! file.existsAsFile())
            return missing (file);
        // Existence was settled just above, so a false result here is put down to trust.
        if (! isTrustedFile (file))
            return untrusted (file);
    }
    // The program computes what the model says, so the model counts only as the runtime does.
    const auto modelFolder = FileLocations::getMlFolder();
    if (! modelFolder.isDirectory())
        return missing (modelFolder);
    if (! FileTrust::isTrusted (modelFolder))
        return untrusted (modelFolder, "model");
    for (const auto& model : { FileLocations::getDemucsModelXmlPath(), FileLocations::getDemucsModelBinPath() })
    {
        // A model file of zero length is reported as missing too, since its presence alone would
        // not make it usable.
        if (! FileLocations::fileExistsAndIsNotEmpty (model))
            return missing (model);
        if (! isTrustedFile (model))
            return untrusted (model, "model");
    }
    // An empty reason is the sole sign of success, and the refresh derives its flag from it.
    return {};
}

// Missing and untrusted tools both publish false; the returned text is where the difference
// survives. The flag holds the result of the last look, so tools installed afterwards show up only
// after another call.
RuntimeStatus::StemToolsCheck RuntimeStatus::refreshStemSeparationAvailability()
{
    auto check = checkStemTools();
    stemSeparationAvailable.exchange (check.reason.isEmpty());
    return check;
}

void RuntimeStatus::resetAvailability()
{
    // The returned reason is dropped here, as the reset has nobody to show it to.
    refreshStemSeparationAvailability();

    const bool systemSupported = CaptureSystemCheck::passes();
    const bool companionInstalled = FileLocations::getCaptureCompanionExecutablePath() != juce::File();
    // Needs both conditions, while system support is also published alone. With no companion on a
    // supported system the pair reads false and true, so a reader can tell what is lacking.
    captureCompanionAvailable.exchange (companionInstalled && systemSupported);
    captureSystemSupported.exchange (systemSupported);
}

void RuntimeStatus::publishImportedFileInfo (const juce::String& fileName, const juce::String& filePath)
{
    // Name and path go in as one value, so they are not published as two separate stores like the
    // plain fields.
    importedFile.replace ({ fileName, filePath });
}

ImportedFileInfo RuntimeStatus::copyImportedFileInfo()
{
    return importedFile.acquire();
}

// Only atomic stores, with no allocation or lock, which lets the audio thread call it. The fields
// change one after another, so a poller may briefly see old and cleared values together.
void RuntimeStatus::clearNowPlaying() noexcept
{
    nowPlayingChop.exchange (-1);
    nowPlaying.exchange (false);
    nowPlayingTrack.exchange (-1);
    nowPlayingSaved.exchange (0);
    nowPlayingSavedIndex.exchange (-1);
    nowPlayingStart.exchange (0.0f);
    nowPlayingEnd.exchange (0.0f);
}
