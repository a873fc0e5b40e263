/*
 * Copies a track's audio and settings on the message thread, packs them into a request and runs
 * one export thread at a time. The handlers go through snapshotTrack and a start function into
 * launch, which claims the busy flag, wires the callbacks and starts the thread; complete or
 * cancelExports then records the result and releases the flag. A launch counter ties a completion
 * to its own export, so one that arrives after a cancel changes nothing. A chop export takes two
 * calls, buildChopExportJobs and then startChopExport, with the track audio unchanged in between.
 */
#include "plugin/files/export/ExportJobs.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/core/WorkerBoundary.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/ExportBitDepths.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/export/BackendStemSource.h"
#include "plugin/files/export/ExportNames.h"
#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/files/stems/StemHelperBackend.h"
#include "plugin/jobs/stems/StemCacheIdentity.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"

#include <cmath>

namespace
{
// Upper bound in milliseconds on each wait for an export thread, and so on how long a completion,
// cancel, new launch or destruction waits there on the message thread.
constexpr int stopLimitMs = 10000;

// launch binds this to the concrete thread type, because current is held as a plain juce::Thread,
// which has no error text to ask for.
template <typename T>
juce::String problemOf (T& thread)
{
    return thread.getErrorText();
}

// The chop thread reports a list of problems, so lastMessage() carries one per line.
template <>
juce::String problemOf (ChopExportThread& thread)
{
    return thread.getProblems().joinIntoString ("\n");
}
} // namespace

// self is a shared box around the this pointer. Completion callbacks keep only a weak reference to
// it, so they can tell whether this object still exists.
ExportJobs::ExportJobs (RuntimeStatus& s)
    : status (s), self (std::make_shared<ExportJobs*> (this))
{
}

// The box is emptied before the thread is stopped, so a completion that runs later finds null
// instead of a destroyed object. The timer goes first so that no cancel poll follows.
ExportJobs::~ExportJobs()
{
    stopTimer();
    *self = nullptr;
    stopThread();
}

bool ExportJobs::isRunning() const noexcept
{
    // Reads the flag, not current, because a finished export's thread object stays in current
    // until the next launch or cancel.
    return status.exportActive.load();
}

template <typename ThreadType, typename Inputs>
bool ExportJobs::launch (Inputs inputs, const juce::File& target, juce::String& refusal)
{
    // The exchange tests and claims the flag in one step. A refused launch returns before touching
    // the running export's thread, progress or target.
    if (status.exportActive.exchange (true))
    {
        refusal = "Wait for the export to finish";
        return false;
    }
    // The previous export has ended (the flag was clear); its thread object goes now.
    stopThread();
    // A cancel request left from before would otherwise stop this new export at the first timer
    // tick.
    status.exportCancelRequested.store (false);
    status.exportPercent.store (0);

    // Identifies this launch to its completion. If it is 1 and a cancel raises launches to 2, a
    // completion that still carries 1 is dropped in complete.
    const auto generation = ++launches;
    auto& statusBlock = status;
    // Captures the status block and not this object, so progress needs nothing from ExportJobs;
    // the status block must outlive the thread.
    inputs.onProgress = [&statusBlock] (int percent) { statusBlock.exportPercent.store (percent); };
    std::weak_ptr<ExportJobs*> owner = self;
    inputs.onComplete = [owner, generation] (bool ok) {
        if (const auto alive = owner.lock(); alive != nullptr && *alive != nullptr)
            (*alive)->complete (ok, generation);
    };
    auto thread = std::make_unique<ThreadType> (std::move (inputs));
    auto* threadPointer = thread.get();
    // The raw pointer stays valid when ownership moves into current, as the thread object itself
    // does not move. stopThread clears this function together with current, so it is not left
    // pointing at a deleted thread.
    currentProblem = [threadPointer] { return problemOf (*threadPointer); };
    current = std::move (thread);
    runningTarget = target;
    // Started only after current, currentProblem and runningTarget are set, since complete relies
    // on all three and a short export may end quickly.
    current->startThread();
    startTimer (50);
    return true;
}

