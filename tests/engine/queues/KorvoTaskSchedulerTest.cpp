/*
 * Checks that tasks queued by addTask run in order when drain is called, and what happens at the
 * limits. One thread drains while one or several others add. A drain runs only the tasks that were
 * waiting when it began, and a finished task stays in its slot until a later addTask reuses that
 * slot and destroys it. A running task can call deferRunningTask to stop the drain and stay first
 * in line. AudioThreadGuard supplies the counts that show a drain neither allocates, frees nor
 * locks.
 */
#include "plugin/engine/queues/KorvoTaskScheduler.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using korvo::test::AudioThreadGuard;

namespace
{
// Records the thread that destroys the callable; copies and moves carry the record along.
struct DestructionProbe
{
    std::shared_ptr<std::atomic<std::thread::id>> destroyedOn = std::make_shared<std::atomic<std::thread::id>>();
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>> (0);
    // True in one object of a chain of moves, so that only the last holder's destruction is
    // recorded and not that of emptied or copied objects.
    bool owner = true;

    DestructionProbe() = default;
    DestructionProbe (const DestructionProbe& other) : destroyedOn (other.destroyedOn), runs (other.runs), owner (false) {}
    // The shared pointers are copied, not moved, so the source keeps valid ones and gives up only
    // its ownership.
    DestructionProbe (DestructionProbe&& other) noexcept : destroyedOn (other.destroyedOn), runs (other.runs), owner (other.owner) { other.owner = false; }
    ~DestructionProbe()
    {
        if (owner)
            destroyedOn->store (std::this_thread::get_id());
    }

    void operator()() const { runs->fetch_add (1); }
};
} // namespace

TEST (KorvoTaskScheduler, holdsAtMost127TasksAndSaysSoWhenFull)
{
    KorvoTaskScheduler scheduler;
    int runs = 0;
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (scheduler.addTask ([&runs] { ++runs; })) << i;
    // Adding 1000 makes a refused task show if it runs after all: the total would be 1127 instead
    // of 127.
    EXPECT_FALSE (scheduler.addTask ([&runs] { runs += 1000; }));
    EXPECT_EQ (scheduler.getNumWaiting(), 127);

    scheduler.drain();
    EXPECT_EQ (runs, 127);
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (scheduler.addTask ([&runs] { ++runs; })) << i;
    scheduler.drain();
    EXPECT_EQ (runs, 254);
}

TEST (KorvoTaskScheduler, aTaskAddedWhileDrainingWaitsForTheNextDrain)
{
    KorvoTaskScheduler scheduler;
    std::vector<int> order;
    order.reserve (8);
    ASSERT_TRUE (scheduler.addTask ([&] {
        order.push_back (1);
        EXPECT_TRUE (scheduler.addTask ([&] { order.push_back (3); }));
    }));
    ASSERT_TRUE (scheduler.addTask ([&] { order.push_back (2); }));

    scheduler.drain();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
    scheduler.drain();
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
}

TEST (KorvoTaskScheduler, theDrainDestroysNothingAndTheNextProducerOfTheSlotDoes)
{
    KorvoTaskScheduler scheduler;
    DestructionProbe probe;
    const auto destroyedOn = probe.destroyedOn;
    const auto runs = probe.runs;
    ASSERT_TRUE (scheduler.addTask (std::move (probe)));

    std::thread audio ([&scheduler] { scheduler.drain(); });
    audio.join();
    EXPECT_EQ (runs->load(), 1);
    EXPECT_EQ (destroyedOn->load(), std::thread::id()) << "the drain must not destroy the task it ran";

    // The probe used one slot; these 127 tasks use the slots after it, so the next task added, the
    // 129th, lands in the probe's slot again.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (scheduler.addTask ([] {}));
    scheduler.drain();

    std::thread producer ([&scheduler] { EXPECT_TRUE (scheduler.addTask ([] {})); });
    // Has to be read before join, since a joined std::thread returns the default id.
    const auto producerId = producer.get_id();
    producer.join();
    EXPECT_EQ (destroyedOn->load(), producerId);
}

