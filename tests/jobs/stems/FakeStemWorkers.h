/*
 * Builds the worker threads a stem job asks for, with invented separation results but real cache
 * loading, cache writing and reorienting. A test sets the shared switches from its own thread, and
 * the running workers poll them through a reference to the factory, so the factory must outlive
 * every thread it makes. A separation waits while held, fills in its four stems or an error, and
 * hands the result to the completion it was given. A write can be parked half begun, so that a
 * test can act while its folder exists but the real write has not run.
 */
#pragma once

#include "plugin/files/stems/StemCacheLoadThread.h"
#include "plugin/files/stems/StemCacheWriteThread.h"
#include "plugin/files/stems/StemFitting.h"
#include "plugin/files/stems/StemHelperBackend.h"
#include "plugin/files/stems/StemReorientThread.h"
#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <atomic>

namespace korvo::test
{
// Separations without the stem program: stem k of the source is a quiet hum with one loud click
// at a position of its own (vocals 20 %, drums 40 %, bass 60 %, other 80 % of the track), so each
// stem's chops and every sum of stems can be told apart. The cache threads are the real ones.
class FakeStemWorkers final : public StemWorkerFactory
{
public:
    // The order is shared with the stem pointers in Separation::run(): index k here must name the
    // same stem there.
    static constexpr std::array<double, 4> clickAt { 0.2, 0.4, 0.6, 0.8 }; // vocals, drums, bass, other

    std::atomic<bool> hold { false };
    // Read when a write thread is made and again while that thread waits. Setting it after the
    // thread was made does not hold that write.
    std::atomic<bool> holdWrites { false };
    // Counted when a separation starts to run, whereas loads goes up as soon as the thread is
    // made.
    std::atomic<int> separations { 0 };
    std::atomic<int> loads { 0 };
    // A plain string that the separation thread reads, so set it before that thread starts. While
    // empty, separations succeed.
    juce::String failWith;

    // The hums share one phase and differ only in level, 0.01 for index 0 up to 0.04 for index 3,
    // so away from the clicks drums plus bass peak at about 0.05. All channels are alike.
    static juce::AudioBuffer<float> stem (int index, int channels, int frames)
    {
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, 0.01f * (float) (index + 1) * (float) std::sin (0.05 * i));
        // With 1000 frames the drums click fills samples 400 to 463, replacing the hum there. In a
        // very short track it is cut at the end: with 100 frames, index 3 gets only samples 80 to
        // 99.
        const auto click = (int) (clickAt[(size_t) index] * frames);
        for (int c = 0; c < channels; ++c)
            for (int i = click; i < std::min (frames, click + 64); ++i)
                audio.setSample (c, i, 0.8f);
        return audio;
    }

    class Separation final : public juce::Thread
    {
    public:
        Separation (FakeStemWorkers& owner, juce::AudioBuffer<float> audio, double rate, const StemTarget& fit,
                    const StemJobTicket& job, StemTrackCompletion completion)
            : juce::Thread ("Stem Separation Thread"), workers (owner), source (std::move (audio)), sourceRate (rate),
              target (fit), ticket (job), onComplete (std::move (completion))
        {
        }
        // The thread has to end before the members that run() uses are destroyed. A held
        // separation sees the exit request at its next 2 ms poll.
        ~Separation() override { stopThread (5000); }

        void run() override
        {
            ++workers.separations;
            // A job is stale once its thread is told to stop or the shared generation has moved
            // past the one in its ticket. Either ends the hold without a release.
            const auto stale = [this] { return threadShouldExit() || ticket.currentGeneration->load() != ticket.generation; };
            while (workers.hold.load() && ! stale())
                sleep (2);
            StemTrackResult result;
            result.trackIndex = ticket.track;
            result.generation = ticket.generation;
            result.modelInfo = StemSeparation::createStemSeparationBackend()->modelInfo();
            // A stale job takes neither branch, so its result carries no stems and no error text
            // from here.
            if (workers.failWith.isNotEmpty() && ! stale())
                result.error = workers.failWith;
            else if (! stale())
            {
                juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };
                for (int k = 0; k < 4; ++k)
                    fitStemToTrack (stem (k, source.getNumChannels(), source.getNumSamples()), sourceRate, target, *stems[k]);
                result.ok = true;
                result.reversed = target.reversed;
                result.sampleRate = target.sampleRate;
                makeStemMonoMixes (result);
            }
            // Reached on success, failure and staleness alike. Track and generation are already
            // filled in, so the receiver can tell which job the result belongs to.
            postStemTrackResult (onComplete, std::move (result));
        }

