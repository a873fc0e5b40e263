#include "plugin/engine/queues/EngineTurnGate.h"
#include "plugin/engine/queues/IdleTurnClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
TEST (EngineTurnGate, aBlockAndATurnExcludeEachOtherAndABlockNeverWaits)
{
    EngineTurnGate gate;
    ASSERT_TRUE (gate.tryBeginTurn());
    EXPECT_FALSE (gate.tryBeginBlock());
    EXPECT_FALSE (gate.tryBeginTurn());
    gate.endTurn();
    EXPECT_EQ (gate.getBlocksSkipped(), 1u);

    ASSERT_TRUE (gate.tryBeginBlock());
    EXPECT_FALSE (gate.tryBeginTurn());
    gate.endBlock();
    EXPECT_TRUE (gate.tryBeginTurn());
    gate.endTurn();
    EXPECT_EQ (gate.getBlocksBegun(), 2u);
}

// Plain engine state written by whichever side holds the engine: ThreadSanitizer reports a race
// and the sums come out wrong as soon as a block and a turn ever overlap.
TEST (EngineTurnGate, blocksAndTurnsOnTwoThreadsNeverOverlap)
{
    EngineTurnGate gate;
    long engineState = 0;
    long blocksRun = 0;
    std::atomic<bool> inside { false };
    std::atomic<int> overlaps { 0 };
    constexpr int rounds = 20000;

    const auto work = [&] {
        if (inside.exchange (true))
            overlaps.fetch_add (1);
        ++engineState;
        inside.store (false);
    };

    std::thread audio ([&] {
        for (int i = 0; i < rounds; ++i)
            if (gate.tryBeginBlock())
            {
                work();
                ++blocksRun;
                gate.endBlock();
            }
    });
    long turns = 0;
    for (int i = 0; i < rounds; ++i)
    {
        if (i % 2 == 0)
            gate.beginTurn();
        else if (! gate.tryBeginTurn())
            continue;
        work();
        ++turns;
        gate.endTurn();
    }
    audio.join();

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (engineState, blocksRun + turns);
    EXPECT_EQ ((long) gate.getBlocksBegun(), rounds);
    EXPECT_EQ ((long) gate.getBlocksSkipped(), rounds - blocksRun);
}

TEST (IdleTurnClock, aTurnComesOnlyAfterTheHostHasBeenQuietForSeveralOfItsBlocks)
{
    struct Step
    {
        std::uint64_t blocks;
        std::uint32_t nowMs;
        double blockSeconds;
        bool workWaiting;
        bool due;
    };
    // Each row goes to the same clock, in order.
    const Step steps[] = {
        { 0, 1000, 0.01, true, false },   // first look: nothing known yet
        { 0, 1200, 0.01, true, false },   // quiet for 200 ms: too soon
        { 0, 1250, 0.01, true, true },    // quiet for 250 ms, work waiting
        { 0, 1260, 0.01, false, false },  // nothing waits, last turn (taken below) 10 ms ago
        { 0, 1400, 0.01, false, true },   // a while since the last turn: look for model changes
        { 5, 1500, 0.01, true, false },   // the host ran blocks again
        { 5, 1700, 0.01, true, false },
        { 5, 1750, 0.01, true, true },
        { 9, 2000, 0.2, true, false },    // a host with 200 ms blocks
        { 9, 2700, 0.2, true, false },    // 700 ms quiet is less than four of its blocks
        { 9, 2800, 0.2, true, true },
        { 9, 2801, std::numeric_limits<double>::quiet_NaN(), true, true },
    };

    IdleTurnClock clock;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = steps[i];
        const auto due = clock.isTurnDue (s.blocks, s.nowMs, s.blockSeconds, s.workWaiting);
        EXPECT_EQ (due, s.due);
        if (due)
            clock.turnTaken (s.nowMs);
    }
}

TEST (IdleTurnClock, quietTimeCountsAcrossTheMillisecondCountersWrap)
{
    IdleTurnClock clock;
    const auto start = std::numeric_limits<std::uint32_t>::max() - 100;
    EXPECT_FALSE (clock.isTurnDue (3, start, 0.01, true));
    EXPECT_FALSE (clock.isTurnDue (3, start + 200u, 0.01, true));
    EXPECT_TRUE (clock.isTurnDue (3, start + 300u, 0.01, true));
}
} // namespace
