/*
 * Connects the host to the engine, to capture and reel recording, and to the session model saved
 * with the host's project. Audio comes in through processBlock, which notes tempo and transport
 * and passes the block to RealtimeManager behind turnGate. The model is written to value trees and
 * then to a blob guarded by stateLock; a blob from the host travels back through restoreHostState
 * and applyStateTree to the records. Posted callbacks and the capture manager's events reach the
 * processor through deferredRestoreLink, whose pointer the destructor clears first.
 */
#include "plugin/core/PluginProcessor.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/diagnostics/DiagnosticsReport.h"
#include "plugin/state/effects/EffectsRackTree.h"
#include "plugin/state/presets/SessionDefaults.h"
#include "plugin/state/tree/StateXml.h"

#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/formats/GuardedAudioFileDecoder.h"
#include "plugin/files/export/ExportJobs.h"
#include "plugin/files/stems/StemWorkerThreads.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/import/ImportJob.h"
#include "plugin/reel/ReelRecordingManager.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "shared/platform/DisplayConnectionGate.h"

#include <cmath>
#include <utility>

namespace
{
// A "PLUGINSTATE" tree that carries a session: both of its children are there.
bool holdsSession (const juce::ValueTree& tree)
{
    // ParameterState holds nothing but a version, yet a tree without it is refused as well. An
    // invalid tree has no children, so it gives false here too.
    return tree.getChildWithName ("ParameterState").isValid() && tree.getChildWithName ("InternalState").isValid();
}

// NaN never equals anything, so a missing tempo always counts as a mismatch.
bool tempiDiffer (float a, float b) noexcept
{
    // The comparison is exact: 120 against 120 is no mismatch, 120 against 120.01 is one, and NaN
    // against NaN is one as well.
    return std::isnan (a) || std::isnan (b) || a != b;
}
} // namespace

// The order matters. The link comes first because the capture callbacks copy it, the monitor
// before the manager and the manager before the client because each is passed to the next, and
// boot() last because it builds the engine on a processor that has these parts.
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    deferredRestoreLink = std::make_shared<DeferredRestoreLink>();
    deferredRestoreLink->processor = this;

    reelRecordingManager = std::make_unique<ReelRecordingManager> (runtimeStatus);
    // This provider captures the processor itself and not the link, so it may be called only while
    // the processor lives. The destructor stops the reel manager before it takes anything apart.
    reelRecordingManager->outputFolderProvider = [this] { return getOrCreateSessionSubfolder ("Reels"); };

    captureMonitor = std::make_unique<CaptureMonitor> (runtimeStatus);
    captureManager = std::make_unique<CaptureManager> (runtimeStatus, *captureMonitor);
    captureCompanionClient = std::make_unique<CaptureCompanionClient> (runtimeStatus, *captureManager);

    captureManager->recordingsFolder = [this] { return getOrCreateSessionSubfolder ("Recordings"); };
    // The callback holds the link by shared ownership, so its mutex and pointer outlive the
    // processor. A take that finishes after destruction has begun finds a null pointer and changes
    // nothing.
    captureManager->onTakeFinished = [link = deferredRestoreLink] (const juce::File& take) {
        const std::lock_guard<std::mutex> lock (link->lock);
        if (auto* p = link->processor)
        {
            // Finishing a take only records its path and raises the flag for it. Nothing is
            // imported until importHeldCaptureTake or beginHeldCaptureTakeImport moves the path
            // on.
            p->heldCaptureTake = take.getFullPathName();
            p->runtimeStatus.captureTakeHeld.exchange (true);
            p->runtimeStatus.captureTakeRendering.exchange (false);
        }
    };
    captureManager->onStateChanged = [link = deferredRestoreLink] {
        const std::lock_guard<std::mutex> lock (link->lock);
        if (auto* p = link->processor)
        {
            auto& manager = *p->captureManager;
            // The ring is unmapped here only when a release was put off and the manager is back in
            // state 0; a change to another state leaves it mapped.
            if (manager.deferredRelease.load() && manager.getState() == 0)
                manager.unmapRing();
            if (p->captureStopPending)
            {
                // This completes a stop that stopCaptureSession could not finish at once. The flag
                // is cleared before the disconnect, so one request leads to one disconnect.
                p->captureStopPending = false;
                p->captureCompanionClient->disconnectSession();
            }
        }
    };

    boot();
}

PluginProcessor::~PluginProcessor()
{
    {
        // Taking the lock waits for a callback that is already running; later ones see null. The
        // inner scope releases it before the shutdown calls below, because a capture callback
        // raised during them takes the same mutex, which is not recursive, and would block if this
        // thread still held it.
        const std::lock_guard<std::mutex> lock (deferredRestoreLink->lock);
        deferredRestoreLink->processor = nullptr;
    }

    if (reelRecordingManager != nullptr)
        reelRecordingManager->stop();

    // A finished take that was never imported stays on disk: it is the user's recording.
    heldCaptureTake.clear();
    runtimeStatus.captureTakeHeld.exchange (false);

    // The users go before what they use: the client is disconnected first, then the manager is
    // shut down, then the monitor stops. The objects themselves are kept until the engine is gone.
    if (captureCompanionClient != nullptr)
        captureCompanionClient->disconnectSession();
    if (captureManager != nullptr)
        captureManager->shutdown();
    if (captureMonitor != nullptr)
        captureMonitor->stop();

    // The startup timer may still be waiting if the instance lived for less than a second. Its
    // callback writes the model and rebuilds the saved state, so it must not fire during the rest
    // of the teardown.
    stopTimer();

    // The export threads read the engine's tracks; then the engine and its threads go: they read
    // everything below, including the peak sources and the state lock.
    exportJobs.reset();
    realtimeManager.reset();

    for (auto& source : waveformPeakSources)
        source.reset();
    // This is the reverse of the construction order, since the client was given a reference to the
    // manager and the manager one to the monitor.
    captureCompanionClient.reset();
    captureManager.reset();
    captureMonitor.reset();
    reelRecordingManager.reset();
    deferredRestoreLink.reset();
}

