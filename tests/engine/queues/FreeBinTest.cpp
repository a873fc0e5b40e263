/*
 * Checks how memory is handed to a FreeBin on one thread and freed on another. retireBuffer and
 * retireVector take the contents out of the caller's object and keep them in a slot until reap
 * empties the slots. With no slot left they return false and the caller keeps its memory.
 */
#include "plugin/engine/queues/FreeBin.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using korvo::test::AudioThreadGuard;

TEST (FreeBin, emptyBuffersNeedNoSlot)
{
    FreeBin bin;
    juce::AudioBuffer<float> empty;
    std::vector<float> nothing;
    EXPECT_TRUE (bin.retireBuffer (empty));
    EXPECT_TRUE (bin.retireVector (nothing));
    EXPECT_EQ (bin.getNumFull(), 0);
}

TEST (FreeBin, retiringMovesMemoryWithoutFreeingItAndAFullBinRefuses)
{
    FreeBin bin;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int i = 0; i < FreeBin::numSlots + 1; ++i)
        buffers.emplace_back (2, 4096);
    std::vector<float> vector (1000, 1.0f);

    // Made only after the buffers and the vector exist, so their own allocations stay out of the
    // counts.
    AudioThreadGuard guard;
    for (int i = 0; i < FreeBin::numSlots; ++i)
        ASSERT_TRUE (bin.retireBuffer (buffers[static_cast<size_t> (i)])) << i;
    EXPECT_FALSE (bin.retireBuffer (buffers.back()));
    EXPECT_FALSE (bin.retireVector (vector));
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);

    EXPECT_EQ (buffers.front().getNumSamples(), 0);
    EXPECT_EQ (buffers.back().getNumSamples(), 4096) << "a refused buffer stays with its caller";
    EXPECT_EQ (vector.size(), 1000u);

    bin.reap();
    EXPECT_EQ (bin.getNumFull(), 0);
    // The vector refused above fits now, since buffers and vectors share the same slots and reap
    // has emptied them.
    EXPECT_TRUE (bin.retireVector (vector));
    EXPECT_TRUE (vector.empty());
    EXPECT_EQ (bin.getNumFull(), 1);
}

TEST (FreeBin, theReaperEmptiesSlotsWhileTheAudioThreadRetires)
{
    FreeBin bin;
    constexpr int total = 3000;
    std::vector<juce::AudioBuffer<float>> buffers;
    buffers.reserve (total);
    for (int i = 0; i < total; ++i)
        buffers.emplace_back (1, 64);

    std::atomic<bool> retiring { true };
    std::atomic<int> keptByCaller { 0 };
    std::thread audio ([&] {
        AudioThreadGuard guard;
        for (auto& buffer : buffers)
        {
            if (! bin.retireBuffer (buffer))
                keptByCaller.fetch_add (1);
        }
        EXPECT_EQ (guard.deallocations(), 0);
        retiring = false;
    });

    while (retiring.load())
    {
        bin.reap();
        std::this_thread::yield();
    }
    audio.join();
    // Buffers retired after the loop's last reap are still in their slots when retiring turns
    // false, so one more reap after the join collects them.
    bin.reap();
    EXPECT_EQ (bin.getNumFull(), 0);

    int stillHeld = 0;
    for (const auto& buffer : buffers)
        stillHeld += buffer.getNumSamples() > 0 ? 1 : 0;
    EXPECT_EQ (stillHeld, keptByCaller.load());
}