TEST (KorvoTaskScheduler, theDrainNeitherAllocatesNorLocks)
{
    KorvoTaskScheduler scheduler;
    std::array<int, 100> hits {};
    for (size_t i = 0; i < hits.size(); ++i)
        ASSERT_TRUE (scheduler.addTask ([&hits, i] { ++hits[i]; }));

    AudioThreadGuard guard;
    scheduler.drain();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (std::count (hits.begin(), hits.end(), 1), 100);
}

TEST (KorvoTaskScheduler, tasksOfAGoneEngineDoNothing)
{
    KorvoTaskScheduler scheduler;
    auto engine = std::make_shared<int> (0);
    const std::weak_ptr<int> weakEngine = engine;
    // Capturing the weak pointer keeps the waiting task from prolonging the engine's life; lock
    // then returns null and the increment is skipped.
    ASSERT_TRUE (scheduler.addTask ([weakEngine] {
        if (const auto alive = weakEngine.lock())
            ++*alive;
    }));
    engine.reset();
    scheduler.drain();
    EXPECT_TRUE (weakEngine.expired());
}

TEST (KorvoTaskScheduler, producersOnSeveralThreadsKeepTheirOrderWhileTheAudioThreadDrains)
{
    constexpr int numProducers = 4;
    constexpr int tasksPerProducer = 2000;
    KorvoTaskScheduler scheduler;
    std::array<std::vector<int>, numProducers> seen;
    for (auto& list : seen)
        list.reserve (tasksPerProducer);
    std::atomic<int> producersDone { 0 };
    std::atomic<int> refused { 0 };

    std::thread audio ([&] {
        AudioThreadGuard guard;
        // The order of the two checks matters: once all producers are done no task can be added,
        // so an empty queue seen after that is final.
        while (producersDone.load() < numProducers || scheduler.getNumWaiting() > 0)
        {
            scheduler.drain();
            std::this_thread::yield();
        }
        EXPECT_EQ (guard.locks(), 0);
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < numProducers; ++p)
    {
        producers.emplace_back ([&, p] {
            for (int i = 0; i < tasksPerProducer; ++i)
            {
                // A refused task is offered again with the same i before the next one is made,
                // which keeps each producer's numbers ascending. Only the draining thread touches
                // the lists until the joins.
                while (! scheduler.addTask ([&seen, p, i] { seen[static_cast<size_t> (p)].push_back (i); }))
                {
                    refused.fetch_add (1);
                    std::this_thread::yield();
                }
            }
            producersDone.fetch_add (1);
        });
    }
    for (auto& producer : producers)
        producer.join();
    audio.join();

    for (const auto& list : seen)
    {
        ASSERT_EQ (static_cast<int> (list.size()), tasksPerProducer);
        EXPECT_TRUE (std::is_sorted (list.begin(), list.end()));
    }
}

// A task that cannot act yet stays at the head: it and the tasks behind it run again, in order,
// at the next drain; asking outside a drain changes nothing.
TEST (KorvoTaskScheduler, aDeferredTaskKeepsItsPlaceAndTheOrderBehindIt)
{
    KorvoTaskScheduler scheduler;
    std::vector<int> order;
    order.reserve (16);
    int attempts = 0;
    ASSERT_TRUE (scheduler.addTask ([&] { order.push_back (1); }));
    ASSERT_TRUE (scheduler.addTask ([&] {
        // The first two drains each make one failed attempt and leave this task and the next
        // waiting, hence the count of 2; the third drain brings attempts to 3 and appends 2, then
        // 3.
        if (++attempts < 3)
        {
            scheduler.deferRunningTask();
            return;
        }
        order.push_back (2);
    }));
    ASSERT_TRUE (scheduler.addTask ([&] { order.push_back (3); }));

    scheduler.deferRunningTask();
    {
        AudioThreadGuard guard;
        scheduler.drain();
        EXPECT_EQ (scheduler.getNumWaiting(), 2);
        scheduler.drain();
        EXPECT_EQ (guard.allocations() + guard.deallocations() + guard.locks(), 0);
    }
    EXPECT_EQ (order, (std::vector<int> { 1 }));
    scheduler.drain();
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (scheduler.getNumWaiting(), 0);
    EXPECT_EQ (attempts, 3);
}