// Brings the instance to a working default session: status, model defaults, engine, peak sources,
// stored settings, then the ready flag and the first saved state. The engine is constructed from
// the processor, so the model has to hold its defaults before that.
void PluginProcessor::boot()
{
    runtimeStatus.reset (isStandalone());

    resetToDefaultState();

    // The engine's class is 64-byte aligned, which the allocation honours.
    exportJobs.reset();
    realtimeManager.reset();
    realtimeManager = std::make_unique<RealtimeManager> (*this);
    realtimeManager->jobs().setDecoder (std::make_shared<GuardedAudioFileDecoder>());
    realtimeManager->stems().setWorkerFactory (std::make_shared<StemWorkerThreads>());
    exportJobs = std::make_unique<ExportJobs> (runtimeStatus);

    for (auto& source : waveformPeakSources)
        source = std::make_unique<WaveformPeakSource>();

    // The defaults of the settings not stored yet go to the file in one save.
    juce::StringPairArray defaults (false);
    // A setting the file does not hold keeps the flag's present value and is added to defaults, so
    // the file is written once for both settings, or not at all when both are stored.
    readBooleanSetting (SettingsManager::fastResampleOnImportKey, runtimeStatus.fastResampleOnImport, defaults);
    readBooleanSetting (SettingsManager::alwaysPromptOriginalTempoKey, runtimeStatus.alwaysPromptOriginalTempo, defaults);
    if (defaults.size() > 0)
        settings.setValues (defaults);

    // processBlock returns before it reaches the engine until this is set, so it is raised only
    // after the engine, the job helpers and the peak sources exist.
    runtimeStatus.ready.exchange (true);

    if (runtimeStatus.startupPending.load())
    {
        // The timer acts as a single delay of one second, because timerCallback stops it on entry.
        // The delay gives the host time to report a tempo or restore a state first.
        startTimer (1000);
    }

    // A host may construct the plug-in off the message thread, where a refresh would only be
    // posted. With the flag set the first state is written at once, so a save that comes before
    // the message loop runs has something to return.
    suppressAsyncRefresh = true;
    refreshSerializedInternalState();
    suppressAsyncRefresh = false;
}

void PluginProcessor::readBooleanSetting (const juce::String& key, std::atomic<bool>& flag, juce::StringPairArray& missing)
{
    // Only the exact text "true" turns the flag on; any other stored text, such as "1" or "TRUE",
    // turns it off. An empty value counts as not stored: the flag stays as it is and its value
    // goes into missing under the same key.
    const auto stored = settings.getValue (key);
    if (stored.isNotEmpty())
        flag.exchange (stored == "true");
    else
        missing.set (key, flag.load() ? "true" : "false");
}

void PluginProcessor::timerCallback()
{
    stopTimer();

    // The host's tempo becomes the active track's original tempo only in a plug-in that has seen a
    // valid tempo and has had no state restored. Without the stateRestored test this would
    // overwrite the tempo saved with the session.
    if (! isStandalone() && ! stateRestored.load() && hostTempoValid.load())
    {
        auto& tempo = activeTrack().originalTempo.originalTempo;
        const auto hostTempo = lastHostTempo.load();
        // The saved state is rebuilt only when the tempo really changes, so a track already at the
        // host's tempo costs no refresh.
        if (tempiDiffer (tempo.load(), hostTempo))
        {
            tempo.store (hostTempo);
            refreshSerializedInternalState();
        }
        updateTempoMismatchFlag();
    }

    runtimeStatus.startupPending.exchange (false);
}

int PluginProcessor::activeTrackIndex() const noexcept
{
    // Pages count from 1 and tracks from 0, so page 1 is track 0 and page 3 is track 2. Page 0 is
    // a valid page too and gives -1, which the clamp brings back into range.
    return TrackState::clampTrackIndex (activePage.activePage.load() - 1);
}

void PluginProcessor::updateTempoMismatchFlag() noexcept
{
    // The audio thread calls this in every block, so it uses atomic loads and one exchange and
    // takes no lock.
    const auto trackTempo = activeTrack().originalTempo.originalTempo.load();
    runtimeStatus.tempoMismatch.exchange (tempiDiffer (lastHostTempo.load(), trackTempo));
}

const juce::String PluginProcessor::getName() const { return "Korvo Sampler"; }

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The main output alone decides, and it must be mono or stereo. The input side of the layout
    // is not examined.
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void PluginProcessor::prepareToPlay (double sampleRate, int maxBlock)
{
    // These values start the new run, including maxBlockSize, which processBlock can only raise. A
    // size reached in an earlier run is therefore forgotten here.
    runtimeStatus.sampleRate.exchange (static_cast<float> (sampleRate));
    runtimeStatus.preparedBlockSize.exchange (maxBlock);
    runtimeStatus.maxBlockSize.exchange (maxBlock);
    runtimeStatus.numChannels.exchange (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));

    // Notes held before the stop may never get their note-off after a restart, so each of them is
    // released here.
    for (auto& note : runtimeStatus.heldNotes)
        note.exchange (false);

    // Hosts call processBlock under the callback lock; a prepare that overlaps a block must not
    // run the engine's synchronisation beside it, nor beside an idle turn of the message thread.
    if (realtimeManager != nullptr)
    {
        const juce::ScopedLock blocks (getCallbackLock());
        // The synchronisation runs inside the turn, and every beginTurn needs its endTurn: a gate
        // left in a turn would keep later blocks from starting. The chain workers are started
        // after the turn but still under the callback lock.
        realtimeManager->turnGate.beginTurn();
        realtimeManager->syncFromProcessor();
        realtimeManager->turnGate.endTurn();
        realtimeManager->startChainWorkers();
    }

    // Hosts can prepare with a rate or block size of 0. The monitor is then left as it was instead
    // of being set up for sizes it could not use.
    if (captureMonitor != nullptr && sampleRate > 0.0 && maxBlock > 0)
        captureMonitor->prepare (sampleRate, maxBlock);

    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Flush-to-zero and denormals-are-zero for the block; the previous mode comes back on return.
    const juce::ScopedNoDenormals noDenormals;

    // The last usable tempo is kept when a block brings none, so lastHostTempo outlives gaps in
    // the host's reports. The value is narrowed to float before the test, because a tiny positive
    // double can become 0 as a float and must not be stored as a tempo.
    auto* head = getPlayHead();
    if (head != nullptr)
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (static_cast<float> (*bpm) > 0.0f)
                {
                    lastHostTempo.exchange (static_cast<float> (*bpm));
                    hostTempoValid.exchange (true);
                }

    updateTempoMismatchFlag();

    // The rate is compared again in each block, so the status follows the processor's current
    // rate. Differences up to 0.01 Hz are ignored, while 44100 against 48000 is written.
    const auto hostRate = static_cast<float> (getSampleRate());
    if (std::abs (runtimeStatus.sampleRate.load() - hostRate) > 0.01f)
        runtimeStatus.sampleRate.exchange (hostRate);

    // Output channels with no matching input can arrive holding leftover data. With no inputs and
    // a stereo buffer, channels 0 and 1 are both cleared; with two inputs neither is, since they
    // carry the host's audio.
    if (! buffer.hasBeenCleared())
        for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // Hosts may send blocks with no samples, and blocks can arrive before boot() has finished.
    // Both return here, after the tempo and rate are noted but before the block sizes, the
    // transport, the engine or the reel are touched.
    if (numSamples == 0 || numChannels == 0 || ! runtimeStatus.ready.load() || realtimeManager == nullptr)
        return;

    // The load before each exchange avoids a write to shared memory in the usual block where
    // nothing has changed.
    if (runtimeStatus.numChannels.load() != numChannels)
        runtimeStatus.numChannels.exchange (numChannels);
    if (runtimeStatus.currentBlockSize.load() != numSamples)
        runtimeStatus.currentBlockSize.exchange (numSamples);
    // The maximum only grows between prepares: after a prepare for 512 samples, a block of 1024
    // raises it to 1024, and a following block of 256 leaves it there.
    if (numSamples > runtimeStatus.maxBlockSize.load())
        runtimeStatus.maxBlockSize.exchange (numSamples);

    HostTransport transport;
    // Without a play head, or when the play head gives no position, the transport counts as
    // playing, so the engine is not held back by a host that reports nothing. The default holds
    // until a position is read.
    transport.playing = true;
    if (head != nullptr)
    {
        if (const auto position = head->getPosition())
        {
            transport.positionAvailable = true;
            // Recording and offline rendering count as playing too, so a bounce is handled as
            // playback even if the host does not set its playing flag.
            transport.playing = position->getIsPlaying() || position->getIsRecording() || isNonRealtime();
            if (const auto bpm = position->getBpm(); bpm && *bpm > 0.0)
                transport.bpm = *bpm;
            // A musical position is optional even when the host gives a position. The separate
            // flag lets the engine tell a real position of 0 from one that was never reported.
            if (const auto ppq = position->getPpqPosition())
            {
                transport.musicalPositionKnown = true;
                transport.ppqPosition = *ppq;
            }
        }
    }
    runtimeStatus.hostPositionAvailable.exchange (transport.positionAvailable);
    runtimeStatus.hostPlaying.exchange (transport.playing);

    // The rare block that meets an idle turn of the message thread (the host has just started
    // again) stays silent rather than wait for it.
    auto& gate = realtimeManager->turnGate;
    // A refused block must not reach endBlock, since it never began. It is cleared because the
    // buffer may still hold input or old data, and it is not passed to the reel.
    if (! gate.tryBeginBlock())
    {
        buffer.clear();
        return;
    }
    // The transport is stored between tryBeginBlock and endBlock, so an idle turn of the message
    // thread cannot overlap the write.
    realtimeManager->hostTransport = transport;
    realtimeManager->processHostBlock (buffer, midi);
    gate.endBlock();

    // The reel receives the buffer after the engine has filled it, so it records what the host
    // hears from this plug-in. The push is outside the gate and does not prolong the engine's
    // block.
    if (reelRecordingManager != nullptr)
        reelRecordingManager->pushAudioBlock (buffer);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    DisplayConnectionGate::openForEditor();
    return new PluginProcessorEditor (*this);
}

