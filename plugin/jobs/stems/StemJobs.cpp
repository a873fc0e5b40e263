/*
 * Separates tracks into stems, keeps them beside the playing audio and switches each track to the
 * mode it asks for. Audio-thread code decides and swaps buffers; message-thread code copies audio,
 * starts workers and sums combinations; posted tasks carry requests and results between them. One
 * separation or cache load runs at a time: currentTrack marks it from request to install, while
 * others wait in pending. stemGeneration tells whether a result still belongs to the track,
 * stemRevision whether its stored stems moved. pollStemModes must be called again and again,
 * because a step that finds a job busy is left for a later call.
 */
#include "plugin/jobs/stems/StemJobs.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WorkerBoundary.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/stems/StemCacheFolders.h"
#include "plugin/jobs/stems/StemJobState.h"
#include "plugin/jobs/stems/StemMonoMix.h"
#include "plugin/state/StemMode.h"

#include <algorithm>
#include <limits>

namespace
{
int clampTrackIndex (int track) noexcept
{
    return TrackState::clampTrackIndex (track);
}

bool hasSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    return buffer.getNumSamples() > 0 && buffer.getNumChannels() > 0;
}

bool sameGeometry (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) noexcept
{
    return a.getNumSamples() == b.getNumSamples() && a.getNumChannels() == b.getNumChannels();
}

juce::String trackName (int track)
{
    // Track 0 is named Audio Track A and track 2 Audio Track C; the index is clamped first, so the
    // letter stays within the tracks.
    return juce::String ("Audio Track ") + juce::String::charToString ((juce::juce_wchar) ('A' + clampTrackIndex (track)));
}

// The stems of a combination in summing order, with their mask bits and source slots.
struct ComboStem
{
    int bit;
    int slot;
};
// buildStemCombinationFromResult lists its sources in this same order and pairs them by index, so
// a change of order here has to be made there too.
constexpr std::array<ComboStem, 4> comboStems { { { StemModes::vocalsBit, StemModes::vocals },
                                                  { StemModes::drumsBit, StemModes::drums },
                                                  { StemModes::otherBit, StemModes::other },
                                                  { StemModes::bassBit, StemModes::bass } } };

// destination[i] += source[i], or source read backwards.
void accumulateSamples (float* destination, const float* source, int count, bool reversed) noexcept
{
    // Read backwards, a source of 1, 2, 3 adds 3, 2, 1. Source and destination must not be the
    // same buffer, as samples would then be read after they were changed.
    if (reversed)
        for (int i = 0; i < count; ++i)
            destination[i] += source[count - 1 - i];
    else
        for (int i = 0; i < count; ++i)
            destination[i] += source[i];
}
} // namespace

StemJobs::StemJobs (RealtimeManager& owner)
    : engine (owner), sourceSlots (owner), cacheWriteQueue (owner), chopAnalysisQueue (owner)
{
    // The largest value stands for no cached stems. Zero would not do, since it could equal the
    // stemGeneration of a track that has never been cached.
    for (auto& generation : cachedGeneration)
        generation.store (std::numeric_limits<std::uint64_t>::max());
}

StemJobs::~StemJobs()
{
    shutdown();
}

void StemJobs::setWorkerFactory (std::shared_ptr<StemWorkerFactory> factory)
{
    workers = factory;
    cacheWriteQueue.setWorkerFactory (std::move (factory));
}

void StemJobs::shutdown()
{
    // All the workers are told to stop before the first is waited for, so they wind down side by
    // side and their waits do not simply add up.
    for (auto* thread : { separationThread.get(), cacheLoadThread.get(), reorientThread.get() })
        if (thread != nullptr)
            thread->signalThreadShouldExit();
    for (auto* thread : { separationThread.get(), cacheLoadThread.get(), reorientThread.get() })
        if (thread != nullptr)
            thread->stopThread (stopLimitMs);
    separationThread.reset();
    cacheLoadThread.reset();
    reorientThread.reset();
    cacheWriteQueue.shutdown();
    chopAnalysisQueue.shutdown();
}

bool StemJobs::isCachedOnDisk (int track) const noexcept
{
    const auto t = clampTrackIndex (track);
    // Raising stemGeneration is enough to make a track count as not cached: a write recorded for
    // generation 5 no longer matches once the track is at 6.
    return cachedGeneration[(size_t) t].load() == engine.getTrackEngineState (t).stemGeneration.load();
}

void StemJobs::stemsCached (int track, std::uint64_t generation)
{
    const auto t = clampTrackIndex (track);
    cachedGeneration[(size_t) t].store (generation);
    notCached[(size_t) t].clear();
    // The buffers are the audio thread's, so it does the releasing. It checks state, active track
    // and generation again because the track may have changed before the task runs, and it makes
    // room for every source first since all of them may have to go.
    engine.jobs().handToAudioThread ([t] (RealtimeManager& e) {
        if (! e.makeFreeBinRoom (TrackEngineState::numStemSources))
            return;
        auto& status = e.getProcessor().runtimeStatus;
        if (t != e.getActiveTrack() && status.stemJobState[(size_t) t].load() == StemJobState::complete
            && e.stems().isCachedOnDisk (t))
            e.stems().slots().releaseInactiveStemSources (t);
    });
}

void StemJobs::stemsNotCached (int track, const juce::String& reason)
{
    const auto t = clampTrackIndex (track);
    notCached[(size_t) t] = "The stems of " + trackName (t) + " play but are not kept, so a reopened session separates the track again. "
                          + reason;
    engine.jobs().reportFailure (notCached[(size_t) t]);
    // The count rises after the text is stored, so a message-thread reader that sees it change
    // finds the new reason. A second failure on the same track shows as well.
    engine.getProcessor().runtimeStatus.stemCacheNotKept[(size_t) t].fetch_add (1);
}