    private:
        FakeStemWorkers& workers;
        juce::AudioBuffer<float> source;
        double sourceRate;
        StemTarget target;
        StemJobTicket ticket;
        StemTrackCompletion onComplete;
    };

    // The progress callback is left unnamed and unused: a fake separation reports no progress.
    std::unique_ptr<juce::Thread> makeSeparationThread (juce::AudioBuffer<float> source, double sourceRate,
                                                        const StemTarget& target, const StemJobTicket& ticket,
                                                        StemTrackCompletion onComplete, StemProgress) override
    {
        return std::make_unique<Separation> (*this, std::move (source), sourceRate, target, ticket, std::move (onComplete));
    }

    std::unique_ptr<juce::Thread> makeCacheLoadThread (const StemCacheTrack& entry, const juce::File& stemsFolder,
                                                       const StemTarget& target, const StemJobTicket& ticket,
                                                       StemTrackCompletion onComplete, StemProgress onProgress) override
    {
        ++loads;
        return std::make_unique<StemCacheLoadThread> ("Stem Cache Load Thread", entry, stemsFolder, target, ticket,
                                                      std::move (onComplete), std::move (onProgress));
    }

    std::unique_ptr<juce::Thread> makeCacheWriteThread (std::int64_t sourceNumSamples, double sourceSampleRate,
                                                        std::array<juce::AudioBuffer<float>, 4> stems, double stemSampleRate,
                                                        const juce::File& stemsFolder, const juce::String& trackFolder,
                                                        const juce::String& identityKey, int track, std::uint64_t generation,
                                                        StemWriteCompletion onComplete) override
    {
        auto write = std::make_unique<StemCacheWriteThread> ("Stem Cache Write Thread", sourceNumSamples, sourceSampleRate,
                                                             std::move (stems), stemSampleRate, stemsFolder, trackFolder,
                                                             identityKey, track, generation, std::move (onComplete));
        // The real write is built in both cases and already owns the stems. Holding only wraps it,
        // so a released write does the same work as one never held.
        if (! holdWrites.load())
            return write;
        return std::make_unique<HeldWrite> (*this, std::move (write), juce::File (trackFolder));
    }

    // A write that has made its folder and a first file, then waits until released.
    class HeldWrite final : public juce::Thread
    {
    public:
        HeldWrite (FakeStemWorkers& owner, std::unique_ptr<StemCacheWriteThread> real, const juce::File& trackFolder)
            : juce::Thread ("Stem Cache Write Thread"), workers (owner), write (std::move (real)), folder (trackFolder)
        {
        }
        // Stopping while held skips the real write, and the folder with its partial file stays on
        // disk.
        ~HeldWrite() override { stopThread (5000); }

        void run() override
        {
            folder.createDirectory();
            folder.getChildFile ("partial.flac").create();
            while (workers.holdWrites.load() && ! threadShouldExit())
                sleep (2);
            // The wrapped thread is never started. Its run() is called as an ordinary function, so
            // the write happens on this thread.
            if (! threadShouldExit())
                write->run();
        }

    private:
        FakeStemWorkers& workers;
        std::unique_ptr<StemCacheWriteThread> write;
        juce::File folder;
    };

    // Passed straight to the real thread: neither hold switch affects it and no counter records
    // it.
    std::unique_ptr<juce::Thread> makeReorientThread (juce::AudioBuffer<float> audio, int track, int slot,
                                                      std::uint64_t generation, StemReorientCompletion onComplete) override
    {
        return std::make_unique<StemReorientThread> ("Stem Reorient Thread", std::move (audio), track, slot, generation,
                                                     std::move (onComplete));
    }
};
} // namespace korvo::test