juce::String PluginProcessor::getWrapperTypeName() const
{
    switch (wrapperType)
    {
        case wrapperType_VST: return "VST";
        case wrapperType_VST3: return "VST3";
        case wrapperType_AudioUnit: return "AU";
        case wrapperType_AAX: return "AAX";
        case wrapperType_Standalone: return "Standalone";
        default: return "Unknown Format";
    }
}

bool PluginProcessor::isStandalone() const { return wrapperType == wrapperType_Standalone; }

juce::String PluginProcessor::getHostDescription() const { return juce::PluginHostType().getHostDescription(); }

juce::String PluginProcessor::getInputLayoutDescription() const
{
    if (getTotalNumInputChannels() == 0)
        return "Unknown Channel Layout";
    return getChannelLayoutOfBus (true, 0).getDescription();
}

// Collects plain values from parts that may be absent, so a report can be made even when the
// engine or capture is missing. A take state of 0 can mean either an idle manager or none at all;
// hasCaptureManager tells them apart. The sources are moved into the report and must be complete
// before that.
juce::String PluginProcessor::createDiagnosticsReport (const ProjectSummary& project)
{
    DiagnosticsReport::Sources sources;
    sources.projectValid = project.valid;
    sources.projectName = project.name;
    sources.projectSavedAt = project.savedAt;
    sources.lastExportDirectory = settings.getValue (SettingsManager::lastDirectoryUsedForExportKey);
    sources.hasCaptureManager = captureManager != nullptr;
    sources.captureRingMapped = captureManager != nullptr && captureManager->isRingMapped();
    sources.captureTakeState = captureManager != nullptr ? captureManager->getState() : 0;
    sources.hasCaptureClient = captureCompanionClient != nullptr;
    if (captureCompanionClient != nullptr)
        sources.captureErrorDetail = captureCompanionClient->getErrorDetail();
    // The engine writes its section into a text of its own, which it replaces whole.
    if (realtimeManager != nullptr)
        realtimeManager->appendDebugStatus (sources.engineSection);
    return DiagnosticsReport (*this, std::move (sources)).create();
}


// Host state ------------------------------------------------------------------------------------

void PluginProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    {
        // A state received on another thread and not yet applied is given back as it came.
        // Otherwise a save soon after a load would return the session from before the load and
        // lose the new one.
        const std::lock_guard<std::mutex> lock (stateLock);
        if (! pendingRestore.isEmpty())
        {
            dest = pendingRestore;
            return;
        }
    }

    // Building the tree belongs to the message thread, so another thread gets a copy of the last
    // blob written. It may lag behind an edit whose refresh has not run yet.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        writeSerializedStateTo (dest);
        return;
    }

    // storeSerializedState takes stateLock itself, so the lock here is taken only after it
    // returns; the mutex is not recursive.
    storeSerializedState (createInternalStateTree());
    const std::lock_guard<std::mutex> lock (stateLock);
    dest = serializedState;
}

void PluginProcessor::writeSerializedStateTo (juce::MemoryBlock& dest)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    // With nothing stored, dest is left as the caller passed it instead of being emptied.
    if (! serializedState.isEmpty())
        dest = serializedState;
}

// Compares the new tree with the one last written and replaces the blob only if they differ. The
// tree and blob are built without stateLock, which is held just for the swap, so a host thread
// asking for the state waits very briefly.
void PluginProcessor::storeSerializedState (juce::ValueTree internalState)
{
    // While a refused host state is kept, the page shown is no change of the session: looking
    // through the tracks does not cost the producer the state that could not be read.
    if (refusedHostState.kept)
        serializedInternalTree.getChildWithName ("ActivePageTree")
            .copyPropertiesFrom (internalState.getChildWithName ("ActivePageTree"), nullptr);

    // A host asks for the state far more often than it changes (once right after the instance is
    // made, then on every session save); an unchanged state is not written again.
    if (internalState.isEquivalentTo (serializedInternalTree))
        return;

    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    state.appendChild (createParameterStateTree(), nullptr);
    state.appendChild (internalState, nullptr);
    juce::MemoryBlock blob;
    StateXml::writeBlob (state, blob);
    // A value tree node can have only one parent. The internal state is taken out of the wrapper
    // again before it is kept for the next comparison.
    state.removeChild (internalState, nullptr);
    serializedInternalTree = internalState;
    // Reaching this line means the session has really changed, so the new blob replaces the
    // refused one and later saves describe the session as it is.
    refusedHostState.kept = false;

    const std::lock_guard<std::mutex> lock (stateLock);
    // The old blob ends up in the local block, which was declared before the lock and so is freed
    // after the lock is released.
    serializedState.swapWith (blob);
}