void ExportJobs::complete (bool ok, std::uint32_t generation)
{
    // A completion of an export that was cancelled meanwhile is not applied.
    if (generation != launches || current == nullptr)
        return;
    // The thread signals its end from its own run, so it may still be finishing; waiting first
    // means the problem text is read after it has stopped.
    current->waitForThreadToExit (stopLimitMs);
    lastResult = ok;
    lastText = ok ? juce::String() : currentProblem();
    lastWritten = runningTarget;
    ++finished;
    status.exportActive.store (false);
    status.exportCancelRequested.store (false);
    stopTimer();
}

void ExportJobs::stopThread()
{
    // The exit signal must come before the wait, or a thread that is still working would run on
    // until the limit. With no thread there is nothing to wait for.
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
    // Raised before the thread is stopped, so a completion already on its way no longer matches.
    // lastWritten is left alone and keeps the target of the last export that completed.
    ++launches;
    stopThread();
    lastResult = false;
    lastText = cancelledText;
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

// Owned copies of what an export needs from a track, so the export thread works without reading
// the live track. forwardAudio is in source order; reversed says whether the track plays
// backwards.
struct ExportJobs::TrackSnapshot
{
    juce::AudioBuffer<float> forwardAudio;
    bool reversed = false;
    // What an export that follows the source writes: the imported file's depth.
    int sourceBitDepth = 16;
    // settings.sampleRate is the rate of forwardAudio; this one the imported file's.
    float importedRate = 44100.0f;
    OfflineRenderSettings settings;
};

// Fills snapshot from the track's present state, or returns false with a reason in refusal. track
// is passed by reference because an index out of range is replaced here, and callers must use the
// resolved value afterwards.
bool ExportJobs::snapshotTrack (PluginProcessor& processor, RealtimeManager& engine, int& track, TrackSnapshot& snapshot,
                                juce::String& refusal)
{
    // Valid indexes are 0 to 8. With track -1 and active track 3, track becomes 3; the clamp
    // covers an active index that is itself out of range.
    if (track < 0 || track > 8)
        track = std::clamp (processor.activeTrackIndex(), 0, 8);

    TrackAudioAccess::AudioView view;
    if (! TrackAudioAccess::viewPlaybackAudio (engine.jobs().publishedAudio[(size_t) track], view) || view.samples < 1)
    {
        refusal = "The track has no audio to export";
        return false;
    }
    juce::String failure;
    // Only the sizing of the buffer, which may need a lot of memory, runs inside the boundary; a
    // failure there becomes the refusal text. The samples are copied once the size is known to be
    // in place.
    const auto copied = WorkerBoundary::run ("The track", failure, [&] {
        snapshot.forwardAudio.setSize (view.channels, view.samples);
        return true;
    });
    if (! copied)
    {
        refusal = failure;
        return false;
    }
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
    // What plays is at the engine's rate once the import or a resample brought it there, which its
    // length against the imported audio's shows; labelled with the file's rate it would play too fast
    // or too slow.
    snapshot.importedRate = trackRate > 0.0f ? trackRate : 44100.0f;
    const auto engineRate = engine.sampleRate.load();
    const auto originalSamples = engine.jobs().publishedAudio[(size_t) track].originalSamples.load();
    // Estimates the rate from the change in length. A 44100 Hz import of 441000 samples now
    // holding 480000 gives 48000, which is within 1% of a 48000 engine, so the engine rate is
    // used. Still at 441000 samples it gives 44100, which is 3900 away with 480 allowed, so the
    // imported rate stays.
    const auto lengthRate = originalSamples > 0 ? snapshot.importedRate * (float) view.samples / (float) originalSamples : snapshot.importedRate;
    s.sampleRate = engineRate > 0.0f && std::abs (lengthRate - engineRate) <= engineRate * 0.01f ? engineRate : snapshot.importedRate;
    const auto trackDepth = state.sourceBitDepth.load();
    const auto activeDepth = processor.runtimeStatus.activeTrackBitDepth.load();
    // The track's own depth wins, then the active track's, then 16, so the depth is above 0
    // whatever is unset.
    snapshot.sourceBitDepth = trackDepth > 0 ? trackDepth : activeDepth > 0 ? activeDepth : 16;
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
    // The three flags below come from the caller and overwrite whatever the snapshot's settings
    // hold for them.
    in.settings = snapshot.settings;
    in.settings.includeEffectTails = includeEffectTails;
    in.settings.disableGainReduction = disableGainReduction;
    in.settings.disableLimiter = disableLimiter;
    in.bitsPerSample = chooseExportBitDepth (formatKey, bitDepth, snapshot.sourceBitDepth);
    in.target = juce::File (targetPath);
    in.formatKey = formatKey;
    in.comment = comment;
    // Without a requested rate the file gets the import's rate, not that of the audio in memory: a
    // 44100 Hz import held at 48000 is written at 44100.
    in.exportSampleRate = sampleRate > 0 ? sampleRate : (int) std::lround (snapshot.importedRate);
    in.revealWhenDone = true;
    return startStudioExport (std::move (in), refusal);
}

namespace
{
// The track's four cached stems, when the session's cache holds all of them for the model that
// separates now; the recorded folder counts only inside the session's "Stems" folder.
bool loadCachedStemsForExport (const StemCacheTrack& entry, const juce::File& stemsFolder, int track, FullExportStems& stems)
{
    // An empty folder means the recorded one was not accepted. The key is compared with that of
    // the present backend's model, so stems made by another model are not reused.
    const auto folder = entry.trustedFolder (stemsFolder, track);
    if (folder == juce::File()
        || StemCacheIdentity::makeKey (StemSeparation::createStemSeparationBackend()->modelInfo()) != entry.identityKey)
        return false;

    // Fixes which buffer each stem goes to: 0 vocals, 1 drums, 2 bass, 3 other. The second value
    // picks the matching entry in the cache table, so the two orders need not agree.
    const std::array<std::pair<const char*, int>, 4> order { { { "Vocals", StemCacheTrack::vocalsFile },
                                                               { "Drums", StemCacheTrack::drumsFile },
                                                               { "Bass", StemCacheTrack::bassFile },
                                                               { "Other", StemCacheTrack::otherFile } } };
    double rate = 0.0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& info = entry.files[(size_t) order[i].second];
        const auto file = StemCacheFiles::findCachedStemFile (folder, order[i].first);
        // One missing or unreadable stem rejects the whole set. Buffers filled before that stay
        // filled, so the caller must go by the return value.
        if (! StemCacheFiles::isCachedStemValid (file, info) || ! StemCacheFiles::loadCachedStem (file, info, stems.buffers[i]))
            return false;
        // The first stem that yields a rate sets it for all four; the recorded rate is preferred
        // to the reader's. If none is found, the load counts as failed.
        if (rate <= 0.0)
            if (auto reader = StemCacheFiles::openCachedStemReader (file))
                rate = info.sampleRate > 0.0 ? info.sampleRate : reader->sampleRate;
    }
    stems.sampleRate = rate;
    return rate > 0.0;
}
} // namespace

