#include "plugin/core/RuntimeStatus.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/priming/PrimedStatePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// The message thread reserves slots while the audio thread stores, finds, loads and, on a change
// of sample rate, frees them: the slot states hand each slot over without a race.
TEST (PrimedStatePoolConcurrency, PreparingSlotsWhileTheAudioThreadStoresAndFreesThem)
{
    RuntimeStatus status;
    PrimedStatePool pool (status);
    constexpr float rate = 48000.0f;

    TrackStretcher live (TrackStretcher::engineSeed);
    live.configure (2, rate);
    live.setSplitComputation (true);
    juce::AudioBuffer<float> window (2, live.getLatencySamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < window.getNumSamples(); ++i)
            window.setSample (c, i, 0.3f * std::sin (0.01f * (float) i + (float) c));
    live.seek (window);
    TrackStretcher adopting (TrackStretcher::engineSeed + 1);
    adopting.configure (2, rate);

    std::atomic<bool> done { false };
    std::thread messageThread ([&] {
        while (! done.load())
            pool.prepare (rate);
    });

    int stored = 0, adopted = 0;
    // Only a hung run ends at the limit: the rounds take a second or two, several under a
    // sanitizer on a loaded machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    for (int round = 0; stored < 300 && juce::Time::getMillisecondCounter() < deadline; ++round)
    {
        PrimedStateKey key;
        key.sampleRate = rate;
        key.startSample = round;
        key.contentHash = (std::uint64_t) round;
        pool.save (live, key, {}, -1, 0, 0, rate);
        const auto found = pool.lookUp (key);
        if (found >= 0)
        {
            ++stored;
            if (pool.adopt (adopting, PrimedStatePool::firstVoiceClaim, found))
                ++adopted;
            pool.advanceClaim (PrimedStatePool::firstVoiceClaim, &adopting, false);
        }
        if (found >= 0 && stored % 50 == 49)
        {
            pool.releaseAllClaims ({});
            pool.reset();
        }
    }
    done.store (true);
    messageThread.join();

    EXPECT_EQ (stored, 300);
    EXPECT_EQ (adopted, stored);
    EXPECT_EQ (pool.claimedSlot (PrimedStatePool::firstVoiceClaim), -1);
}
} // namespace