// There are three outcomes. A state that holds a session is applied, one that does not is kept
// byte for byte for later saves, and an empty one leaves the session as it is. The empty one still
// ends the keeping of a refused state.
void PluginProcessor::restoreHostState (const void* data, size_t size)
{
    juce::String reason;
    const auto xml = size > 0 ? StateXml::readBlob (data, size, reason) : nullptr;
    const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();

    if (size > 0 && ! holdsSession (tree))
    {
        // The session as it stands now is what a change is measured against; until then every
        // save gives the host back what it gave.
        juce::MemoryBlock kept (data, size);
        serializedInternalTree = createInternalStateTree();
        refusedHostState = { reason.isNotEmpty() ? reason : juce::String ("The state holds no session of this instrument"), true, size };
        const std::lock_guard<std::mutex> lock (stateLock);
        serializedState.swapWith (kept);
        return;
    }

    // A state that was read, or none at all, ends the keeping of one refused before.
    const auto wasKept = std::exchange (refusedHostState, {}).kept;
    // Without this reset the unchanged session would equal the stored tree, storeSerializedState
    // would return early, and the refused bytes would go on being saved.
    if (wasKept)
        serializedInternalTree = {};
    if (tree.isValid())
        applyStateTree (tree);
    else if (wasKept)
        refreshSerializedInternalState();
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Set before anything is read, so even a state that turns out to be unreadable keeps
    // timerCallback from adopting the host's tempo.
    stateRestored.exchange (true);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        {
            // A state still waiting from another thread is older than this one and is dropped. Its
            // posted callback will find pendingRestore empty and return.
            const std::lock_guard<std::mutex> lock (stateLock);
            pendingRestore.reset();
            ++pendingRestoreGeneration;
        }
        // A null pointer or a size of 0 or less becomes size 0, which restoreHostState treats as
        // no state at all.
        restoreHostState (data, data != nullptr && sizeInBytes > 0 ? static_cast<size_t> (sizeInBytes) : 0);
        return;
    }

    // Any size is taken: a state too large to read is kept as it came, like any other refused one.
    std::int64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        if (data != nullptr && sizeInBytes > 0)
        {
            // MemoryBlock::copyFrom writes only within the block's present size, so the size has
            // to match first or a longer state would be cut off.
            if (pendingRestore.getSize() != static_cast<size_t> (sizeInBytes))
                pendingRestore.setSize (static_cast<size_t> (sizeInBytes));
            pendingRestore.copyFrom (data, 0, static_cast<size_t> (sizeInBytes));
        }
        else
        {
            pendingRestore.reset();
        }
        generation = ++pendingRestoreGeneration;
    }
    postRestoreCallback (generation);
}

// The generation tells a waiting state from a newer one. If states 1 and 2 arrive before any
// callback runs, the first callback applies state 2 and clears it, and the second finds nothing.
// If state 3 arrives while 2 is being applied, 3 differs from 2, so state 3 stays for its own
// callback.
void PluginProcessor::postRestoreCallback (std::int64_t generation)
{
    const auto posted = juce::MessageManager::callAsync ([link = deferredRestoreLink] {
        // The link's lock is held through the whole restore, so a destructor on another thread
        // waits here and cannot take the processor apart halfway.
        const std::lock_guard<std::mutex> linkLock (link->lock);
        auto* p = link->processor;
        if (p == nullptr)
            return;

        juce::MemoryBlock blob;
        std::int64_t appliedGeneration = 0;
        {
            const std::lock_guard<std::mutex> lock (p->stateLock);
            if (p->pendingRestore.isEmpty())
                return;
            // The restore works on a copy because restoreHostState takes stateLock itself. The
            // original stays in pendingRestore meanwhile, so a save during the restore still
            // returns the new state.
            blob = p->pendingRestore;
            appliedGeneration = p->pendingRestoreGeneration;
        }

        p->restoreHostState (blob.getData(), blob.getSize());

        const std::lock_guard<std::mutex> lock (p->stateLock);
        if (p->pendingRestoreGeneration == appliedGeneration)
            p->pendingRestore.reset();
    });

    // If the message could not be posted, no callback will apply this state, and leaving it in
    // place would make every later save return it. It is dropped unless a newer state has replaced
    // it.
    if (! posted)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        if (pendingRestoreGeneration == generation)
            pendingRestore.reset();
    }
}

void PluginProcessor::applyStateXml (const juce::XmlElement* xml)
{
    // Even a null element marks the session as restored, though it changes nothing else.
    stateRestored.exchange (true);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.isValid())
        applyStateTree (tree);
}

void PluginProcessor::applyStateTree (const juce::ValueTree& tree)
{
    stateRestored.exchange (true);

    if (tree.isValid())
    {
        // A valid tree that lacks either child leaves the whole session as it was: no refresh, no
        // notice to the host and no new revision.
        if (! holdsSession (tree))
            return;
        applyInternalState (tree.getChildWithName ("InternalState"));
    }

    // The saved state is rebuilt before the host is told of the change, so a host that answers by
    // asking for the state gets the new one.
    refreshSerializedInternalState();
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true).withNonParameterStateChanged (true));

    // The check runs for one restore and then switches itself off. It comes after the model is
    // applied because it looks at the import paths the state has just brought.
    if (checkMissingImportsOnRestore)
    {
        collectMissingImportFiles();
        checkMissingImportsOnRestore = false;
    }

    updateTempoMismatchFlag();
    // The revision is raised last, so whoever sees the new number finds the restored model already
    // in place.
    runtimeStatus.stateRevision.fetch_add (1);
}

namespace
{
// Reads a present child into a record that starts at its defaults, then hands it to store. The
// reader's verdict is not consulted: a refused child applies the defaults.
template <typename Record, typename Reader, typename Store>
void applyChild (const juce::ValueTree& parent, const char* name, Reader reader, Store store)
{
    // An absent child leaves the current record alone, so a partial state changes only what it
    // contains. This differs from a child that is present but refused.
    const auto child = parent.getChildWithName (name);
    if (! child.isValid())
        return;
    Record record {};
    reader (child, record);
    store (record);
}

} // namespace