const juce::String& StemJobs::getStemsNotCached (int track) const
{
    return notCached[(size_t) clampTrackIndex (track)];
}

bool StemJobs::isTrackCancelled (int track) const noexcept
{
    return cancelled[(size_t) clampTrackIndex (track)].load();
}

bool StemJobs::isIdle() const noexcept
{
    // The value -1 means that no track has the job. Work still in the write or chop queue counts
    // as busy too, so idle means that nothing started here is waiting in them.
    return currentTrack.load() == -1 && numPending.load() == 0 && comboBuildTrack.load() == -1 && reorientTrack.load() == -1
        && cacheWriteQueue.isIdle()
        && chopAnalysisQueue.isIdle();
}

void StemJobs::setState (int track, std::int32_t state, int progress) noexcept
{
    auto& status = engine.getProcessor().runtimeStatus;
    status.stemJobState[(size_t) track].store (state);
    // A negative progress leaves the stored one as it is. The track is used as an index unclamped,
    // so callers clamp it first.
    if (progress >= 0)
        status.stemProgress[(size_t) track].store (progress);
}

// Requests -----------------------------------------------------------------------------------------

bool StemJobs::requestStemSeparationFromUi (int track)
{
    const auto t = clampTrackIndex (track);
    return engine.queueTask ([t] (RealtimeManager& e) {
        auto& stems = e.stems();
        // A request by the user lifts an earlier cancel, which would otherwise keep
        // maybeRequestStemSeparation from asking for this track.
        stems.cancelled[(size_t) t].store (false);
        stems.queueStartStemSeparation (t);
    });
}

bool StemJobs::requestStemSeparationCancelFromUi (int track)
{
    const auto t = clampTrackIndex (track);
    return engine.queueTask ([t] (RealtimeManager& e) { e.stems().cancelStemSeparation (t); });
}

void StemJobs::removePending (int track, bool onlyCurrentGeneration) noexcept
{
    // Closes the gaps in place and keeps the order: A, B, A without A becomes B with a count of 1.
    // The write position never passes the read position, so no entry is overwritten before it has
    // been read. With onlyCurrentGeneration set, entries of the track from another generation
    // stay.
    const auto generation = engine.getTrackEngineState (track).stemGeneration.load();
    auto kept = 0;
    const auto count = numPending.load();
    for (int i = 0; i < count; ++i)
    {
        const auto entry = pending[(size_t) i];
        const auto drop = entry.track == track && (! onlyCurrentGeneration || entry.stemGeneration == generation);
        if (! drop)
            pending[(size_t) kept++] = entry;
    }
    numPending.store (kept);
}

void StemJobs::queueStartStemSeparation (int track) noexcept
{
    const auto t = clampTrackIndex (track);
    auto& status = engine.getProcessor().runtimeStatus;
    if (! status.stemSeparationAvailable.load())
        return;
    auto& state = engine.getTrackEngineState (t);
    // A track without imported audio or with an unusable rate is passed over before any state
    // changes; the negated test catches a NaN rate too.
    if (state.originalBuffer.getNumSamples() < 1 || ! (state.sourceSampleRate > 0.0f))
        return;

    const auto generation = state.stemGeneration.load();
    // While a job holds currentTrack the request waits, even if it is for that same track.
    if (currentTrack.load() != -1)
    {
        const auto count = numPending.load();
        auto found = false;
        // A track has at most one entry: a repeated request only brings the generation up to date.
        // Without that, launchNextPendingStemSeparation would throw the entry away as stale.
        for (int i = 0; i < count; ++i)
            if (pending[(size_t) i].track == t)
            {
                pending[(size_t) i].stemGeneration = generation;
                found = true;
            }
        if (! found && count < numTracks)
        {
            pending[(size_t) count] = { t, generation };
            numPending.store (count + 1);
        }
        setState (t, StemJobState::processing, 0);
        return;
    }

    // Claimed before the post, so another request made before the message thread gets there joins
    // the waiting list instead of launching a second job.
    currentTrack.store (t);
    setState (t, StemJobState::processing, 0);

    Launch launch;
    launch.track = t;
    launch.stemGeneration = generation;
    launch.sourceSampleRate = state.sourceSampleRate;
    // The launch carries plain values read here, so the job aims at the length, channels, rate and
    // direction that the track had when it was requested.
    launch.target.sampleRate = (double) engine.sampleRate.load();
    launch.target.numSamples = state.recordedBuffer.getNumSamples();
    launch.target.numChannels = std::max (1, state.recordedBuffer.getNumChannels());
    launch.target.reversed = state.isReversed.load();

    const auto posted = engine.getMessageThreadCallbacks().post ([weak = engine.weakSelf(), launch] {
        if (const auto e = weak.lock())
            e->stems().launchStemSeparationJob (launch);
    });
    if (! posted)
    {
        // The launch must not be lost: the track waits and a later block starts it again.
        currentTrack.store (-1);
        // The entry goes to the end of the list, and pollStemModes tries it again because
        // currentTrack is free.
        const auto count = numPending.load();
        if (count < numTracks)
        {
            pending[(size_t) count] = { t, generation };
            numPending.store (count + 1);
        }
    }
}

void StemJobs::cancelStemSeparation (int track) noexcept
{
    const auto t = clampTrackIndex (track);
    if (engine.getProcessor().runtimeStatus.stemJobState[(size_t) t].load() != StemJobState::processing)
        return;
    // The worker's result is made stale rather than waited for: installStemSeparationResult finds
    // another generation and drops it. Until then currentTrack stays taken, so no other separation
    // starts.
    engine.getTrackEngineState (t).stemGeneration.fetch_add (1);
    // The waiting entry still carries the generation from before the increment, so the removal
    // must not ask for the current one.
    removePending (t, false);
    // The user's cancel holds: a request deferred behind a busy job does not come back.
    retryPending[(size_t) t] = false;
    cancelled[(size_t) t].store (true);
    setState (t, StemJobState::idle, 0);
}

