/*
 * Checks the guard against real allocations, locks, file opens, joins and sleeps, on its own
 * thread and on others. Tests whose hooks are missing from a sanitizer build skip themselves or
 * are compiled out. Counts are compared exactly where the test controls each call, and as lower
 * bounds where a library may make more of them.
 */
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <pthread.h>
#include <vector>

using korvo::test::AudioThreadGuard;

TEST (AudioThreadGuard, CountsAllocationsOnlyWhileArmedOnItsThread)
{
    // Allocated before the guard exists, so it must not show in the count.
    std::vector<int> before (16);
    AudioThreadGuard guard;
    EXPECT_EQ (guard.allocations(), 0);

    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    // One for the int and one for the vector's buffer.
    EXPECT_EQ (guard.allocations(), 2);

    p.reset();
    EXPECT_EQ (guard.deallocations(), 1);

    std::int64_t countedByOtherGuard = -1;
    std::thread other ([&] {
        AudioThreadGuard own;
        std::vector<int> onOtherThread (32);
        countedByOtherGuard = own.allocations();
    });
    // Starting a thread may allocate on this thread, so the baseline is taken after the spawn and
    // compared again after the join.
    const auto afterSpawn = guard.allocations();
    other.join();
    EXPECT_EQ (guard.allocations(), afterSpawn) << "allocations on another thread must not count";
    // The other thread's guard has counters of its own and sees just its vector's buffer.
    EXPECT_EQ (countedByOtherGuard, 1);
}

TEST (AudioThreadGuard, CountsLocksOfStandardAndFrameworkMutexes)
{
    if (! AudioThreadGuard::locksCounted())
        GTEST_SKIP() << "lock hook is off in this build";

    std::mutex m;
    juce::CriticalSection cs;
    AudioThreadGuard guard;
    {
        std::lock_guard<std::mutex> lock (m);
    }
    {
        const juce::ScopedLock lock (cs);
    }
    // One per mutex; unlocking is not hooked.
    EXPECT_EQ (guard.locks(), 2);

    guard.reset();
    juce::SpinLock spin;
    {
        const juce::SpinLock::ScopedLockType lock (spin);
    }
    EXPECT_EQ (guard.locks(), 0) << "a spin lock is invisible to the hook; keep it off the audio thread by review";
}

#if ! KORVO_SANITIZED_BUILD
TEST (AudioThreadGuard, SeesTheFrameworksOwnMallocBasedBuffers)
{
    AudioThreadGuard guard;
    juce::HeapBlock<float> block (256, true);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // Uses both buffers, so neither can be dropped as dead. The cleared sample is 0, which makes
    // the result 1.
    block[3] = buffer.getSample (1, 7) + 1.0f;
    EXPECT_EQ (block[3], 1.0f);
    EXPECT_GE (guard.allocations(), 2);
}
#endif

TEST (AudioThreadGuard, SeesFilesOpenedThreadsJoinedAndSleeps)
{
    if (! korvo::test::AudioThreadGuard::blockingCallsCounted())
        GTEST_SKIP() << "the sanitizers own these calls";

    korvo::test::AudioThreadGuard guard;
    EXPECT_EQ (guard.fileOpens() + guard.threadJoins() + guard.sleeps(), 0);
    {
        juce::FileInputStream stream (juce::File ("/proc/self/status"));
        EXPECT_TRUE (stream.openedOk());
    }
    std::thread worker ([] {});
    worker.join();
    std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_GE (guard.fileOpens(), 1);
    EXPECT_EQ (guard.threadJoins(), 1);
    // A lower bound, because sleep_for may sleep again if it wakes early.
    EXPECT_GE (guard.sleeps(), 1);
}

TEST (AudioThreadGuard, CountsOnTheThreadsItWatchesByNameWhileItLives)
{
    // Each thread names itself, then allocates once per go until told to stop.
    std::atomic<int> go { 0 }, finished { 0 };
    std::atomic<bool> stop { false };
    // Compares go with the last round it saw, so each increment leads to one allocation round per
    // worker.
    const auto worker = [&] (const char* name) {
        pthread_setname_np (pthread_self(), name);
        int seen = 0;
        while (! stop.load())
        {
            if (go.load() == seen)
            {
                std::this_thread::yield();
                continue;
            }
            seen = go.load();
            {
                auto p = std::make_unique<std::vector<int>> (8);
                // The pointer escapes, so the compiler cannot drop the pair of allocations.
                asm volatile ("" : : "r"(p->data()), "r"(p.get()) : "memory");
            }
            // Freed before the round counts as finished, so the frees are counted by then too.
            finished.fetch_add (1);
        }
    };
    // The name is 15 characters long, the most Linux accepts for a thread.
    std::thread watched (worker, "Korvo watched 1");
    std::thread other (worker, "unrelated");
    // The target is read before go is raised, so neither worker's finish can be missed. Waiting
    // for both also keeps a worker from falling a round behind.
    const auto round = [&] {
        const auto target = finished.load() + 2;
        go.fetch_add (1);
        while (finished.load() < target)
            std::this_thread::yield();
    };

    {
        AudioThreadGuard guard ("Korvo watched");
        round();
        // The vector's own buffer and the pointer's object: two allocations and two frees.
        EXPECT_GE (guard.allocations(), 2);
        EXPECT_GE (guard.deallocations(), 2);
        const auto counted = guard.allocations();
        round();
        EXPECT_GE (guard.allocations(), counted + 2);
        // Together with the line above this demands exactly two more. If the unrelated thread
        // counted as well, the rise would be four.
        EXPECT_LE (guard.allocations(), counted + 2) << "the unrelated thread's allocations count too";
        guard.reset();
        EXPECT_EQ (guard.allocations(), 0);
    }
    // The named guard is gone by now, so the watch is over and the workers' next round must leave
    // this count at zero.
    AudioThreadGuard plain;
    round();
    EXPECT_EQ (plain.allocations(), 0) << "a guard without a name watches no other thread";

    // The workers hold references to this test's locals, so both must be joined before it returns.
    stop.store (true);
    watched.join();
    other.join();
}
