#include "shared/capture-protocol/CaptureRingHeader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace KorvoCaptureIpc;

// A producer thread writes numbered frames while a take reads them with consumerActive set and a
// statistics reader follows the sequence counter: every frame arrives once and in order, refused
// blocks are counted exactly, and the statistics are never read torn.
TEST (CaptureRingThreads, ATakeReadsEveryFrameInOrderWhileTheProducerRuns)
{
    constexpr std::uint32_t capacity = 4096;
    std::vector<std::uint8_t> section (ringHeaderBytes + capacity * 2 * 4, 0);
    initialiseRing (section.data(), capacity);
    auto* h = reinterpret_cast<CaptureRingHeader*> (section.data());
    ringStore (h->readIndex, 0);
    ringStore (h->consumerActive, 1);

    constexpr std::uint32_t blocks = 20000, blockFrames = 96;
    std::atomic<bool> producing { true };
    std::uint32_t refused = 0;

    std::thread producer ([&] {
        std::vector<float> block (blockFrames * 2);
        std::uint32_t next = 0;
        for (std::uint32_t b = 0; b < blocks; ++b)
        {
            for (std::uint32_t f = 0; f < blockFrames; ++f)
                block[f * 2] = block[f * 2 + 1] = (float) (next + f);
            // The timestamp is the running total, so a torn read shows as a mismatch.
            if (writeRingInterleaved (h, block.data(), blockFrames, 2, (std::int64_t) (next + blockFrames)))
                next += blockFrames;
            else
                ++refused;
        }
        producing = false;
    });

    std::atomic<bool> torn { false };
    std::thread statistics ([&] {
        while (producing.load())
        {
            std::uint64_t total = 0, stamp = 0;
            if (readRingStatistics (h, total, stamp) && total != stamp)
                torn = true;
        }
    });

    std::uint32_t expected = 0, resetDrops = 0;
    bool inOrder = true;
    std::vector<float> out (capacity * 2);
    for (;;)
    {
        const bool lastRound = ! producing.load();
        const auto w = ringLoad (h->writeIndex);
        const auto r = ringLoad (h->readIndex);
        const auto n = w - r;
        if (n > 0)
        {
            copyRingFrames (h, r, n, out.data());
            for (std::uint32_t f = 0; f < n; ++f)
                inOrder = inOrder && out[f * 2] == (float) (expected + f) && out[f * 2 + 1] == (float) (expected + f);
            expected += n;
            ringStore (h->readIndex, r + n);
        }
        // The take collects the producer's refusals without losing one to a reset.
        resetDrops += ringExchange (h->droppedBlocks, 0);
        if (lastRound && n == 0)
            break;
    }
    producer.join();
    statistics.join();
    resetDrops += ringExchange (h->droppedBlocks, 0);

    EXPECT_TRUE (inOrder);
    EXPECT_FALSE (torn.load());
    EXPECT_EQ (resetDrops, refused);
    EXPECT_EQ (ringLoad (h->writtenBlocks) + refused, blocks);
    EXPECT_EQ (expected, ringLoad (h->writtenBlocks) * blockFrames);
}
} // namespace