void StemJobs::maybeRequestStemSeparation (int track) noexcept
{
    const auto t = clampTrackIndex (track);
    // This is the automatic way in, so a cancel by the user holds here until
    // requestStemSeparationFromUi lifts it.
    if (cancelled[(size_t) t].load())
        return;
    if (engine.getProcessor().runtimeStatus.stemSeparationAvailable.load()
        && sanitiseStemMode (engine.getProcessor().trackStemMode (t).load()) != StemModes::fullMix)
        queueStartStemSeparation (t);
}

void StemJobs::startDeferredStemSeparations() noexcept
{
    const auto& status = engine.getProcessor().runtimeStatus;
    if (status.importActive.load() || status.resampleActive.load() || status.trackDuplicateActive.load()
        || status.trackClearActive.load() || engine.jobs().isExclusiveJobBusy())
        return;
    // The marks are taken and cleared together, so one for a cancelled track is dropped for good.
    // A job that meets a busy moment again gets a new mark when its deferred result is installed.
    auto flags = retryPending;
    retryPending = {};
    for (int t = 0; t < numTracks; ++t)
        if (flags[(size_t) t] && ! cancelled[(size_t) t].load())
            queueStartStemSeparation (t);
}

void StemJobs::launchNextPendingStemSeparation() noexcept
{
    if (currentTrack.load() != -1)
        return;
    // Stale entries are thrown away until one matches its track's generation. With entries for
    // generations 3 and 8 and both tracks at 8, the first is dropped and the second started.
    while (numPending.load() > 0)
    {
        const auto entry = pending[0];
        const auto count = numPending.load();
        for (int i = 1; i < count; ++i)
            pending[(size_t) i - 1] = pending[(size_t) i];
        // The entry leaves the list before the start, because a start whose post fails appends it
        // again. Returning after that one attempt keeps a full message queue from turning this
        // into an endless loop.
        numPending.store (count - 1);
        if (entry.stemGeneration == engine.getTrackEngineState (entry.track).stemGeneration.load())
        {
            queueStartStemSeparation (entry.track);
            return;
        }
    }
}

// Launch and completion (message thread) ---------------------------------------------------------------

bool StemJobs::isTrackBusy (int) const noexcept
{
    // The flags are not kept per track, so an import or reverse anywhere holds back the launch for
    // any track.
    const auto& status = engine.getProcessor().runtimeStatus;
    return status.importActive.load() || status.resampleActive.load() || status.reverseActive.load()
        || status.trackDuplicateActive.load() || status.trackClearActive.load();
}

StemTrackCompletion StemJobs::makeCompletion()
{
    // The callback holds the engine weakly, so a worker that finishes after the engine has gone
    // delivers its result to nobody.
    return [weak = engine.weakSelf()] (std::shared_ptr<StemTrackResult> result) {
        if (const auto e = weak.lock())
            e->stems().handleStemSeparationComplete (std::move (result));
    };
}

void StemJobs::postProgress (int track, int percent)
{
    const auto posted = engine.queueTask ([track, percent] (RealtimeManager& e) {
        e.getProcessor().runtimeStatus.stemProgress[(size_t) track].store (juce::jlimit (0, 100, percent));
    });
    juce::ignoreUnused (posted);
}

void StemJobs::launchStemSeparationJob (const Launch& launch)
{
    const auto t = clampTrackIndex (launch.track);
    // Each early way out still sends a result through the normal completion. Only the install step
    // clears currentTrack, so a bare return here would leave every later separation waiting. The
    // launch is captured by reference, which holds because the answer is given within this call.
    auto answer = [this, t, &launch] (auto fill) {
        auto result = std::make_shared<StemTrackResult>();
        result->trackIndex = t;
        result->generation = launch.stemGeneration;
        fill (*result);
        handleStemSeparationComplete (std::move (result));
    };

    // Being busy is not a failure: the deferred mark makes the install step keep the track as
    // processing and set its retry flag.
    if (isTrackBusy (t))
        return answer ([] (StemTrackResult& r) { r.deferred = true; });
    if (workers == nullptr)
        return answer ([] (StemTrackResult& r) { r.error = "the stem separation is not set up in this instance"; });

    auto& processor = engine.getProcessor();
    const auto entry = processor.copyStemCacheTable().tracks[(size_t) t];
    const auto stemsFolder = processor.getSessionChild ("Stems");
    // The ticket pairs the requested generation with a pointer to the live one, which gives a
    // worker the means to notice that its job has become stale.
    const StemJobTicket ticket { t, launch.stemGeneration, &engine.getTrackEngineState (t).stemGeneration };
    auto progress = [weak = engine.weakSelf(), t] (int percent) {
        if (const auto e = weak.lock())
            e->stems().postProgress (t, percent);
    };

    // Saved stems are loaded instead of separated again. If the loader finds them invalid,
    // handleStemSeparationComplete resets the entry before the install step asks for a separation,
    // so the second launch finds an empty entry and goes on below.
    if (entry.stemsSaved)
    {
        const auto folder = entry.trustedFolder (stemsFolder, t);
        // A copy of the original audio is removed under either of its two names, so a folder named
        // X loses X - Original.wav and Original.wav. This happens only when the entry has an md5
        // for the original and the folder passes as a track folder of this session's Stems folder.
        if (entry.files[StemCacheTrack::originalFile].md5.isNotEmpty() && StemCacheFolders::isTrackFolderOf (folder, stemsFolder))
            for (const auto& name : { folder.getFileName() + " - Original.wav", juce::String ("Original.wav") })
                if (folder.getChildFile (name).existsAsFile())
                    folder.getChildFile (name).deleteFile();
        if (cacheLoadThread != nullptr)
            cacheLoadThread->stopThread (stopLimitMs);
        cacheLoadThread = workers->makeCacheLoadThread (entry, stemsFolder, launch.target, ticket, makeCompletion(), progress);
        cacheLoadThread->startThread();
        return;
    }

    // The imported audio is replaced only between blocks by a job that the busy test above rules
    // out; its generation tells whether it changed while it was copied.
    auto& state = engine.getTrackEngineState (t);
    const auto audioBefore = state.audioGeneration.load();
    juce::AudioBuffer<float> source;
    juce::String failure;
    if (! WorkerBoundary::run ("the audio", failure, [&] {
            source.makeCopyOf (state.originalBuffer);
            return true;
        }))
        return answer ([&failure] (StemTrackResult& r) { r.error = failure; });
    // The copy may mix old and new audio if the generation moved meanwhile, so it is given up and
    // the job tried again later.
    if (state.audioGeneration.load() != audioBefore)
        return answer ([] (StemTrackResult& r) { r.deferred = true; });
    // Without an error text the track ends as failed, but no failure is reported.
    if (source.getNumSamples() <= 0)
        return answer ([] (StemTrackResult&) {});

    // The length is taken before the source is moved into the worker. The completion adds length
    // and rate to the result because queueStemCacheWrite drops any result that lacks them.
    const auto sourceSamples = (std::int64_t) source.getNumSamples();
    const auto sourceRate = (double) launch.sourceSampleRate;
    auto completion = [inner = makeCompletion(), sourceSamples, sourceRate] (std::shared_ptr<StemTrackResult> result) {
        result->sourceNumSamples = sourceSamples;
        result->sourceSampleRate = sourceRate;
        inner (std::move (result));
    };
    // The earlier worker is stopped before its object is replaced; this blocks the message thread
    // for as long as the worker takes to end, up to the limit.
    if (separationThread != nullptr)
        separationThread->stopThread (stopLimitMs);
    separationThread = workers->makeSeparationThread (std::move (source), sourceRate, launch.target, ticket,
                                                      std::move (completion), progress);
    separationThread->startThread();
}