// Applies the session-wide records first and the tracks after them. Each child name must match the
// one its writer uses in createInternalStateTree, or the setting would silently keep its old value
// after a restore.
void PluginProcessor::applyInternalState (const juce::ValueTree& state)
{
    applyChild<Model::Preset> (state, "PresetTree", readPresetTree, [this] (const Model::Preset& r) {
        preset.isPresetDirty.store (r.isPresetDirty.load());
        preset.presetName.set (r.presetName.get());
    });
    applyChild<Model::PlaybackMode> (state, "PlaybackModeTree", readPlaybackModeTree, [this] (const auto& r) { playbackMode = r; });
    applyChild<Model::ProcessingEffects> (state, "ProcessingEffectsTree", readProcessingEffectsTree, [this] (const auto& r) { processingEffects = r; });
    applyChild<Model::SamplerEngineConfig> (state, "SamplerEngineConfigTree", readSamplerEngineConfigTree, [this] (const auto& r) { samplerEngineConfig = r; });
    applyChild<Model::ClickTrack> (state, "ClickTrackTree", readClickTrackTree, [this] (const auto& r) { clickTrack = r; });
    // The click is always off after a restore, even if it was on when the session was saved.
    clickTrack.enabled.store (false);

    // A drum machine tree that cannot be read leaves the built-in presets, not an empty list.
    if (const auto drums = state.getChildWithName ("DrumMachineTree"); drums.isValid())
    {
        auto record = Model::makeDefaultDrumMachine();
        readDrumMachineTree (drums, record);
        setDrumMachine (record);
    }
    applyChild<MidiMapping> (state, "MidiMappingTree", readMidiMappingTree, [this] (const auto& r) { setMidiMapping (r); });

    applyChild<Model::ActivePage> (state, "ActivePageTree", readActivePageTree, [this] (const Model::ActivePage& r) {
        // The page is limited to 0 to 9: a stored 12 becomes 9 and a stored -4 becomes 0.
        activePage.activePage.store (juce::jlimit (0, 9, r.activePage.load()));
    });
    applyChild<Model::PerformancePolyphony> (state, "PerformancePolyphonyTree", readPerformancePolyphonyTree, [this] (const auto& r) { performancePolyphony = r; });
    applyChild<Model::PerformanceForceMidiHold> (state, "PerformanceForceMidiHoldTree", readPerformanceForceMidiHoldTree, [this] (const auto& r) { performanceForceMidiHold = r; });
    applyChild<Model::PerformancePlayWithDaw> (state, "PerformancePlayWithDawTree", readPerformancePlayWithDawTree, [this] (const auto& r) { performancePlayWithDaw = r; });
    applyChild<Model::PerformanceBypassSpacebar> (state, "PerformanceBypassSpacebarTree", readPerformanceBypassSpacebarTree, [this] (const auto& r) { performanceBypassSpacebar = r; });
    applyChild<Model::StopKey> (state, "StopKeyTree", readStopKeyTree, [this] (const auto& r) { stopKey = r; });
    applyChild<Model::ReelTitle> (state, "ReelTitleTree", readReelTitleTree, [this] (const auto& r) { reelTitle.storeAtomic (r); });
    applyChild<Model::Session> (state, "SessionTree", readSessionTree, [this] (const auto& r) { session = r; });
    applyChild<StemCacheTable> (state, "StemCacheTree", readStemCacheTree, [this] (const auto& r) { stemCacheTable = r; });

    // A state with no tree for track 1 may still carry other tracks' trees; those are applied.
    // Only a state with no track tree at all is the flat form whose per-track trees stand
    // directly in the internal state and belong to the active track.
    bool anyTrackTree = false;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto child = state.getChildWithName (trackStateChildName (t));
        if (child.isValid())
        {
            anyTrackTree = true;
            applyTrackState (t, child);
        }
    }
    // The active page has already been restored above, so the flat form goes to the track the
    // state itself names as active and not to the one shown before.
    if (! anyTrackTree)
        applyTrackState (activeTrackIndex(), state);
}

// Fills one track from its tree. The order counts in one place: the reverse setting has to be
// applied before the chop points, which may take their mirrored flag from it.
void PluginProcessor::applyTrackState (int index, const juce::ValueTree& tree)
{
    auto& t = track (index);

    applyChild<Model::Speed> (tree, "SpeedTree", readSpeedTree, [&t] (const auto& r) { t.speed = r; });
    applyChild<Model::Pitch> (tree, "PitchTree", readPitchTree, [&t] (const auto& r) { t.pitch = r; });
    applyChild<Model::Tempo> (tree, "TempoTree", readTempoTree, [&t] (const auto& r) { t.tempo = r; });
    applyChild<Model::Reverb> (tree, "ReverbTree", readReverbTree, [&t] (const auto& r) { t.reverb = r; });
    applyChild<Model::Key> (tree, "KeyTree", readKeyTree, [&t] (const auto& r) { t.key = r; });
    applyChild<Model::OriginalTempo> (tree, "OriginalTempoTree", readOriginalTempoTree, [&t] (const auto& r) { t.originalTempo = r; });
    applyChild<Model::LastImport> (tree, "LastImportTree", readLastImportTree, [&t] (const auto& r) { t.lastImport = r; });
    applyChild<Model::TrackDisplayName> (tree, "TrackDisplayNameTree", readTrackDisplayNameTree, [&t] (const auto& r) { t.displayName = r; });
    applyChild<Model::Reverse> (tree, "ReverseTree", readReverseTree, [&t] (const auto& r) { t.reverse = r; });
    applyChild<Model::StemMode> (tree, "StemModeTree", readStemModeTree, [&t] (const auto& r) { t.stemMode = r; });

    if (const auto chopPointsTree = tree.getChildWithName ("ChopPointsTree"); chopPointsTree.isValid())
    {
        Model::ChopPoints record {};
        readChopPointsTree (chopPointsTree, record);
        Model::ChopPoints::unfreezeAll (record);
        // A state without this property does not say which way its points run, so they are taken
        // to match the track's direction. With ReverseTree restored as reversed, the points count
        // as mirrored; a stored property is left as the reader took it.
        if (! chopPointsTree.hasProperty ("mirroredForReverse"))
            record.mirroredForReverse = t.reverse.isReversed.load();
        setChopPoints (index, record);
    }

    applyChild<Model::ChopCount> (tree, "ChopCountTree", readChopCountTree, [&t] (const auto& r) { t.chopCount = r; });
    applyChild<Model::ChopMode> (tree, "ChopModeTree", readChopModeTree, [&t] (const auto& r) { t.chopMode = r; });
    applyChild<Model::TrackPolyphony> (tree, "TrackPolyphonyTree", readTrackPolyphonyTree, [&t] (const auto& r) { t.polyphony = r; });
    applyChild<Model::TrackTriggerMode> (tree, "TrackTriggerModeTree", readTrackTriggerModeTree, [&t] (const auto& r) { t.triggerMode = r; });
    applyChild<Model::TrackVelocityToVolume> (tree, "TrackVelocityToVolumeTree", readTrackVelocityToVolumeTree, [&t] (const auto& r) { t.velocityToVolume = r; });
    applyChild<Model::TrackAutoRoundTempo> (tree, "TrackAutoRoundTempoTree", readTrackAutoRoundTempoTree, [&t] (const auto& r) { t.autoRoundTempo = r; });

    // Chop records go through their setters, which replace the record with a new revision, where
    // the simpler settings above are assigned directly.
    applyChild<Model::SavedChops> (tree, "SavedChopsTree", readSavedChopsTree, [this, index] (const auto& r) { setSavedChops (index, r); });
    applyChild<Model::ChopFrames> (tree, "ChopFramesTree", readChopFramesTree, [this, index] (const auto& r) { setChopFrames (index, r); });

    if (const auto rackTree = tree.getChildWithName ("EffectsRackTree"); rackTree.isValid())
    {
        Model::EffectsRack record {};
        readEffectsRackTree (rackTree, record);
        setEffectsRack (index, record);
    }
}

