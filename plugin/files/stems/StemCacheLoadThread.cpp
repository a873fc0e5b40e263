/*
 * Loads a track's four stems from its cache folder on a thread of its own and posts one result to
 * the completion callback. run first matches the cache entry with the folder and the current
 * model, then finds, validates, loads and fits the stems one after another. The result ends in one
 * of three states: loaded, cache invalid with separation needed, or, for a stale job, none of
 * these flags set. It is posted in the stale case too.
 */
#include "plugin/files/stems/StemCacheLoadThread.h"

#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/files/stems/StemFitting.h"
#include "plugin/files/stems/StemHelperBackend.h"
#include "plugin/jobs/stems/StemCacheIdentity.h"

StemCacheLoadThread::StemCacheLoadThread (const juce::String& name, const StemCacheTrack& cacheEntry,
                                          const juce::File& stems, const StemTarget& fit, const StemJobTicket& job,
                                          StemTrackCompletion completion, StemProgress progress)
    : juce::Thread (name), entry (cacheEntry), stemsFolder (stems), target (fit), ticket (job),
      onComplete (std::move (completion)), onProgress (std::move (progress))
{
}

StemCacheLoadThread::~StemCacheLoadThread()
{
    // The thread uses this object's members, so it has to end before they go; a stop request is
    // noticed between stems, not within one.
    stopThread (10000);
}

bool StemCacheLoadThread::isStale() const
{
    // Any difference in generation makes the job stale, as with ticket 4 and counter 5. Without a
    // counter only the thread's own exit request counts.
    return threadShouldExit() || (ticket.currentGeneration != nullptr && ticket.currentGeneration->load() != ticket.generation);
}

bool StemCacheLoadThread::loadStem (const juce::File& folder, const juce::String& name, const StemFileInfo& info,
                                    juce::AudioBuffer<float>& destination) const
{
    const auto file = StemCacheFiles::findCachedStemFile (folder, name);
    juce::AudioBuffer<float> scratch;
    // Validation comes first because loading alone does not compare the digest.
    if (! StemCacheFiles::isCachedStemValid (file, info) || ! StemCacheFiles::loadCachedStem (file, info, scratch))
        return false;
    // A record without a sample rate is taken to be at the target's rate already.
    fitStemToTrack (scratch, info.sampleRate > 0.0 ? info.sampleRate : target.sampleRate, target, destination);
    return true;
}

void StemCacheLoadThread::run()
{
    Result result;
    result.trackIndex = ticket.track;
    result.generation = ticket.generation;
    result.fromCache = true;
    result.modelInfo = StemSeparation::createStemSeparationBackend()->modelInfo();

    fillStemTrackResult (result, [&] {
        // The recorded folder is outside input: it is used only inside this session's "Stems" folder.
        const auto folder = entry.trustedFolder (stemsFolder, ticket.track);
        // The key is made from the model in use now, so stems stored under another model's key
        // count as invalid.
        const auto matches = folder != juce::File() && StemCacheIdentity::makeKey (result.modelInfo) == entry.identityKey;

        auto loaded = matches;
        if (matches && ! isStale())
        {
            const std::array<std::tuple<const char*, int, juce::AudioBuffer<float>*, int>, 4> stems { {
                { "Vocals", StemCacheTrack::vocalsFile, &result.vocals, 25 },
                { "Drums", StemCacheTrack::drumsFile, &result.drums, 50 },
                { "Bass", StemCacheTrack::bassFile, &result.bass, 75 },
                { "Other", StemCacheTrack::otherFile, &result.other, 95 },
            } };
            for (const auto& [name, file, destination, percent] : stems)
            {
                // Leaving here keeps loaded true, so staleness must be asked about again before
                // loaded is believed.
                if (isStale())
                    break;
                if (! loadStem (folder, name, entry.files[(size_t) file], *destination))
                {
                    // One bad stem rejects the whole set, even if earlier ones loaded.
                    loaded = false;
                    break;
                }
                if (onProgress)
                    onProgress (percent);
            }
        }

        if (isStale())
        {
            // A stale job proves nothing about the cache, so it neither condemns the files nor
            // asks for a new separation.
            result.ok = result.cacheInvalid = result.needsSeparation = false;
        }
        else if (loaded)
        {
            result.ok = true;
            result.reversed = target.reversed;
            // The stems were fitted to the target, so its rate applies, not the files' own.
            result.sampleRate = target.sampleRate;
            makeStemMonoMixes (result);
        }
        else
        {
            result.ok = false;
            result.cacheInvalid = result.needsSeparation = true;
        }
    });
    postStemTrackResult (onComplete, std::move (result));
}