void StemJobs::handleStemSeparationComplete (std::shared_ptr<StemTrackResult> result)
{
    if (result == nullptr)
        return;
    const auto t = clampTrackIndex (result->trackIndex);
    if (result->ok)
        notCached[(size_t) t].clear();
    // An invalid entry and its folder go before a new write can be queued, so the clearing cannot
    // hit files of that write.
    if (result->cacheInvalid)
        clearTrackStemCache (t);
    // Stems that came from the cache need no writing back. A failed result may be passed on as
    // well, since the queue turns it away itself.
    if (! result->fromCache)
        cacheWriteQueue.queueStemCacheWrite (*result);
    // This must come before the chop requests and the install, because it fills the comboMode,
    // comboMono and comboAudio that they read.
    if (result->ok)
        buildStemCombinationFromResult (*result);
    if (result->ok && result->sampleRate > 0.0)
    {
        const std::array<std::pair<int, std::vector<float>*>, 4> mixes { { { StemModes::vocals, &result->vocalsMono },
                                                                           { StemModes::drums, &result->drumsMono },
                                                                           { StemModes::other, &result->otherMono },
                                                                           { StemModes::bass, &result->bassMono } } };
        // The mono mixes can be moved out because the install step works on the stem buffers
        // alone. The queue drops empty mixes and modes that already have a ranking.
        for (const auto& [mode, mix] : mixes)
            chopAnalysisQueue.queueStemChopAnalysis (t, mode, result->generation, std::move (*mix), result->sampleRate);
        if (isStemComboMode (result->comboMode))
            chopAnalysisQueue.queueStemChopAnalysis (t, result->comboMode, result->generation, std::move (result->comboMono),
                                                     result->sampleRate);
        chopAnalysisQueue.launchNextStemChopAnalysisIfIdle();
    }
    // Only a job that was not made stale has a reason; a stale one ended on purpose.
    if (! result->ok && result->error.isNotEmpty())
        engine.jobs().reportFailure ("The stems of " + trackName (t) + " could not be made: " + result->error);

    // The handover comes last: from here on the audio thread may swap the result's buffers away,
    // so nothing on this thread may use them afterwards. Failed results go too, as they free
    // currentTrack.
    engine.jobs().handToAudioThread ([result] (RealtimeManager& e) { e.stems().installStemSeparationResult (*result); });
}

void StemJobs::clearTrackStemCache (int track)
{
    const auto t = clampTrackIndex (track);
    auto& processor = engine.getProcessor();
    auto table = processor.copyStemCacheTable();
    // The path is read before the entry is reset, and the reset table is stored before the files
    // are deleted, so the table does not point at a folder that is already being emptied.
    const auto folder = table.tracks[(size_t) t].folderPath;
    table.tracks[(size_t) t] = StemCacheTrack();
    processor.setStemCacheTable (table);
    processor.refreshSerializedInternalState();
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    if (folder.isNotEmpty())
        StemCacheFolders::clearTrackFolder (juce::File (folder), processor.getSessionChild ("Stems"));
}

