/*
 * Builds the stem workers and hands each to its caller as a plain juce::Thread, so code that goes
 * through StemWorkerFactory needs none of the concrete thread headers. The methods share no state
 * and call no startThread; the returned pointer passes ownership to the caller. Audio buffers and
 * callbacks come in by value and are moved on, so the samples are not copied again on their way
 * through.
 */
#include "plugin/files/stems/StemWorkerThreads.h"

#include "plugin/files/stems/StemCacheLoadThread.h"
#include "plugin/files/stems/StemCacheWriteThread.h"
#include "plugin/files/stems/StemReorientThread.h"
#include "plugin/files/stems/StemSeparationThread.h"

std::unique_ptr<juce::Thread> StemWorkerThreads::makeSeparationThread (juce::AudioBuffer<float> source, double sourceRate,
                                                                       const StemTarget& target, const StemJobTicket& ticket,
                                                                       StemTrackCompletion onComplete, StemProgress onProgress)
{
    // Target and ticket arrive by reference, but the thread has members of its own for them, so
    // the caller's may go once this returns.
    return std::make_unique<StemSeparationThread> ("Stem Separation Thread", std::move (source), sourceRate, target, ticket,
                                                   std::move (onComplete), std::move (onProgress));
}

std::unique_ptr<juce::Thread> StemWorkerThreads::makeCacheLoadThread (const StemCacheTrack& entry, const juce::File& stemsFolder,
                                                                      const StemTarget& target, const StemJobTicket& ticket,
                                                                      StemTrackCompletion onComplete, StemProgress onProgress)
{
    // The completion has the same type as a separation's, so one handler can take stems from
    // either source.
    return std::make_unique<StemCacheLoadThread> ("Stem Cache Load Thread", entry, stemsFolder, target, ticket,
                                                  std::move (onComplete), std::move (onProgress));
}

std::unique_ptr<juce::Thread> StemWorkerThreads::makeCacheWriteThread (std::int64_t sourceNumSamples, double sourceSampleRate,
                                                                       std::array<juce::AudioBuffer<float>, 4> stems,
                                                                       double stemSampleRate, const juce::File& stemsFolder,
                                                                       const juce::String& trackFolder,
                                                                       const juce::String& identityKey, int track,
                                                                       std::uint64_t generation, StemWriteCompletion onComplete)
{
    // Source and stems each bring their own rate, since the two may differ. Both are doubles, and
    // trackFolder and identityKey are both strings: a swapped pair would still compile.
    return std::make_unique<StemCacheWriteThread> ("Stem Cache Write Thread", sourceNumSamples, sourceSampleRate,
                                                   std::move (stems), stemSampleRate, stemsFolder, trackFolder, identityKey,
                                                   track, generation, std::move (onComplete));
}

std::unique_ptr<juce::Thread> StemWorkerThreads::makeReorientThread (juce::AudioBuffer<float> audio, int track, int slot,
                                                                     std::uint64_t generation, StemReorientCompletion onComplete)
{
    // Track comes before slot; both are ints, so the compiler does not catch an exchange.
    return std::make_unique<StemReorientThread> ("Stem Reorient Thread", std::move (audio), track, slot, generation,
                                                 std::move (onComplete));
}
