/*
 * Copies freshly separated stems into a waiting list and has one worker thread at a time write
 * them into the session's Stems folder. A finished write comes back on the message thread, visits
 * the audio thread to have its generation compared with the track's, and returns to be recorded,
 * reported or deleted. The running flag bars a second launch while a write is under way, and each
 * way out of the completion path asks for the next launch, so the list keeps moving after a
 * failure too.
 */
#include "plugin/jobs/stems/StemCacheWriteQueue.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/stems/StemCacheFolders.h"
#include "plugin/jobs/stems/StemCacheIdentity.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "plugin/jobs/stems/StemWorkerFactory.h"

StemCacheWriteQueue::StemCacheWriteQueue (RealtimeManager& owner) : engine (owner)
{
}

StemCacheWriteQueue::~StemCacheWriteQueue()
{
    shutdown();
}

void StemCacheWriteQueue::queueStemCacheWrite (const StemTrackResult& result)
{
    if (! result.ok || result.vocals.getNumSamples() <= 0)
        return;

    PendingWrite write;
    write.track = TrackState::clampTrackIndex (result.trackIndex);
    write.generation = result.generation;
    write.identityKey = StemCacheIdentity::makeKey (result.modelInfo);
    write.sourceNumSamples = result.sourceNumSamples;
    write.sourceSampleRate = result.sourceSampleRate;
    write.stemSampleRate = result.sampleRate;
    // Written as a negated comparison so that a NaN rate is turned away along with zero and
    // negative ones.
    if (write.sourceNumSamples <= 0 || ! (write.sourceSampleRate > 0.0) || ! (write.stemSampleRate > 0.0))
        return;

    // The cache always holds the stems forward.
    const std::array<const juce::AudioBuffer<float>*, 4> stems { &result.vocals, &result.drums, &result.bass, &result.other };
    // The stems are copied, not moved, because the caller still hands the same result to the audio
    // thread to be installed.
    for (size_t s = 0; s < stems.size(); ++s)
    {
        write.stems[s].makeCopyOf (*stems[s]);
        // A buffer flagged as cleared is silence and reads the same both ways, so it needs no
        // reversing.
        if (result.reversed && ! write.stems[s].hasBeenCleared())
            write.stems[s].reverse (0, write.stems[s].getNumSamples());
    }
    pending.push_back (std::move (write));
    launchNextStemCacheWriteIfIdle();
}

juce::String StemCacheWriteQueue::trackFolderNameFor (int track) const
{
    auto& processor = engine.getProcessor();
    auto base = processor.trackDisplayName (track).get();
    if (base.isEmpty())
    {
        const auto last = processor.getTrackLastImportPath (track);
        if (last.isNotEmpty())
            base = juce::File (last).getFileNameWithoutExtension();
    }
    return StemCacheFolders::trackFolderName (track, base);
}

void StemCacheWriteQueue::launchNextStemCacheWriteIfIdle()
{
    // Goes round again only when no folder could be had for a write; a launched one sets running
    // and ends the loop. Without a worker factory the writes stay in the list.
    while (! running && ! pending.empty() && workers != nullptr)
    {
        auto write = std::move (pending.front());
        pending.pop_front();

        const auto stems = engine.getProcessor().getOrCreateSessionSubfolder ("Stems");
        if (stems == juce::File())
        {
            const auto wanted = engine.getProcessor().getSessionChild ("Stems");
            engine.stems().stemsNotCached (write.track, wanted == juce::File() ? juce::String ("The session folder could not be made")
                                                                                : "The folder " + wanted.getFullPathName() + " could not be made");
            continue;
        }

        const auto folder = stems.getChildFile (trackFolderNameFor (write.track));
        running = true;
        engine.getProcessor().runtimeStatus.stemCacheWriteActive.store (true);
        runningFolder = folder.getFullPathName();
        runningTrack = write.track;

        // The previous thread has delivered its result but may still be on its way out, so it is
        // stopped before its object is replaced.
        if (thread != nullptr)
            thread->stopThread (stopLimitMs);
        thread = workers->makeCacheWriteThread (
            write.sourceNumSamples, write.sourceSampleRate, std::move (write.stems), write.stemSampleRate, stems,
            runningFolder, write.identityKey, write.track, write.generation,
            [weak = engine.weakSelf()] (std::shared_ptr<StemCacheWriteResult> result) {
                if (const auto e = weak.lock())
                    e->stems().cacheWrites().handleStemCacheWriteComplete (std::move (result));
            });
        thread->startThread();
    }
}

void StemCacheWriteQueue::handleStemCacheWriteComplete (std::shared_ptr<StemCacheWriteResult> result)
{
    running = false;
    engine.getProcessor().runtimeStatus.stemCacheWriteActive.store (false);
    // A failed write gives up its folder at once. A good one keeps it named until its entry is in
    // the table, so the folder stays known while its files are not yet recorded.
    if (result == nullptr || ! result->ok)
        forgetRunningFolder();
    // A failure without a text has nothing to report, so it skips the audio thread and the next
    // write starts from here.
    if (result == nullptr || (! result->ok && result->error.isEmpty()))
    {
        launchNextStemCacheWriteIfIdle();
        return;
    }

    // Whether the track still holds the stems the files were made from (or were to hold) is the
    // audio thread's to say.
    engine.jobs().handToAudioThread ([result] (RealtimeManager& e) {
        const auto t = TrackState::clampTrackIndex (result->trackIndex);
        const auto stillValid = e.getTrackEngineState (t).stemGeneration.load() == result->generation;
        const auto posted = e.getMessageThreadCallbacks().post ([weak = e.weakSelf(), result, stillValid] {
            if (const auto owner = weak.lock())
                owner->stems().cacheWrites().applyStemCacheWriteResult (*result, stillValid);
        });
        // A full queue must not lose the write: the task asks again in the next block.
        if (! posted)
            e.taskScheduler.deferRunningTask();
    });
}

void StemCacheWriteQueue::applyStemCacheWriteResult (const StemCacheWriteResult& result, bool stillValid)
{
    auto& processor = engine.getProcessor();
    if (! result.ok)
    {
        // Stems that other audio has replaced since need no word.
        if (stillValid)
            engine.stems().stemsNotCached (result.trackIndex, result.error);
        launchNextStemCacheWriteIfIdle();
        return;
    }

    forgetRunningFolder();
    if (stillValid)
    {
        // The entry is put in a copy of the table and stored before the serialized state is
        // refreshed and the host is told of a change, so both follow the new entry.
        auto table = processor.copyStemCacheTable();
        table.tracks[(size_t) TrackState::clampTrackIndex (result.trackIndex)] = result.entry;
        processor.setStemCacheTable (table);
        processor.refreshSerializedInternalState();
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
        engine.stems().stemsCached (result.trackIndex, result.generation);
    }
    else
    {
        // The track moved on while the files were written, so they belong to no entry and are
        // removed.
        StemCacheFolders::clearTrackFolder (juce::File (result.entry.folderPath), processor.getSessionChild ("Stems"));
    }
    launchNextStemCacheWriteIfIdle();
}

void StemCacheWriteQueue::forgetRunningFolder()
{
    runningFolder.clear();
    runningTrack = -1;
}

void StemCacheWriteQueue::shutdown()
{
    // The waiting writes go first, so a completion that still arrives finds nothing to launch.
    pending.clear();
    if (thread != nullptr)
        thread->stopThread (stopLimitMs);
    thread.reset();
    running = false;
}
