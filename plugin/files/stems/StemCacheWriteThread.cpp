/*
 * Saves four separated stems to a track's cache folder on a background thread and reports the
 * outcome on the message thread. The constructor takes over the buffers, and run fills one entry
 * as it writes, so the entry describes the files just made. A stop or a failure clears the folder,
 * and a stopped run does not call back.
 */
#include "plugin/files/stems/StemCacheWriteThread.h"

#include "plugin/files/DiskFull.h"
#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/jobs/stems/StemCacheFolders.h"

#include <juce_events/juce_events.h>

StemCacheWriteThread::StemCacheWriteThread (const juce::String& name, std::int64_t sourceLength, double sourceRate,
                                            std::array<juce::AudioBuffer<float>, 4> stemBuffers, double stemRate,
                                            const juce::File& stemsRoot, const juce::String& folder,
                                            const juce::String& key, int trackIndex, std::uint64_t jobGeneration,
                                            StemWriteCompletion completion)
    : juce::Thread (name), sourceNumSamples (sourceLength), sourceSampleRate (sourceRate), stems (std::move (stemBuffers)),
      stemSampleRate (stemRate), stemsFolder (stemsRoot), trackFolder (folder), identityKey (key), track (trackIndex),
      generation (jobGeneration), onComplete (std::move (completion))
{
}

StemCacheWriteThread::~StemCacheWriteThread()
{
    // run works on this object's members, so the thread gets up to ten seconds to end before they
    // are destroyed.
    stopThread (10000);
}

void StemCacheWriteThread::run()
{
    Result result;
    result.trackIndex = track;
    result.generation = generation;
    auto& entry = result.entry;
    entry.folderPath = trackFolder;
    entry.identityKey = identityKey;
    // The original's slot records only the source's length and rate; run writes no audio for it.
    entry.files[StemCacheTrack::originalFile].numSamples = sourceNumSamples;
    entry.files[StemCacheTrack::originalFile].sampleRate = sourceSampleRate;

    const juce::File folder (trackFolder);
    // Only a folder of this session's cache is written, and never through a link.
    auto ok = StemCacheFolders::isTrackFolderOf (folder, stemsFolder) && (folder.isDirectory() || folder.createDirectory());
    if (! ok)
        result.error = DiskFull::volumeIsFull (stemsFolder) ? DiskFull::message ("stems", stemsFolder)
                                                            : "The folder " + folder.getFullPathName() + " could not be made";

    const std::array<std::pair<const char*, int>, 4> names { { { "Vocals", StemCacheTrack::vocalsFile },
                                                               { "Drums", StemCacheTrack::drumsFile },
                                                               { "Bass", StemCacheTrack::bassFile },
                                                               { "Other", StemCacheTrack::otherFile } } };
    for (size_t s = 0; s < names.size() && ok && ! threadShouldExit(); ++s)
    {
        const auto& [name, slot] = names[s];
        // WAV and legacy copies go first, so that the folder does not keep two versions of one
        // stem.
        for (const auto& old : { StemCacheFiles::stemCacheWavFile (folder, name), StemCacheFiles::legacyStemCacheFile (folder, name) })
            if (old.existsAsFile())
                old.deleteFile();
        ok = StemCacheFiles::writeCachedStem (StemCacheFiles::stemCacheFlacFile (folder, name), stems[s], stemSampleRate,
                                              entry.files[(size_t) slot], [this] { return threadShouldExit(); }, result.error);
    }

    // The memory is given back before the result waits in the message queue.
    for (auto& stem : stems)
        stem.setSize (0, 0);

    // Read once, so that clearing and posting agree: a stop that comes after this line neither
    // removes the folder nor holds back the entry.
    const auto stopped = threadShouldExit();
    if (! ok || stopped)
        StemCacheFolders::clearTrackFolder (folder, stemsFolder);
    else
        result.ok = entry.stemsSaved = true;

    if (stopped || ! onComplete)
        return;
    auto shared = std::make_shared<Result> (std::move (result));
    // The message may run after this thread object is gone, so it holds its own copy of the
    // callback and shares the result.
    juce::MessageManager::callAsync ([callback = onComplete, shared] { callback (shared); });
}