void StemJobs::buildStemCombinationFromResult (StemTrackResult& result)
{
    if (! result.ok)
        return;
    const auto raw = engine.getProcessor().trackStemMode (clampTrackIndex (result.trackIndex)).load();
    if (raw < StemModes::comboBase || raw > StemModes::comboBase + 15)
        return;
    // The mask is the distance from comboBase, 0 to 15: comboBase + 5 gives mask 5. A mask that
    // does not yield a combination mode needs no sum and ends here.
    const auto mode = stemModeForMask (raw - StemModes::comboBase);
    if (! isStemComboMode (mode) || ! hasSamples (result.vocals))
        return;

    const auto mask = stemComboMask (mode);
    const std::array<const juce::AudioBuffer<float>*, 4> sources { &result.vocals, &result.drums, &result.other, &result.bass };
    result.comboAudio.setSize (result.vocals.getNumChannels(), result.vocals.getNumSamples());
    result.comboAudio.clear();
    for (size_t s = 0; s < comboStems.size(); ++s)
    {
        if ((mask & comboStems[s].bit) == 0)
            continue;
        // One stem of another shape voids the whole sum. The buffer is emptied and comboMode left
        // unset, so a partial mix is neither installed nor analysed.
        if (! sameGeometry (*sources[s], result.comboAudio))
        {
            result.comboAudio.setSize (0, 0);
            return;
        }
        // The stems of one result all run the same way, so they are added as they lie and the sum
        // takes the direction of the result.
        for (int c = 0; c < result.comboAudio.getNumChannels(); ++c)
            accumulateSamples (result.comboAudio.getWritePointer (c), sources[s]->getReadPointer (c),
                               result.comboAudio.getNumSamples(), false);
    }
    result.comboMono = makeMonoMix (result.comboAudio);
    result.comboMode = mode;
}

// Install (audio thread) -------------------------------------------------------------------------------

void StemJobs::installStemSeparationResult (StemTrackResult& result) noexcept
{
    // The result's buffers, and the parked stems of a track that is not sounding.
    if (! engine.makeFreeBinRoom (StemSourceSlots::stemResultRetires + TrackEngineState::numStemSources))
        return;
    const auto t = clampTrackIndex (result.trackIndex);
    // The job is over whatever its outcome. This has to come before the branches, since a restart
    // or the next waiting track could not launch while currentTrack is set.
    currentTrack.store (-1);
    auto& state = engine.getTrackEngineState (t);

    auto finishInstall = [this] { launchNextPendingStemSeparation(); };

    // The audio changed or the user cancelled while the job ran. The job state is left as that
    // event set it, and only the buffers are given up and the next track started.
    if (result.generation != state.stemGeneration.load())
    {
        sourceSlots.retireStemResultBuffers (result);
        return finishInstall();
    }
    if (! result.ok)
    {
        sourceSlots.retireStemResultBuffers (result);
        // The cache could not supply the stems, so the same track starts again at once. Returning
        // without finishInstall is right here because the new request has already claimed
        // currentTrack or joined the waiting list.
        if (result.needsSeparation)
        {
            setState (t, StemJobState::processing, 0);
            queueStartStemSeparation (t);
            return;
        }
        if (result.deferred)
        {
            // The track still shows as processing while it waits; pollStemModes sees the mark and
            // starts it again once the other jobs are done.
            retryPending[(size_t) t] = true;
            setState (t, StemJobState::processing, 0);
        }
        else
        {
            setState (t, StemJobState::failed, 0);
        }
        return finishInstall();
    }
    // The stems must match the playing audio in samples and channels, or a switch between them
    // would read out of step or past the end. The progress of -1 keeps the last percentage.
    if (! sameGeometry (result.vocals, state.recordedBuffer))
    {
        sourceSlots.retireStemResultBuffers (result);
        setState (t, StemJobState::failed, -1);
        return finishInstall();
    }

    const std::array<std::pair<int, juce::AudioBuffer<float>*>, 4> stems { { { StemModes::vocals, &result.vocals },
                                                                             { StemModes::drums, &result.drums },
                                                                             { StemModes::other, &result.other },
                                                                             { StemModes::bass, &result.bass } } };
    for (const auto& [slot, buffer] : stems)
    {
        // The stem that is playing has its audio in recordedBuffer, so its slot is left alone.
        if (slot == state.playingStemMode)
            continue;
        // Swapping neither allocates nor copies samples. The old stems land in the result and are
        // given up with it further down.
        std::swap (*buffer, state.stemSources[(size_t) slot]);
        state.stemSourceReversed[(size_t) slot] = result.reversed;
    }
    // A combination is taken over only if it is not the one playing, fits the playing audio and
    // finds its slot empty; otherwise its buffer is retired with the rest of the result.
    if (isStemComboMode (result.comboMode) && result.comboMode != state.playingStemMode
        && sameGeometry (result.comboAudio, state.recordedBuffer)
        && state.stemSources[(size_t) StemSlot::combination].getNumSamples() == 0)
    {
        std::swap (result.comboAudio, state.stemSources[(size_t) StemSlot::combination]);
        // Despite its name this field holds the whole mode number, not the bare bits;
        // pollStemModes compares it directly with modes.
        state.comboMask = result.comboMode;
        state.stemSourceReversed[(size_t) StemSlot::combination] = result.reversed;
    }
    // Tells a combination build or a re-orientation already under way that the sources it read
    // have been replaced.
    state.stemRevision.fetch_add (1);
    sourceSlots.retireStemResultBuffers (result);
    setState (t, StemJobState::complete, 100);

    // A request for the same track and generation that joined the list during the job is answered
    // by these stems, so running it would only repeat the work.
    removePending (t, true);
    if (t != engine.getActiveTrack())
    {
        // A track in the background switches here rather than at the next poll, so the wanted stem
        // is already playing when the inactive ones are released below. The stem must be present
        // in full length and run the same way as the track.
        const auto mode = sanitiseStemMode (engine.getProcessor().trackStemMode (t).load());
        const auto slot = StemSourceSlots::stemSourceSlotForMode (state, mode);
        if (mode != state.playingStemMode && slot >= 0
            && state.stemSources[(size_t) slot].getNumSamples() == state.recordedBuffer.getNumSamples()
            && state.stemSourceReversed[(size_t) slot] == state.isReversed.load())
            sourceSlots.switchStemSource (t, mode);
        // Stems only leave memory once the cache holds them; fresh ones wait for their write.
        if (result.fromCache)
            cachedGeneration[(size_t) t].store (result.generation);
        if (isCachedOnDisk (t))
            sourceSlots.releaseInactiveStemSources (t);
    }
    finishInstall();
}

