#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace effects_test;
namespace T = EffectTypes;

// The message thread offers the storage of each rack and then hands the rack over, as the engine
// publishes one; the audio thread keeps processing and sets each rack it is handed. The two share
// nothing but the slots and the hand-over (ThreadSanitizer watches this run), and in the end every
// unit a rack played holds its storage.
TEST (EffectsChainStorageOffer, RacksHandedOverWhileTheChainPlaysFindTheirStorageOffered)
{
    const std::array<Model::EffectsRack, 5> racks {
        rackWithOnly (T::delay),
        rackWithOnly (T::chorus),
        rackWithOnly (T::flanger),
        rackWithOnly (T::reverb, [] (Model::EffectsRack& r) { r.ReverbType = 2; }),
        rackWithOnly (T::reverb, [] (Model::EffectsRack& r) { r.ReverbType = 3; }),
    };
    EffectsChain chain;
    chain.prepare (48000.0, 256, 2, false);

    std::atomic<int> handedOver { -1 }, setOnTheChain { -1 };
    std::thread messageThread ([&] {
        for (int r = 0; r < (int) racks.size(); ++r)
        {
            chain.offerStorageFor (racks[(size_t) r]);
            handedOver.store (r, std::memory_order_release);
            const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
            while (setOnTheChain.load (std::memory_order_acquire) < r && juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::yield();
        }
    });

    const auto input = whiteNoise (2, 256, 0.4f, 21);
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    for (int seen = -1; seen + 1 < (int) racks.size() && juce::Time::getMillisecondCounter() < giveUp;)
    {
        const auto latest = handedOver.load (std::memory_order_acquire);
        if (latest > seen)
        {
            seen = latest;
            chain.setRack (racks[(size_t) seen]);
            setOnTheChain.store (seen, std::memory_order_release);
        }
        auto block = input;
        chain.process (block);
    }
    messageThread.join();
    EXPECT_EQ (heldStorage (chain), "delay chorus flanger plate shimmer");
}