bool ExportJobs::handleFullExport (PluginProcessor& processor, RealtimeManager& engine, int mode, const juce::String& target,
                                   const juce::String& baseName, const juce::StringArray& paths,
                                   const juce::String& formatKey, const juce::String& comment, int sampleRate, int bitDepth,
                                   int track, bool includeEffectTails, bool disableGainReduction, bool disableLimiter,
                                   juce::String& refusal, std::shared_ptr<FullExportStemSource> stems)
{
    TrackSnapshot snapshot;
    if (! snapshotTrack (processor, engine, track, snapshot, refusal))
        return false;

    // Unlike the single-track export, the audio is handed over in source order with the reversed
    // flag beside it, since the source is exported as well as the track.
    FullExportZipThread::Inputs in;
    in.sourceAudio = std::move (snapshot.forwardAudio);
    in.sourceSampleRate = snapshot.settings.sampleRate;
    in.reversed = snapshot.reversed;
    in.settings = snapshot.settings;
    in.settings.includeEffectTails = includeEffectTails;
    in.settings.disableGainReduction = disableGainReduction;
    in.settings.disableLimiter = disableLimiter;
    in.bitsPerSample = chooseExportBitDepth (formatKey, bitDepth, snapshot.sourceBitDepth);
    // 1 is a folder, 2 is separate files, and any other value gives an archive.
    in.mode = mode == 1 ? FullExportMode::folder : mode == 2 ? FullExportMode::files : FullExportMode::zipArchive;
    in.target = target.isEmpty() ? juce::File() : juce::File (target);
    in.baseName = baseName;
    // A paths list shorter than entryCount is fine: juce::StringArray returns an empty string for
    // an index past its end.
    for (int i = 0; i < FullExportZipThread::entryCount; ++i)
        in.paths[(size_t) i] = paths[i];
    in.formatKey = formatKey;
    in.comment = comment;
    in.exportSampleRate = sampleRate > 0 ? sampleRate : (int) std::lround (snapshot.importedRate);
    if (stems == nullptr)
    {
        // Must come after snapshotTrack, which may have replaced track. The entry and folder are
        // copied into the loader, so it reads no processor state when it runs later on the export
        // thread.
        const auto entry = processor.copyStemCacheTable().tracks[(size_t) track];
        const auto stemsFolder = processor.getSessionChild ("Stems");
        stems = std::make_shared<BackendStemSource> (
            []() -> std::unique_ptr<StemSeparation::StemSeparationBackend> { return StemSeparation::createStemSeparationBackend(); },
            [entry, stemsFolder, track] (FullExportStems& cached, juce::Thread&)
            { return loadCachedStemsForExport (entry, stemsFolder, track, cached); });
    }
    in.stems = std::move (stems);
    in.revealWhenDone = true;
    return startFullExport (std::move (in), refusal);
}

