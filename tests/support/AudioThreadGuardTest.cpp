#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <vector>

using korvo::test::AudioThreadGuard;

TEST (AudioThreadGuard, CountsAllocationsOnlyWhileArmedOnItsThread)
{
    std::vector<int> before (16);
    AudioThreadGuard guard;
    EXPECT_EQ (guard.allocations(), 0);

    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    EXPECT_EQ (guard.allocations(), 2);

    p.reset();
    EXPECT_EQ (guard.deallocations(), 1);

    std::int64_t countedByOtherGuard = -1;
    std::thread other ([&] {
        AudioThreadGuard own;
        std::vector<int> onOtherThread (32);
        countedByOtherGuard = own.allocations();
    });
    const auto afterSpawn = guard.allocations();
    other.join();
    EXPECT_EQ (guard.allocations(), afterSpawn) << "allocations on another thread must not count";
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
    EXPECT_GE (guard.sleeps(), 1);
}