// Stem modes (audio thread) ----------------------------------------------------------------------------

void StemJobs::followActiveTrackSwitch() noexcept
{
    const auto active = engine.getActiveTrack();
    if (active == lastActiveTrack)
        return;
    const auto previous = lastActiveTrack;
    lastActiveTrack = active;
    // The first call only notes the active track, since there is no earlier one whose stems could
    // be released.
    if (previous < 0)
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    // Without room in the free bin the stems stay in memory a while longer.
    if (status.stemJobState[(size_t) previous].load() == StemJobState::complete && isCachedOnDisk (previous)
        && engine.makeFreeBinRoom (TrackEngineState::numStemSources))
        sourceSlots.releaseInactiveStemSources (previous);

    const auto& state = engine.getTrackEngineState (active);
    // The stems of this track were released to the cache. They are fetched again only if the
    // wanted mode is not already playing, and not after a cancel.
    if (status.stemJobState[(size_t) active].load() == StemJobState::completeOnDisk && ! cancelled[(size_t) active].load()
        && sanitiseStemMode (engine.getProcessor().trackStemMode (active).load()) != state.playingStemMode)
        queueStartStemSeparation (active);
}

void StemJobs::followNewTrackAudio() noexcept
{
    auto& status = engine.getProcessor().runtimeStatus;
    const auto freshImports = status.newAudioImportCompletions.load();
    // One counter serves all tracks, so a rise counts as a fresh import for each track whose audio
    // generation is also found changed in this call.
    const auto fresh = freshImports != seenFreshImports;
    seenFreshImports = freshImports;
    for (int t = 0; t < numTracks; ++t)
    {
        auto& state = engine.getTrackEngineState (t);
        const auto generation = state.audioGeneration.load();
        if (generation == seenAudioGeneration[(size_t) t])
            continue;
        // The generation is noted before the empty test, so a cleared track is looked at once and
        // not at every call.
        seenAudioGeneration[(size_t) t] = generation;
        if (state.recordedLength.load() <= 0)
            continue;
        const auto numSamples = (std::int64_t) state.originalBuffer.getNumSamples();
        const auto rate = (double) state.sourceSampleRate;
        const auto posted = engine.getMessageThreadCallbacks().post ([weak = engine.weakSelf(), t, numSamples, rate, fresh] {
            if (const auto e = weak.lock())
                e->stems().checkCacheAgainstAudio (t, numSamples, rate, fresh);
        });
        juce::ignoreUnused (posted);
        // New audio left the track without stems; a reverse keeps them and re-orients instead.
        if (status.stemJobState[(size_t) t].load() == StemJobState::idle)
            maybeRequestStemSeparation (t);
    }
}

void StemJobs::checkCacheAgainstAudio (int track, std::int64_t numSamples, double sampleRate, bool freshImport)
{
    const auto entry = engine.getProcessor().copyStemCacheTable().tracks[(size_t) clampTrackIndex (track)];
    if (entry.isEmpty())
        return;
    const auto& original = entry.files[StemCacheTrack::originalFile];
    // A fresh import clears the entry even if its length and rate happen to match. Otherwise both
    // must equal the cached original: a reversed track of 441000 samples at 44100 still matches
    // and keeps its cache, while one cut to 400000 loses it.
    if (freshImport || original.numSamples != numSamples || original.sampleRate != sampleRate)
        clearTrackStemCache (track);
}

void StemJobs::pollStemModes() noexcept
{
    // Track switches and new audio are handled first, so the starts and switches below work with
    // the present state.
    followActiveTrackSwitch();
    followNewTrackAudio();
    if (std::any_of (retryPending.begin(), retryPending.end(), [] (bool b) { return b; }))
        startDeferredStemSeparations();
    if (currentTrack.load() == -1 && numPending.load() > 0)
        launchNextPendingStemSeparation();

    const auto& status = engine.getProcessor().runtimeStatus;
    const auto busy = status.importActive.load() || status.resampleActive.load() || status.reverseActive.load()
                   || status.trackDuplicateActive.load() || status.trackClearActive.load() || engine.jobs().isExclusiveJobBusy();

    for (int t = 0; t < numTracks; ++t)
    {
        auto& state = engine.getTrackEngineState (t);
        const auto mode = sanitiseStemMode (engine.getProcessor().trackStemMode (t).load());
        // The request is noted even while a job is busy; only the switch itself has to wait.
        state.requestedStemMode = mode;

        // Releasing or switching may retire the combination; without room it waits for a block
        // after the bin has been emptied.
        auto& combo = state.stemSources[(size_t) StemSlot::combination];
        if (state.comboMask >= 0 && combo.getNumSamples() > 0 && state.comboMask != mode && state.comboMask != state.playingStemMode
            && ! sourceSlots.isFadingFrom (t, combo) && engine.makeFreeBinRoom (1))
            sourceSlots.releaseStemSource (state, StemSlot::combination);

        if (mode == state.playingStemMode || busy || comboBuildTrack.load() == t)
            continue;

        const auto slot = StemSourceSlots::stemSourceSlotForMode (state, mode);
        // No slot holds this mode yet, which happens for a combination that has not been summed.
        // The build is asked for, and a later call finds the finished slot.
        if (slot < 0)
        {
            maybeStartStemComboBuild (t, mode);
            continue;
        }
        const auto& source = state.stemSources[(size_t) slot];
        if (source.getNumSamples() == 0 || source.getNumSamples() != state.recordedBuffer.getNumSamples())
            continue;
        // The slot is being turned round, so it is neither switched to nor sent off a second time.
        if (reorientTrack.load() == t && reorientSlot == slot)
            continue;
        // A stem running against the track would play backwards. It is turned round on a worker
        // first, and the switch follows once the directions agree.
        if (state.stemSourceReversed[(size_t) slot] != state.isReversed.load())
        {
            maybeStartStemReorient (t, slot);
            continue;
        }
        // On the sounding track one source change must finish before the next begins: with 100 of
        // 256 steps done the switch waits for a later call.
        if (t == engine.getActiveTrack() && engine.mainPlayback.running.load())
        {
            const auto& slice = state.slice;
            if (slice.sourceSwitchPending || (slice.previousSource != nullptr && slice.sourceSwitchDone < slice.sourceSwitchLength))
                continue;
        }
        if (! engine.makeFreeBinRoom (1))
            continue;
        sourceSlots.switchStemSource (t, mode);
        // Set after the switch so that it reflects the mode now playing; going back to the full
        // mix clears it.
        engine.getProcessor().runtimeStatus.stemUsed[(size_t) t].store (state.playingStemMode != StemModes::fullMix);
    }
}