namespace
{
juce::String twoDecimals (float value)
{
    return juce::String (value, 2);
}

juce::String jobComment (float speed, float pitch, float tempo)
{
    // For 2, -1.5 and 0 this gives "Speed: 2.00 semitones, Pitch: -1.50 semitones, Tempo: 0.00
    // BPM". The callers pass a tempo offset, not the resulting tempo.
    return "Speed: " + twoDecimals (speed) + " semitones, Pitch: " + twoDecimals (pitch) + " semitones, Tempo: "
         + twoDecimals (tempo) + " BPM";
}

// The trailing track number of a "chops" scope, 0 when there is none or it is out of range.
int chopScopeTrack (const juce::String& scope)
{
    if (! scope.startsWith ("chops"))
        return 0;
    // Walks back over the digits at the end. "chops3" gives 3, "chops" has no digits and gives 0,
    // and "chops12" is above 9 and gives 0. The minus sign is looked at so that "chops-3" counts
    // as -3, and so as 0, instead of track 3.
    int start = scope.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (scope[start - 1]))
        --start;
    if (start == scope.length())
        return 0;
    const bool negative = start > 0 && scope[start - 1] == '-';
    const int number = scope.substring (start).getIntValue() * (negative ? -1 : 1);
    return number >= 1 && number <= 9 ? number : 0;
}
} // namespace

