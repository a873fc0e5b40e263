#pragma once

#include "engine/EngineFixture.h"
#include "files/FileTestFolder.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/import/ImportJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace korvo::test
{
// A prepared processor driven as a host drives it: blocks on this thread, which is also the
// message thread, so jobs launch, land and post their follow-ups while the test waits.
class JobFixture : public ProcessorFixture
{
protected:
    void prepare (double sessionRate, int block = 512)
    {
        auto& p = processor != nullptr ? *processor : makeProcessor();
        p.setRateAndBufferSizeDetails (sessionRate, block);
        p.prepareToPlay (sessionRate, block);
        engine = p.getRealtimeManager();
        output.setSize (2, block);
    }

    void SetUp() override { prepare (44100.0); }

    BackgroundJobs& jobs() { return engine->jobs(); }
    RuntimeStatus& status() { return processor->runtimeStatus; }

    // One host block and one turn of the message loop.
    void step()
    {
        output.clear();
        juce::MidiBuffer midi;
        processor->processBlock (output, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Sanitized code runs several times slower; the jobs' waits stretch with it.
#if KORVO_SANITIZED_BUILD
    static constexpr int timeScale = 6;
#else
    static constexpr int timeScale = 1;
#endif

    bool runUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs * timeScale);
        while (std::chrono::steady_clock::now() < end)
        {
            if (done())
                return true;
            step();
        }
        return done();
    }

    // Until no job runs or waits and every follow-up reached the message thread.
    bool settle (int timeoutMs = 20000)
    {
        auto quietSteps = 0;
        return runUntil ([&] {
            const auto idle = ! status().importActive.load() && ! status().resampleActive.load() && ! status().reverseActive.load()
                           && ! status().chopAnalysisRunning.load() && ! jobs().isExclusiveJobBusy()
                           && engine->getMessageThreadCallbacks().getNumPending() == 0;
            quietSteps = idle ? quietSteps + 1 : 0;
            return quietSteps > 8;
        }, timeoutMs);
    }

    // Imports and waits until the job has landed or failed.
    bool importAndWait (const juce::File& file, int track)
    {
        const auto done = status().importCompletions.load();
        const auto failures = jobs().getFailureCount();
        EXPECT_TRUE (processor->queueFileImport (file.getFullPathName(), track));
        const auto finished = runUntil ([&] { return status().importCompletions.load() != done || jobs().getFailureCount() != failures; });
        settle();
        return finished && status().importCompletions.load() != done;
    }

    TrackEngineState& trackState (int track) { return engine->getTrackEngineState (track); }

    // Fills the free bin with small buffers and stops its timer, so that only an early empty
    // asked for by the audio thread (or the test) makes room.
    void fillFreeBin()
    {
        engine->freeBinReaper.stop();
        filler.resize ((size_t) engine->getFreeBin().getNumFree());
        for (auto& buffer : filler)
        {
            buffer.setSize (1, 16);
            ASSERT_TRUE (engine->getFreeBin().retireBuffer (buffer));
        }
        ASSERT_EQ (engine->getFreeBin().getNumFree(), 0);
    }

    // A stereo buffer of a quiet 110 Hz tone with one loud click at clickSample.
    static juce::AudioBuffer<float> clickTrack (int samples, int clickSample, double rate)
    {
        juce::AudioBuffer<float> audio (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                audio.setSample (c, i, 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate));
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, clickSample, 0.9f);
        return audio;
    }

    // Index of the largest sample of channel 0.
    static int peakIndex (const juce::AudioBuffer<float>& audio)
    {
        int best = 0;
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, best)))
                best = i;
        return best;
    }

    FileTestFolder files;
    RealtimeManager* engine = nullptr;
    juce::AudioBuffer<float> output;
    std::vector<juce::AudioBuffer<float>> filler;
};
} // namespace korvo::test