void StemJobs::maybeStartStemComboBuild (int track, int mode) noexcept
{
    // One combination is built at a time across all tracks; a track turned away here asks again at
    // the next poll.
    if (comboBuildTrack.load() != -1 || ! isStemComboMode (mode))
        return;
    const auto t = clampTrackIndex (track);
    auto& state = engine.getTrackEngineState (t);
    // The slot must be empty first. An outdated combination is released by pollStemModes, and
    // until that has happened there is nothing to build into.
    if (state.stemSources[(size_t) StemSlot::combination].getNumSamples() > 0 || ! hasSamples (state.recordedBuffer))
        return;

    ComboBuildRequest request;
    request.track = t;
    request.mode = mode;
    // Generation and both revisions are noted together, so the later steps can tell whether the
    // track's audio or stems moved after this moment.
    request.stemGeneration = state.stemGeneration.load();
    request.playbackRevision = state.playbackRevision.load();
    request.stemRevision = state.stemRevision.load();
    request.reversed = state.isReversed.load();
    request.numSamples = state.recordedBuffer.getNumSamples();
    request.numChannels = state.recordedBuffer.getNumChannels();
    request.sampleRate = (double) engine.sampleRate.load();
    const auto mask = stemComboMask (mode);
    for (size_t s = 0; s < comboStems.size(); ++s)
    {
        if ((mask & comboStems[s].bit) == 0)
            continue;
        // Role 0 means unused, 1 means the stem's own slot and 2 means recordedBuffer, where the
        // audio of the playing stem is. Role 2 needs no reversing, since that buffer already runs
        // in the direction of the track.
        if (comboStems[s].slot == state.playingStemMode)
        {
            request.stemRole[s] = 2;
            continue;
        }
        const auto& source = state.stemSources[(size_t) comboStems[s].slot];
        // A stem that is missing or of another shape ends the attempt before comboBuildTrack is
        // claimed, so nothing has to be undone.
        if (! sameGeometry (source, state.recordedBuffer))
            return;
        request.stemRole[s] = 1;
        // A stem stored forward in a reversed track gives true and is read backwards, so the
        // finished sum runs the way the track does.
        request.stemNeedsReverse[s] = state.stemSourceReversed[(size_t) comboStems[s].slot] != request.reversed;
    }

    // Claimed before the post, which keeps the next poll from asking again; a failed post gives it
    // back.
    comboBuildTrack.store (t);
    const auto posted = engine.getMessageThreadCallbacks().post ([weak = engine.weakSelf(), request] {
        if (const auto e = weak.lock())
            e->stems().runStemComboBuildOnMessageThread (request);
    });
    if (! posted)
        comboBuildTrack.store (-1);
}

void StemJobs::runStemComboBuildOnMessageThread (const ComboBuildRequest& request)
{
    auto result = std::make_shared<ComboBuildResult>();
    result->request = request;
    auto& state = engine.getTrackEngineState (request.track);
    const auto unchanged = [&] {
        return state.stemRevision.load() == request.stemRevision && state.playbackRevision.load() == request.playbackRevision
            && state.stemGeneration.load() == request.stemGeneration;
    };

    // Buffers released meanwhile stay alive in the free bin, which only this thread empties; the
    // revisions, read before and after, tell whether anything moved while they were summed.
    if (unchanged())
    {
        auto& combination = result->combination;
        combination.setSize (request.numChannels, request.numSamples);
        combination.clear();
        auto usable = true;
        for (size_t s = 0; s < comboStems.size() && usable; ++s)
        {
            if (request.stemRole[s] == 0)
                continue;
            const auto& source = request.stemRole[s] == 2 ? state.recordedBuffer : state.stemSources[(size_t) comboStems[s].slot];
            usable = source.getNumSamples() == request.numSamples && source.getNumChannels() == request.numChannels;
            // The shape is tested for each source before its samples are read, and the first that
            // does not fit ends the sum.
            for (int c = 0; usable && c < request.numChannels; ++c)
                accumulateSamples (combination.getWritePointer (c), source.getReadPointer (c), request.numSamples,
                                   request.stemNeedsReverse[s]);
        }
        result->ok = usable && unchanged();
        if (result->ok)
        {
            // The analysis gets a mono mix of its own, as the combination itself is about to go to
            // the audio thread. The mix is queued under the generation of the request, so a later
            // change of stems makes its ranking stale.
            auto mono = makeMonoMix (combination);
            if (! mono.empty() && request.sampleRate > 0.0 && sanitiseStemMode (request.mode) != StemModes::fullMix)
            {
                chopAnalysisQueue.queueStemChopAnalysis (request.track, request.mode, request.stemGeneration, std::move (mono),
                                                         request.sampleRate);
                chopAnalysisQueue.launchNextStemChopAnalysisIfIdle();
            }
        }
        else
        {
            combination.setSize (0, 0);
        }
    }
    // Sent even when the build failed, because installing the result is what clears
    // comboBuildTrack.
    engine.jobs().handToAudioThread ([result] (RealtimeManager& e) { e.stems().installStemComboBuildResult (*result); });
}

