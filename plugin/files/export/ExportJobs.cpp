#include "plugin/files/export/ExportJobs.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/engine/ExportBitDepths.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/export/BackendStemSource.h"
#include "plugin/files/stems/StemHelperBackend.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"

namespace
{
constexpr int stopLimitMs = 10000;

template <typename T>
juce::String problemOf (T& thread)
{
    return thread.getErrorText();
}

template <>
juce::String problemOf (ChopExportThread& thread)
{
    return thread.getProblems().joinIntoString ("\n");
}
} // namespace

ExportJobs::ExportJobs (RuntimeStatus& s)
    : status (s), self (std::make_shared<ExportJobs*> (this))
{
}

ExportJobs::~ExportJobs()
{
    stopTimer();
    *self = nullptr;
    stopThread();
}

bool ExportJobs::isRunning() const noexcept
{
    return status.exportActive.load();
}

template <typename ThreadType, typename Inputs>
bool ExportJobs::launch (Inputs inputs, juce::String& refusal)
{
    if (status.exportActive.exchange (true))
    {
        refusal = "Wait for the export to finish";
        return false;
    }
    // The previous export has ended (the flag was clear); its thread object goes now.
    stopThread();
    status.exportCancelRequested.store (false);
    status.exportPercent.store (0);

    const auto generation = ++launches;
    auto& statusBlock = status;
    inputs.onProgress = [&statusBlock] (int percent) { statusBlock.exportPercent.store (percent); };
    std::weak_ptr<ExportJobs*> owner = self;
    inputs.onComplete = [owner, generation] (bool ok) {
        if (const auto alive = owner.lock(); alive != nullptr && *alive != nullptr)
            (*alive)->complete (ok, generation);
    };
    auto thread = std::make_unique<ThreadType> (std::move (inputs));
    auto* threadPointer = thread.get();
    currentProblem = [threadPointer] { return problemOf (*threadPointer); };
    current = std::move (thread);
    current->startThread();
    startTimer (50);
    return true;
}

void ExportJobs::complete (bool ok, std::uint32_t generation)
{
    // A completion of an export that was cancelled meanwhile is not applied.
    if (generation != launches || current == nullptr)
        return;
    current->waitForThreadToExit (stopLimitMs);
    lastResult = ok;
    lastText = ok ? juce::String() : currentProblem();
    ++finished;
    status.exportActive.store (false);
    status.exportCancelRequested.store (false);
    stopTimer();
}

void ExportJobs::stopThread()
{
    if (current != nullptr)
    {
        current->signalThreadShouldExit();
        current->waitForThreadToExit (stopLimitMs);
    }
    current.reset();
    currentProblem = nullptr;
}

void ExportJobs::cancelExports()
{
    ++launches;
    stopThread();
    lastResult = false;
    lastText = "The export was cancelled";
    ++finished;
    status.exportActive.store (false);
    status.exportCancelRequested.store (false);
    stopTimer();
}

void ExportJobs::timerCallback()
{
    if (status.exportCancelRequested.load())
        cancelExports();
}

struct ExportJobs::TrackSnapshot
{
    juce::AudioBuffer<float> forwardAudio;
    bool reversed = false;
    OfflineRenderSettings settings;
};

bool ExportJobs::snapshotTrack (PluginProcessor& processor, RealtimeManager& engine, int& track, TrackSnapshot& snapshot,
                                juce::String& refusal)
{
    if (track < 0 || track > 8)
        track = std::clamp (processor.activeTrackIndex(), 0, 8);

    TrackAudioAccess::AudioView view;
    if (! TrackAudioAccess::viewPlaybackAudio (engine.jobs().publishedAudio[(size_t) track], view) || view.samples < 1)
    {
        refusal = "The track has no audio to export";
        return false;
    }
    snapshot.forwardAudio.setSize (view.channels, view.samples);
    for (int c = 0; c < view.channels; ++c)
        snapshot.forwardAudio.copyFrom (c, 0, view.data[(size_t) c], view.samples);
    // What plays may be held reversed; the snapshot is in the source's order.
    if (engine.jobs().audioReversed[(size_t) track].load())
        snapshot.forwardAudio.reverse (0, snapshot.forwardAudio.getNumSamples());

    const auto& state = engine.getTrackEngineState (track);
    snapshot.reversed = state.isReversed.load();
    const float trackRate = state.sourceSampleRate > 0.0f ? state.sourceSampleRate
                                                          : processor.runtimeStatus.activeTrackSampleRate.load();
    auto& s = snapshot.settings;
    s.sampleRate = trackRate > 0.0f ? trackRate : 44100.0f;
    s.speedSemitones = processor.trackSpeed (track).load();
    s.pitchSemitones = processor.trackPitch (track).load();
    s.tempoOffset = processor.trackTempoOffset (track).load();
    s.originalTempo = processor.trackOriginalTempo (track).load();
    s.rack = processor.track (track).effectsRack.liveValue();
    return true;
}