void PluginProcessor::refreshSerializedInternalState()
{
    // The model is turned into a tree on the message thread, so a call from another thread is
    // posted there and returns before the state is updated. boot() switches this off for its own
    // first write.
    if (! suppressAsyncRefresh && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([link = deferredRestoreLink] {
            const std::lock_guard<std::mutex> linkLock (link->lock);
            if (auto* p = link->processor)
                p->refreshSerializedInternalState();
        });
        return;
    }

    storeSerializedState (createInternalStateTree());
}

// Builds a complete tree from the present model without touching the stored blob or the tree it is
// compared with, so calling this does not count as a save.
juce::ValueTree PluginProcessor::createStateTree()
{
    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    state.appendChild (createParameterStateTree(), nullptr);
    state.appendChild (createInternalStateTree(), nullptr);
    return state;
}

juce::ValueTree PluginProcessor::createParameterStateTree() const
{
    // Only a version is written, but the child must exist: holdsSession refuses a state that lacks
    // it.
    juce::ValueTree parameters ("ParameterState");
    parameters.setProperty ("version", 1, nullptr);
    return parameters;
}

// Each record written here needs a matching reader in applyInternalState to survive a save and
// reload. The tree is also what storeSerializedState compares, so a setting left out of it would
// never cause a new blob.
juce::ValueTree PluginProcessor::createInternalStateTree()
{
    juce::ValueTree state ("InternalState");
    state.setProperty ("version", 1, nullptr);
    for (auto child : { writePresetTree (preset),
                        writePlaybackModeTree (playbackMode),
                        writeProcessingEffectsTree (processingEffects),
                        writeSamplerEngineConfigTree (samplerEngineConfig),
                        writeClickTrackTree (clickTrack),
                        writeDrumMachineTree (copyDrumMachine()),
                        writeMidiMappingTree (midiMapping.liveValue()),
                        writeActivePageTree (activePage),
                        writePerformancePolyphonyTree (performancePolyphony),
                        writePerformanceForceMidiHoldTree (performanceForceMidiHold),
                        writePerformancePlayWithDawTree (performancePlayWithDaw),
                        writePerformanceBypassSpacebarTree (performanceBypassSpacebar),
                        writeStopKeyTree (stopKey),
                        writeReelTitleTree (reelTitle),
                        writeSessionTree (session),
                        writeStemCacheTree (stemCacheTable) })
        state.appendChild (child, nullptr);

    for (int t = 0; t < numTracks; ++t)
        state.appendChild (createTrackStateTree (t), nullptr);
    return state;
}

// The counterpart of applyTrackState: a record added to one has to be added to the other under the
// same child name.
juce::ValueTree PluginProcessor::createTrackStateTree (int index) const
{
    const auto& t = track (index);
    juce::ValueTree tree (trackStateChildName (index));
    for (auto child : { writeSpeedTree (t.speed),
                        writePitchTree (t.pitch),
                        writeTempoTree (t.tempo),
                        writeReverbTree (t.reverb),
                        writeKeyTree (t.key),
                        writeOriginalTempoTree (t.originalTempo),
                        writeLastImportTree (t.lastImport),
                        writeTrackDisplayNameTree (t.displayName),
                        writeReverseTree (t.reverse),
                        writeStemModeTree (t.stemMode),
                        writeChopPointsTree (t.chopPoints.liveValue()),
                        writeChopCountTree (t.chopCount),
                        writeChopModeTree (t.chopMode),
                        writeTrackPolyphonyTree (t.polyphony),
                        writeTrackTriggerModeTree (t.triggerMode),
                        writeTrackVelocityToVolumeTree (t.velocityToVolume),
                        writeTrackAutoRoundTempoTree (t.autoRoundTempo),
                        writeSavedChopsTree (t.savedChops.liveValue()),
                        writeChopFramesTree (t.chopFrames.liveValue()),
                        writeEffectsRackTree (t.effectsRack.liveValue()) })
        tree.appendChild (child, nullptr);
    return tree;
}

// Default state and session folders --------------------------------------------------------------

void PluginProcessor::resetToDefaultState()
{
    SessionDefaults::reset (preset);
    SessionDefaults::reset (playbackMode);
    SessionDefaults::reset (processingEffects);
    SessionDefaults::reset (samplerEngineConfig);
    SessionDefaults::reset (clickTrack);
    // The drum machine and MIDI mapping are held in records read through acquire, so they are
    // replaced as a whole and not reset in place.
    setDrumMachine (Model::makeDefaultDrumMachine());
    midiMapping.replace (MidiMapping {});
    SessionDefaults::reset (activePage);
    SessionDefaults::reset (performancePolyphony);
    SessionDefaults::reset (performanceForceMidiHold);
    SessionDefaults::reset (performancePlayWithDaw);
    SessionDefaults::reset (performanceBypassSpacebar);
    // The stop key's default depends on the host the plug-in runs in, so the same reset can give
    // different results in two hosts.
    SessionDefaults::reset (stopKey, juce::PluginHostType().isReaper());
    SessionDefaults::reset (reelTitle);
    SessionDefaults::reset (session);
    SessionDefaults::reset (stemCacheTable);

    for (auto& t : tracks)
        t.resetToDefaults();
}

// Sorts the tracks' last imports into files that are still there and files that are not. With one
// track's file present, a second one's gone and the rest empty, audio restoring is flagged and one
// request names the second file.
void PluginProcessor::collectMissingImportFiles()
{
    juce::StringArray missing;
    bool found = false;

    for (auto& t : tracks)
    {
        const auto path = t.lastImport.lastImportPath.get();
        if (path.isEmpty())
            continue;

        // The absolute-path test comes first because juce::File expects a full path. A relative
        // path from a state is treated as missing.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        {
            found = true;
        }
        else
        {
            missing.add (path);
            // The path is cleared so that later steps do not try to load a file that is known to
            // be gone.
            t.lastImport.lastImportPath.set ({});
        }
    }

    if (found)
        runtimeStatus.restoringSessionAudio.exchange (true);

    if (! missing.isEmpty())
    {
        runtimeStatus.uiRequests.raiseFileNotFound (missing.joinIntoString (", "));
    }
}

