/*
 * Checks the two ways a callback can reach the message thread. A post from the thread whose id is
 * in the FIFO's stamp goes into a queue of 255 places, without allocating or locking; a post from
 * another thread goes through the message manager. drainMessageThreadCallbacks runs the queued
 * ones in order and counts exceptions instead of letting them out. Callbacks still queued when the
 * FIFO goes are destroyed without running.
 */
#include "plugin/engine/queues/MessageThreadCallbackFifo.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using korvo::test::AudioThreadGuard;

namespace
{
// Runs work on a thread that is stamped as the audio thread of the FIFO, the way the engine's
// audio-thread entries are.
template <typename Work>
void onAudioThread (MessageThreadCallbackFifo& fifo, Work&& work)
{
    std::thread audio ([&] {
        const ScopedAudioThreadId stamp (fifo.audioThreadIdStamp());
        work();
    });
    audio.join();
}

// Gives up after 1000 rounds of 5 ms, about five seconds, without reporting it, so the caller has
// to check the condition again.
void pumpMessagesUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

struct CountedCallback
{
    std::shared_ptr<std::atomic<int>> runs;
    std::shared_ptr<std::atomic<int>> destroyed;
    bool owner = true;

    CountedCallback (std::shared_ptr<std::atomic<int>> r, std::shared_ptr<std::atomic<int>> d) noexcept : runs (std::move (r)), destroyed (std::move (d)) {}
    // Declaring a move constructor removes the copy constructor, so posting this type also shows
    // that post accepts callables that can only be moved. The owner flag goes to the new object,
    // and each callback is counted once.
    CountedCallback (CountedCallback&& other) noexcept : runs (std::move (other.runs)), destroyed (std::move (other.destroyed)), owner (other.owner) { other.owner = false; }
    ~CountedCallback()
    {
        if (owner && destroyed != nullptr)
            destroyed->fetch_add (1);
    }
    void operator()() { runs->fetch_add (1); }
};
} // namespace

TEST (MessageThreadCallbackFifo, holds255FromTheAudioThreadWithoutAllocatingOrLocking)
{
    MessageThreadCallbackFifo fifo;
    std::vector<int> order;
    order.reserve (300);
    int accepted = 0;
    bool lastRefused = false;
    // Both counts start at -1 so that values never filled in cannot pass for the expected 0.
    std::int64_t allocations = -1;
    std::int64_t locks = -1;

    onAudioThread (fifo, [&] {
        AudioThreadGuard guard;
        for (int i = 0; i < 255; ++i)
            accepted += fifo.post ([&order, i] { order.push_back (i); }) ? 1 : 0;
        lastRefused = ! fifo.post ([&order] { order.push_back (-1); });
        allocations = guard.allocations();
        locks = guard.locks();
    });

    EXPECT_EQ (accepted, 255);
    EXPECT_TRUE (lastRefused);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (fifo.getNumPending(), 255);

    std::atomic<bool> postedElsewhere { false };
    // This thread carries no stamp, so its post succeeds although the FIFO is full.
    std::thread other ([&] { EXPECT_TRUE (fifo.post ([&postedElsewhere] { postedElsewhere = true; })); });
    other.join();
    EXPECT_EQ (fifo.getNumPending(), 255) << "other threads go through the message manager";

    fifo.drainMessageThreadCallbacks();
    ASSERT_EQ (order.size(), 255u);
    EXPECT_TRUE (std::is_sorted (order.begin(), order.end()));
    EXPECT_EQ (fifo.getNumPending(), 0);
    // The drain above ran just the FIFO's own callbacks; this one arrives through the message
    // loop, and it writes to a local, so it has to run before the test returns.
    pumpMessagesUntil ([&] { return postedElsewhere.load(); });
    EXPECT_TRUE (postedElsewhere.load());
}

TEST (MessageThreadCallbackFifo, aThrowingCallbackDoesNotStopTheOthers)
{
    MessageThreadCallbackFifo fifo;
    int ran = 0;
    onAudioThread (fifo, [&] {
        EXPECT_TRUE (fifo.post ([&ran] { ++ran; }));
        EXPECT_TRUE (fifo.post ([] { throw std::runtime_error ("job failed"); }));
        EXPECT_TRUE (fifo.post ([&ran] { ++ran; }));
    });
    fifo.drainMessageThreadCallbacks();
    EXPECT_EQ (ran, 2);
    EXPECT_EQ (fifo.getNumDiscardedExceptions(), 1);
}

TEST (MessageThreadCallbackFifo, waitingCallbacksAreDestroyedUnrunWithTheFifo)
{
    const auto runs = std::make_shared<std::atomic<int>> (0);
    const auto destroyed = std::make_shared<std::atomic<int>> (0);
    {
        // The inner scope ends the FIFO's life before the counters are read.
        MessageThreadCallbackFifo fifo;
        onAudioThread (fifo, [&] {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE (fifo.post (CountedCallback (runs, destroyed)));
        });
        EXPECT_EQ (destroyed->load(), 0);
    }
    EXPECT_EQ (runs->load(), 0);
    EXPECT_EQ (destroyed->load(), 3);
}

TEST (MessageThreadCallbackFifo, countsPendingAcrossTheWrap)
{
    MessageThreadCallbackFifo fifo;
    onAudioThread (fifo, [&] {
        for (int i = 0; i < 200; ++i)
            EXPECT_TRUE (fifo.post ([] {}));
    });
    fifo.drainMessageThreadCallbacks();
    // 200 and 100 posts make 300, more than the 255 that fit, so this batch passes the end of the
    // storage and the count has to stay right there.
    onAudioThread (fifo, [&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE (fifo.post ([] {}));
    });
    EXPECT_EQ (fifo.getNumPending(), 100);
}

TEST (MessageThreadCallbackFifo, theStampIsRestoredWhenTheEntryEnds)
{
    MessageThreadCallbackFifo fifo;
    std::atomic<bool> ran { false };
    {
        const ScopedAudioThreadId stamp (fifo.audioThreadIdStamp());
        EXPECT_TRUE (fifo.post ([&ran] { ran = true; }));
        EXPECT_EQ (fifo.getNumPending(), 1);
    }
    // Zero means that no thread is stamped.
    EXPECT_EQ (fifo.audioThreadIdStamp().load(), 0u);
    EXPECT_TRUE (fifo.post ([] {}));
    EXPECT_EQ (fifo.getNumPending(), 1) << "after the entry the same thread posts through the message manager";
    fifo.drainMessageThreadCallbacks();
    EXPECT_TRUE (ran.load());
}

TEST (MessageThreadCallbackFifo, audioThreadPostsWhileTheMessageThreadDrains)
{
    MessageThreadCallbackFifo fifo;
    constexpr int total = 20000;
    std::atomic<int> ran { 0 };
    std::atomic<bool> producing { true };

    std::thread audio ([&] {
        const ScopedAudioThreadId stamp (fifo.audioThreadIdStamp());
        for (int posted = 0; posted < total;)
        {
            if (fifo.post ([&ran] { ran.fetch_add (1); }))
                ++posted;
            else
                std::this_thread::yield();
        }
        producing = false;
    });

    // producing is read first: once it is false every post has been accepted, so a pending count
    // of 0 after that means nothing is left.
    while (producing.load() || fifo.getNumPending() > 0)
    {
        fifo.drainMessageThreadCallbacks();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ (ran.load(), total);
}