void StemJobs::installStemComboBuildResult (ComboBuildResult& result) noexcept
{
    if (! engine.makeFreeBinRoom (1))
        return;
    // Cleared only once there is room in the free bin, because leaving before that must not let a
    // second build start while this result is unsettled.
    comboBuildTrack.store (-1);
    const auto& request = result.request;
    auto& state = engine.getTrackEngineState (request.track);
    auto& slot = state.stemSources[(size_t) StemSlot::combination];
    // Everything is compared again, since the track can change between the end of the sum and this
    // moment. The slot must still be empty, or a combination installed meanwhile would be lost.
    if (result.ok && isStemComboMode (request.mode) && state.stemGeneration.load() == request.stemGeneration
        && state.stemRevision.load() == request.stemRevision && state.playbackRevision.load() == request.playbackRevision
        && result.combination.getNumSamples() == state.recordedBuffer.getNumSamples() && result.combination.getNumSamples() > 0
        && slot.getNumSamples() == 0)
    {
        std::swap (result.combination, slot);
        state.comboMask = request.mode;
        state.stemSourceReversed[(size_t) StemSlot::combination] = request.reversed;
        state.stemRevision.fetch_add (1);
    }
    // After a swap this is the empty buffer from the slot, otherwise the unused sum; both are
    // given up the same way.
    sourceSlots.dispose (result.combination);
}

// Re-orientation --------------------------------------------------------------------------------------

void StemJobs::maybeStartStemReorient (int track, int slot) noexcept
{
    if (reorientTrack.load() != -1)
        return;
    const auto t = clampTrackIndex (track);
    const auto s = juce::jlimit (0, TrackEngineState::numStemSources - 1, slot);
    const auto& state = engine.getTrackEngineState (t);
    reorientTrack.store (t);
    reorientSlot = s;
    // The combination slot can be refilled with another mix while the worker runs, so its mode is
    // remembered and compared at the install. Other slots need no such note and get -1.
    reorientComboMode = s == StemSlot::combination ? state.comboMask : -1;
    const auto generation = state.stemGeneration.load();
    const auto posted = engine.getMessageThreadCallbacks().post ([weak = engine.weakSelf(), t, s, generation] {
        if (const auto e = weak.lock())
            e->stems().launchStemReorient (t, s, generation);
    });
    if (! posted)
        reorientTrack.store (-1);
}

void StemJobs::launchStemReorient (int track, int slot, std::uint64_t stemGeneration)
{
    auto& state = engine.getTrackEngineState (track);
    // Read before the copy and compared after it: if an install or switch raised the revision in
    // between, the copy may hold parts of two buffers and is emptied.
    const auto revision = state.stemRevision.load();
    juce::AudioBuffer<float> copy;
    juce::String failure;
    // A source too large to copy stays as it is, as when it moved while it was copied.
    WorkerBoundary::run ("the stem", failure, [&] {
        copy.makeCopyOf (state.stemSources[(size_t) slot]);
        return true;
    });
    // A copy taken while the audio thread moved the source is not used.
    if (state.stemRevision.load() != revision)
        copy.setSize (0, 0);

    auto completion = [weak = engine.weakSelf()] (std::shared_ptr<StemReorientResult> result) {
        if (const auto e = weak.lock())
            e->stems().handleStemReorientComplete (std::move (result));
    };
    // An answer without audio still goes the whole way round, because only
    // installStemReorientResult frees reorientTrack. Having no samples, it changes no slot, and a
    // later poll tries again.
    if (copy.getNumSamples() == 0 || workers == nullptr)
    {
        auto result = std::make_shared<StemReorientResult>();
        result->trackIndex = track;
        result->slot = slot;
        result->generation = stemGeneration;
        completion (std::move (result));
        return;
    }
    if (reorientThread != nullptr)
        reorientThread->stopThread (5000);
    reorientThread = workers->makeReorientThread (std::move (copy), track, slot, stemGeneration, std::move (completion));
    reorientThread->startThread();
}

void StemJobs::handleStemReorientComplete (std::shared_ptr<StemReorientResult> result)
{
    engine.jobs().handToAudioThread ([result] (RealtimeManager& e) { e.stems().installStemReorientResult (*result); });
}

void StemJobs::installStemReorientResult (StemReorientResult& result) noexcept
{
    if (! engine.makeFreeBinRoom (1))
        return;
    // Saved before the fields are reset, as the test below still needs it.
    const auto comboMode = reorientComboMode;
    reorientTrack.store (-1);
    reorientSlot = -1;
    reorientComboMode = -1;

    const auto t = clampTrackIndex (result.trackIndex);
    auto& state = engine.getTrackEngineState (t);
    if (result.ok && state.stemGeneration.load() == result.generation)
    {
        const auto s = juce::jlimit (0, TrackEngineState::numStemSources - 1, result.slot);
        auto& slot = state.stemSources[(size_t) s];
        // The length must still match the slot and not be zero, and a combination must be the same
        // mix as at the start. Otherwise the slot keeps what it has.
        if (result.audio.getNumSamples() == slot.getNumSamples() && result.audio.getNumSamples() > 0
            && (s != StemSlot::combination || comboMode == state.comboMask))
        {
            std::swap (result.audio, slot);
            // The new audio runs opposite to the old, so the flag is flipped rather than copied
            // from the track. If the track was reversed again meanwhile, the next poll sees the
            // mismatch and starts another turn.
            state.stemSourceReversed[(size_t) s] = ! state.stemSourceReversed[(size_t) s];
            state.stemRevision.fetch_add (1);
        }
    }
    // Holds the old audio after a swap or the unused result without one, so either way the buffer
    // is given up here.
    sourceSlots.dispose (result.audio);
}