std::vector<ChopExport::ChopExportJob> ExportJobs::buildChopExportJobs (PluginProcessor& processor, RealtimeManager& engine,
                                                                        const juce::String& scope)
{
    std::vector<ChopExport::ChopExportJob> jobs;
    const bool pool = scope == "pool";
    const int chopTrack = pool ? 0 : chopScopeTrack (scope);
    if (! pool && chopTrack == 0)
        return jobs;

    for (int t = pool ? 0 : chopTrack - 1; t <= (pool ? 8 : chopTrack - 1); ++t)
    {
        // snapshotTrack may write to its index, so it gets a copy and the loop counter stays
        // untouched. A track without audio is skipped and its refusal dropped, so the other tracks
        // still yield jobs.
        int track = t;
        TrackSnapshot snapshot;
        juce::String ignored;
        if (! snapshotTrack (processor, engine, track, snapshot, ignored))
            continue;
        const int length = snapshot.forwardAudio.getNumSamples();
        const auto& settings = snapshot.settings;

        // The import's file name as the base; only the name part, so no folder reaches it.
        auto base = ExportNames::fileNamePartOf (juce::File (processor.getTrackLastImportPath (t)).getFileNameWithoutExtension());
        if (base.isEmpty())
            base = "Track " + juce::String (t + 1);

        ChopExport::ChopExportJob model;
        model.trackIndex = t;
        model.originalTempo = settings.originalTempo > 0.0f ? settings.originalTempo : 120.0f;
        model.rack = settings.rack;
        model.sampleRate = settings.sampleRate;
        // The chops are cut from the audio as it plays, which may be at the session's rate;
        // matching the original file writes them at the file's own rate.
        model.sourceRate = (int) std::lround (snapshot.importedRate);
        model.sourceBitDepth = snapshot.sourceBitDepth;

        if (pool)
        {
            const auto saved = processor.track (t).savedChops.liveValue();
            for (int i = 0; i < std::min<int> (saved.count, Model::SavedChops::maxChops); ++i)
            {
                const auto& chop = saved.chops[(size_t) i];
                auto job = model;
                job.startSample = percentToSampleIndex (chop.startPercent, length);
                job.endSample = percentToSampleIndex (chop.endPercent, length);
                // Percentages that land on the same sample, or in the wrong order, leave nothing
                // to render.
                if (job.endSample - job.startSample <= 0)
                    continue;
                // In playback mode 0 the chop's speed and volume offsets are ignored, while its
                // pitch and tempo offsets still apply.
                const bool offsets = chop.playbackMode != 0;
                const float speedOffset = offsets ? std::clamp (chop.speedSemitoneOffset, -24.0f, 24.0f) : 0.0f;
                const float pitchOffset = std::clamp (chop.pitchSemitoneOffset, -24.0f, 24.0f);
                const float tempoOffset = std::clamp (chop.bpmPlusMinusOffset, -120.0f, 120.0f);
                job.speedSemitones = std::clamp (settings.speedSemitones + speedOffset, -48.0f, 48.0f);
                // The limit of 48 semitones holds for speed and pitch together, as speed also
                // shifts the pitch. With speed 12, track pitch 40 and offset 5 the sum 57 is cut
                // to 48, and taking the speed off again leaves a pitch of 36.
                job.pitchSemitones = std::clamp (settings.pitchSemitones + job.speedSemitones + pitchOffset, -48.0f, 48.0f)
                                   - job.speedSemitones;
                job.tempoOffset = settings.tempoOffset + tempoOffset;
                job.reverse = chop.isReversed;
                job.held = chop.holdToSustain;
                job.envelope = ChopEnvelopeGroup::fromSavedChop (chop);
                job.fadeInSeconds = chop.chopFadeInSeconds;
                job.fadeOutSeconds = chop.chopFadeOutSeconds;
                job.tail = chop.useTailFx;
                job.volumeDb = offsets ? std::clamp (chop.volumeDbOffset, -24.0f, 12.0f) : 0.0f;
                // Mode 2 passes the chop's lanes along with the track's own settings as their
                // bases, without the chop's offsets. The fixed volume offset is reset to 0 because
                // volume now has a lane.
                if (chop.playbackMode == 2)
                {
                    job.automation.active = true;
                    job.automation.speed = chop.speedLane;
                    job.automation.pitch = chop.pitchLane;
                    job.automation.tempo = chop.tempoLane;
                    job.automation.volume = chop.volumeLane;
                    job.automation.speedBase = settings.speedSemitones;
                    job.automation.pitchBase = settings.pitchSemitones;
                    job.automation.tempoBase = settings.tempoOffset;
                    job.volumeDb = 0.0f;
                }
                // Read as UTF-8 up to the terminating zero, so the stored name must be terminated.
                const juce::String name (juce::CharPointer_UTF8 (chop.name.data()));
                job.name = base + " - Track " + juce::String (t + 1) + " " + ExportNames::fileNamePartOf (name);
                job.comment = jobComment (job.speedSemitones, job.pitchSemitones, job.tempoOffset);
                jobs.push_back (job);
            }
            continue;
        }

        const auto& trackState = processor.track (t);
        const auto positions = collectActiveChopPositions (trackState.chopPoints.liveValue(), trackState.savedChops.liveValue(),
                                                           processor.trackChopCount (t).load());
        // Sorted by position before the ranges are cut. The ranges are then numbered in the order
        // they come back, padded to two digits: "Chop 01", "Chop 02".
        auto sorted = positions;
        std::sort (sorted.begin(), sorted.end());
        const auto transform = resolvePlaybackTransform (settings.speedSemitones, settings.pitchSemitones,
                                                         settings.tempoOffset, model.originalTempo, 0.0f, 0.0f, 0.0f);
        int k = 0;
        for (const auto& range : chopRangesFromPercents (sorted, length))
        {
            auto job = model;
            job.startSample = range.start;
            job.endSample = range.end;
            job.speedSemitones = transform.speedSemitones;
            job.pitchSemitones = transform.pitchSemitones;
            job.tempoOffset = transform.tempoOffset;
            job.originalTempo = transform.originalTempo;
            job.name = base + " - Track " + juce::String (t + 1) + " Chop " + juce::String (++k).paddedLeft ('0', 2);
            job.comment = jobComment (job.speedSemitones, job.pitchSemitones, job.tempoOffset);
            jobs.push_back (job);
        }
    }
    return jobs;
}