juce::File PluginProcessor::getOrCreateSessionFolder()
{
    // The reel, capture and message threads all ask; one of them makes the folder and the others
    // get the same one.
    juce::File created;
    {
        const std::lock_guard<std::mutex> lock (sessionFolderLock);
        const auto number = session.sessionNumber.load();

        // A session that has a number keeps it. If its folder was deleted it is made again under
        // the same name, and a failure gives an empty file, not a new number.
        if (number > 0)
        {
            const auto folder = FileLocations::getSessionFolder (number);
            if (folder.isDirectory())
                return folder;
            return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
        }

        for (int attempt = 0; attempt < 100 && created == juce::File(); ++attempt)
        {
            // The end of the range is exclusive, so candidates run from 10000 to 99999. A number
            // whose folder exists is skipped, since that folder may belong to another session, and
            // after 100 failed tries the result is empty.
            const auto candidate = juce::Random::getSystemRandom().nextInt (juce::Range<int> (10000, 100000));
            const auto folder = FileLocations::getSessionFolder (candidate);
            if (folder == juce::File() || folder.exists())
                continue;
            if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
                continue;

            // The number is stored only once the folder exists, so a failed attempt leaves the
            // session without a number and the next call can try again.
            session.sessionNumber.store (candidate);
            created = folder;
        }
    }

    // Only a newly made folder changes the session, so only then are the saved state and the host
    // updated. Both happen after the lock is released, so other threads asking for the folder do
    // not wait for the host.
    if (created != juce::File())
    {
        refreshSerializedInternalState();
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }
    return created;
}

juce::File PluginProcessor::getOrCreateSessionSubfolder (const juce::String& name)
{
    const auto folder = getOrCreateSessionFolder();
    if (folder == juce::File())
        return {};

    const auto child = folder.getChildFile (name);
    if (child.isDirectory())
        return child;
    // Creation counts only if a folder is really there afterwards. A file that already has this
    // name therefore gives an empty result.
    return child.createDirectory().wasOk() && child.isDirectory() ? child : juce::File();
}

juce::File PluginProcessor::getCurrentSessionFolder() const
{
    // Unlike getOrCreateSessionFolder this makes nothing: a session without a number yields an
    // empty file, and a returned folder need not exist.
    return FileLocations::getSessionFolder (session.sessionNumber.load());
}