bool ExportJobs::handleFileDialogExport (PluginProcessor& processor, RealtimeManager& engine, const juce::String& targetPath,
                                         const juce::String& formatKey, const juce::String& comment, int sampleRate,
                                         int bitDepth, int track, bool includeEffectTails, bool disableGainReduction,
                                         bool disableLimiter, juce::String& refusal)
{
    TrackSnapshot snapshot;
    if (! snapshotTrack (processor, engine, track, snapshot, refusal))
        return false;

    StudioExportingThread::Inputs in;
    in.audio = std::move (snapshot.forwardAudio);
    // A reversed track is exported as it sounds.
    if (snapshot.reversed)
        in.audio.reverse (0, in.audio.getNumSamples());
    in.settings = snapshot.settings;
    in.settings.includeEffectTails = includeEffectTails;
    in.settings.disableGainReduction = disableGainReduction;
    in.settings.disableLimiter = disableLimiter;
    in.bitsPerSample = chooseExportBitDepth (formatKey, bitDepth, 16);
    in.target = juce::File (targetPath);
    in.formatKey = formatKey;
    in.comment = comment;
    in.exportSampleRate = sampleRate;
    in.revealWhenDone = true;
    return startStudioExport (std::move (in), refusal);
}

bool ExportJobs::handleFullExport (PluginProcessor& processor, RealtimeManager& engine, int mode, const juce::String& target,
                                   const juce::String& baseName, const juce::StringArray& paths,
                                   const juce::String& formatKey, const juce::String& comment, int sampleRate, int bitDepth,
                                   int track, bool includeEffectTails, bool disableGainReduction, bool disableLimiter,
                                   juce::String& refusal, std::shared_ptr<FullExportStemSource> stems)
{
    TrackSnapshot snapshot;
    if (! snapshotTrack (processor, engine, track, snapshot, refusal))
        return false;

    FullExportZipThread::Inputs in;
    in.sourceAudio = std::move (snapshot.forwardAudio);
    in.sourceSampleRate = snapshot.settings.sampleRate;
    in.reversed = snapshot.reversed;
    in.settings = snapshot.settings;
    in.settings.includeEffectTails = includeEffectTails;
    in.settings.disableGainReduction = disableGainReduction;
    in.settings.disableLimiter = disableLimiter;
    in.bitsPerSample = chooseExportBitDepth (formatKey, bitDepth, 16);
    in.mode = mode == 1 ? FullExportMode::folder : mode == 2 ? FullExportMode::files : FullExportMode::zipArchive;
    in.target = target.isEmpty() ? juce::File() : juce::File (target);
    in.baseName = baseName;
    for (int i = 0; i < FullExportZipThread::entryCount; ++i)
        in.paths[(size_t) i] = paths[i];
    in.formatKey = formatKey;
    in.comment = comment;
    in.exportSampleRate = sampleRate;
    in.stems = stems != nullptr ? std::move (stems)
                                : std::make_shared<BackendStemSource> ([]() -> std::unique_ptr<StemSeparation::StemSeparationBackend> { return StemSeparation::createStemSeparationBackend(); });
    in.revealWhenDone = true;
    return startFullExport (std::move (in), refusal);
}

bool ExportJobs::startStudioExport (StudioExportingThread::Inputs inputs, juce::String& refusal)
{
    return launch<StudioExportingThread> (std::move (inputs), refusal);
}

bool ExportJobs::startFullExport (FullExportZipThread::Inputs inputs, juce::String& refusal)
{
    return launch<FullExportZipThread> (std::move (inputs), refusal);
}

bool ExportJobs::startChopExport (ChopExport::ChopExportRequest request, juce::String& refusal)
{
    return launch<ChopExportThread> (std::move (request), refusal);
}