// Takes a fresh snapshot of each track the jobs name and passes the request on. Job positions are
// sample indexes computed earlier from the track's length, so they fit only if the audio has not
// changed since the jobs were built.
bool ExportJobs::startChopExport (PluginProcessor& processor, RealtimeManager& engine,
                                  std::vector<ChopExport::ChopExportJob> jobs, const juce::String& formatKey,
                                  ChopExport::ChopExportMode mode, const juce::File& target, int sampleRate, int bitDepth,
                                  bool includeEffectTails, bool disableGainReduction, bool disableLimiter,
                                  juce::String& refusal)
{
    if (jobs.empty())
    {
        refusal = "Nothing to export: the selected source has no chops.";
        return false;
    }
    ChopExport::ChopExportRequest request;
    for (const auto& job : jobs)
    {
        int t = job.trackIndex;
        // Several jobs may cut from one track; the first makes the copy and the rest share it. An
        // index outside 0 to 8 has no slot.
        if (t < 0 || t > 8 || request.trackAudio[(size_t) t] != nullptr)
            continue;
        TrackSnapshot snapshot;
        juce::String ignored;
        if (snapshotTrack (processor, engine, t, snapshot, ignored))
        {
            // The chops' positions were taken on the audio as it plays.
            if (snapshot.reversed)
                snapshot.forwardAudio.reverse (0, snapshot.forwardAudio.getNumSamples());
            request.trackAudio[(size_t) t] = std::make_shared<juce::AudioBuffer<float>> (std::move (snapshot.forwardAudio));
        }
    }
    request.jobs = std::move (jobs);
    request.formatKey = formatKey;
    request.mode = mode;
    request.target = target;
    // Passed on even when 0, unlike in the other handlers: jobs can come from tracks with
    // different rates, and each carries its own sourceRate and sourceBitDepth.
    request.exportSampleRate = sampleRate;
    request.requestedBitDepth = bitDepth;
    request.includeEffectTails = includeEffectTails;
    request.disableGainReduction = disableGainReduction;
    request.disableLimiter = disableLimiter;
    request.defaultFadeInSeconds = processor.samplerEngineConfig.chopFadeInSeconds.load();
    request.defaultFadeOutSeconds = processor.samplerEngineConfig.chopFadeOutSeconds.load();
    request.declickSeconds = processor.samplerEngineConfig.declickFadeSeconds.load();
    request.revealWhenDone = true;
    return startChopExport (std::move (request), refusal);
}

bool ExportJobs::startStudioExport (StudioExportingThread::Inputs inputs, juce::String& refusal)
{
    // Copied beforehand because the order in which arguments are evaluated is not fixed, and
    // inputs may already be moved from.
    const auto target = inputs.target;
    return launch<StudioExportingThread> (std::move (inputs), target, refusal);
}

bool ExportJobs::startFullExport (FullExportZipThread::Inputs inputs, juce::String& refusal)
{
    // This is the location lastTarget() reports after the export. Separate files have no common
    // target, so the first path that is not empty stands in; a target already given is kept.
    auto target = inputs.target;
    if (inputs.mode == FullExportMode::files)
        for (const auto& path : inputs.paths)
            if (path.isNotEmpty() && target == juce::File())
                target = juce::File (path);
    return launch<FullExportZipThread> (std::move (inputs), target, refusal);
}

bool ExportJobs::startChopExport (ChopExport::ChopExportRequest request, juce::String& refusal)
{
    // As in startFullExport, but only absolute job paths count; if there are none, the reported
    // target stays empty.
    auto target = request.target;
    if (request.mode == ChopExport::ChopExportMode::files)
        for (const auto& job : request.jobs)
            if (juce::File::isAbsolutePath (job.filePath) && target == juce::File())
                target = juce::File (job.filePath);
    return launch<ChopExportThread> (std::move (request), target, refusal);
}