juce::File PluginProcessor::getSessionChild (const juce::String& name) const
{
    const auto folder = getCurrentSessionFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

// Ring records -----------------------------------------------------------------------------------

void PluginProcessor::setChopPoints (int index, const Model::ChopPoints& r) { track (index).chopPoints.replaceWithRevision (r); }
void PluginProcessor::setSavedChops (int index, const Model::SavedChops& r) { track (index).savedChops.replaceWithRevision (r); }
void PluginProcessor::setChopFrames (int index, const Model::ChopFrames& r) { track (index).chopFrames.replaceWithRevision (r); }
void PluginProcessor::setEffectsRack (int index, const Model::EffectsRack& r)
{
    // The engine is offered storage for the rack before the record is published, so the storage is
    // on its way by the time the new rack can be seen. While boot() is setting defaults on a new
    // instance there is no engine, hence the test.
    if (realtimeManager != nullptr)
        realtimeManager->offerEffectsStorage (index, r);
    track (index).effectsRack.replaceWithRevision (r);
}
void PluginProcessor::setDrumMachine (const Model::DrumMachine& r) { drumMachine.replaceWithRevision (r); }
void PluginProcessor::setMidiMapping (const MidiMapping& r) { midiMapping.replace (r); }

const Model::ChopPoints& PluginProcessor::acquireChopPoints (int index) noexcept { return track (index).chopPoints.acquire(); }
const Model::SavedChops& PluginProcessor::acquireSavedChops (int index) noexcept { return track (index).savedChops.acquire(); }
const Model::ChopFrames& PluginProcessor::acquireChopFrames (int index) noexcept { return track (index).chopFrames.acquire(); }
const Model::EffectsRack& PluginProcessor::acquireEffectsRack (int index) noexcept { return track (index).effectsRack.acquire(); }
const Model::DrumMachine& PluginProcessor::acquireDrumMachine() noexcept { return drumMachine.acquire(); }
const MidiMapping& PluginProcessor::acquireMidiMapping() noexcept { return midiMapping.acquire(); }

WaveformPeakSource* PluginProcessor::getWaveformPeakSource (int index) const noexcept
{
    // An index out of range is clamped to a valid track and cannot read past the array. The
    // pointer is null until boot() has made the sources, and the processor keeps ownership.
    return waveformPeakSources[static_cast<size_t> (TrackState::clampTrackIndex (index))].get();
}

// Model access ------------------------------------------------------------------------------------

void PluginProcessor::setPreset (const Model::Preset& record)
{
    preset.isPresetDirty.store (record.isPresetDirty.load());
    preset.presetName.set (record.presetName.get());
}

bool PluginProcessor::seekToPercent (float percent)
{
    // Like the other requests below, this returns false when there is no engine, which a caller
    // cannot tell from a request the engine turned down.
    return realtimeManager != nullptr && realtimeManager->seekToPercent (percent);
}

bool PluginProcessor::killAllChopPlayback()
{
    return realtimeManager != nullptr && realtimeManager->killAllChopPlayback();
}

bool PluginProcessor::queueKillSavedChopPlayback (int trackIndex, int savedChop)
{
    return realtimeManager != nullptr && realtimeManager->queueKillSavedChopPlayback (trackIndex, savedChop);
}

bool PluginProcessor::queueTriggerSavedChop (int trackIndex, int savedChop)
{
    return realtimeManager != nullptr && realtimeManager->queueTriggerSavedChop (trackIndex, savedChop);
}

bool PluginProcessor::queueReleaseFrameSpan (bool stopNow)
{
    return realtimeManager != nullptr && realtimeManager->queueReleaseFrameSpan (stopNow);
}

bool PluginProcessor::queueFileImport (const juce::String& path, int track)
{
    return realtimeManager != nullptr && realtimeManager->jobs().imports().queueHandleFileDialogImport (path, track, false);
}

bool PluginProcessor::stemSeparationCanRun()
{
    // A positive answer is taken from the stored flag. A negative one is checked again each time,
    // so a runtime installed while the plug-in is open is noticed without a restart. An empty
    // reason means it can run now.
    if (runtimeStatus.stemSeparationAvailable.load())
        return true;
    const auto check = runtimeStatus.refreshStemSeparationAvailability();
    if (check.reason.isEmpty())
        return true;
    if (realtimeManager != nullptr)
        realtimeManager->jobs().reportFailure ("Stems cannot be made. " + check.reason);
    return false;
}

bool PluginProcessor::requestStemSeparationFromUi (int track)
{
    // The availability check runs before the request and reports its own reason on failure, so a
    // false result from it already has a message for the user.
    return realtimeManager != nullptr && stemSeparationCanRun() && realtimeManager->stems().requestStemSeparationFromUi (track);
}

bool PluginProcessor::requestStemSeparationCancelFromUi (int track)
{
    return realtimeManager != nullptr && realtimeManager->stems().requestStemSeparationCancelFromUi (track);
}

juce::String PluginProcessor::getLastJobFailure() const
{
    return realtimeManager != nullptr ? realtimeManager->jobs().getLastFailure() : juce::String();
}

int PluginProcessor::getJobFailureCount() const noexcept
{
    return realtimeManager != nullptr ? realtimeManager->jobs().getFailureCount() : 0;
}

juce::String PluginProcessor::getStemCacheNotKept (int track) const
{
    return realtimeManager != nullptr ? realtimeManager->stems().getStemsNotCached (track) : juce::String();
}

bool PluginProcessor::clearAllTrackAudio (std::function<void()> onCleared)
{
    return realtimeManager != nullptr && realtimeManager->clearAllTrackAudio (std::move (onCleared));
}

void PluginProcessor::clearSessionStemCache()
{
    if (realtimeManager == nullptr)
        return;

    const auto project = FileLocations::projectFileIn (getCurrentSessionFolder());
    // The engine is told whether the session has a project file on disk. A session without a
    // folder gives an empty path and counts as having none.
    realtimeManager->clearStemCacheFolders (project != juce::File() && project.existsAsFile());
}

float PluginProcessor::playbackProgressPercent() const noexcept
{
    const auto length = runtimeStatus.activeTrackLength.load();
    if (length <= 0 || realtimeManager == nullptr)
        return 0.0f;

    // A playhead at 22050 in a track of 88200 samples gives 25. Length and playhead are separate
    // atomics and can briefly disagree after a change of track or audio, so the result is clamped
    // to 0 to 100.
    const auto position = (double) realtimeManager->getTrackEngineState (realtimeManager->getActiveTrack()).playhead.load();
    return (float) std::clamp (position / (double) length * 100.0, 0.0, 100.0);
}

bool PluginProcessor::trackHasAudio (int trackIndex) const noexcept
{
    return realtimeManager != nullptr && realtimeManager->getTrackEngineState (trackIndex).recordedLength.load() != 0;
}

void PluginProcessor::markPlayedChopPoint()
{
    // Each played point carries a new serial, so repeated calls between two plays do nothing.
    const auto serial = runtimeStatus.playedPointSerial.load();
    if (serial == lastPlayedPositionSerial.load())
        return;
    // The serial is marked as seen before the track and position are checked, so a play that
    // points nowhere is passed over once and not looked at again on every call.
    lastPlayedPositionSerial.store (serial);

    const auto t = runtimeStatus.playedPointTrack.load();
    if (t < 0 || t >= numTracks)
        return;
    const auto percent = static_cast<double> (runtimeStatus.playedPointPercent.load());
    if (percent < 0.0)
        return;

    // Only the interface reads the stamps, so the live copy is stamped in place and nothing is
    // published.
    auto& points = track (t).chopPoints.liveValue().points;
    // A point must lie within 0.0005 of the played position to count. For a play at 25.0, a point
    // at 25.0003 is taken first and one at 24.9999 then replaces it; a point at 25.001 is ignored.
    // On an exact tie the later point in the list wins.
    double bestDistance = 0.0005;
    ChopPoint* best = nullptr;
    for (auto& point : points)
    {
        if (point.frozen)
            continue;
        const auto distance = std::abs (point.positionPercent - percent);
        if (distance <= bestDistance)
        {
            bestDistance = distance;
            best = &point;
        }
    }
    // The counter goes up with every stamp, so a larger stamp means a more recent play.
    if (best != nullptr)
        best->lastPlayedStamp = static_cast<double> (++playStampCounter);
}

void PluginProcessor::addRecentImport (const juce::String& path)
{
    auto recent = getRecentImports();
    // Removing the path first moves a repeated import to the front instead of listing it twice.
    // With ten other paths stored, the new one makes eleven and the oldest drops off the end.
    recent.removeString (path);
    recent.insert (0, path);
    while (recent.size() > 10)
        recent.remove (recent.size() - 1);
    settings.setValue (SettingsManager::recentImportsKey, recent.joinIntoString ("\n"));
}

juce::StringArray PluginProcessor::getRecentImports() const
{
    const auto stored = settings.getValue (SettingsManager::recentImportsKey);
    juce::StringArray lines;
    if (stored.isNotEmpty())
        lines.addTokens (stored, "\n", {});
    return lines;
}

void PluginProcessor::discardPendingCaptureTake()
{
    // This deletes the recording from disk, but only a take that is still held. One being imported
    // has moved to captureTakeImporting and is not touched.
    if (heldCaptureTake.isNotEmpty())
    {
        juce::File (heldCaptureTake).deleteFile();
        heldCaptureTake.clear();
    }
    runtimeStatus.captureTakeHeld.exchange (false);
}

// Moves the path from held to importing, so the take is never offered while its import runs. Every
// call has to be followed by onCaptureTakeImportFinished with the same path, which clears the
// flags set here.
juce::String PluginProcessor::beginHeldCaptureTakeImport()
{
    captureTakeImporting = heldCaptureTake;
    heldCaptureTake.clear();
    runtimeStatus.captureTakeHeld.exchange (false);
    runtimeStatus.captureTakeRendering.exchange (true);
    runtimeStatus.captureTakeImportActive.exchange (true);
    return captureTakeImporting;
}

bool PluginProcessor::importHeldCaptureTake()
{
    if (heldCaptureTake.isEmpty())
        return false;
    const auto path = beginHeldCaptureTakeImport();
    // On success the import runs on its own and the take's flags stay raised until its result
    // comes back.
    if (queueFileImport (path, activeTrackIndex()))
        return true;
    // No import will ever report on this take: offer it again rather than leave it importing.
    onCaptureTakeImportFinished (path, false);
    return false;
}

// Ends the capture connection, at once if the manager is idle and otherwise when it gets there. By
// default no take under way is cut off while an earlier one is still being rendered.
void PluginProcessor::stopCaptureSession (HeldTake heldTake)
{
    if (captureCompanionClient == nullptr)
        return;

    if (heldTake == HeldTake::discard)
        discardPendingCaptureTake();

    if (captureManager == nullptr || captureManager->getState() == 0)
    {
        captureCompanionClient->disconnectSession();
        return;
    }

    // The flag is set before the take is abandoned, because abandoning it may bring the state
    // change whose callback looks for this flag and disconnects.
    captureStopPending = true;
    if (! runtimeStatus.captureTakeRendering.load() && captureManager->getState() != 0)
        captureManager->abandonTake();
}

void PluginProcessor::onCaptureTakeImportFinished (const juce::String& path, bool succeeded)
{
    // Results for other imports, and late results for a take no longer being imported, are
    // ignored, so they cannot clear the flags of the current one.
    if (captureTakeImporting.isEmpty() || captureTakeImporting != path)
        return;

    captureTakeImporting.clear();
    // The flags come down before stopCaptureSession is called below, since it will not abandon a
    // take while captureTakeRendering is set.
    runtimeStatus.captureTakeRendering.exchange (false);
    runtimeStatus.captureTakeImportActive.exchange (false);

    if (succeeded)
    {
        runtimeStatus.uiRequests.showCapturePanel.exchange (false);
        stopCaptureSession();
    }
    else if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        // After a failed import the take is held again, so the user can retry or discard it, but
        // only if its file still exists.
        heldCaptureTake = path;
        runtimeStatus.captureTakeHeld.exchange (true);
    }
}

// The JUCE wrapper calls this to make each instance and takes ownership of the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PluginProcessor(); }
