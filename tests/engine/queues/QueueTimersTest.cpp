/*
 * Checks the two started helpers together: while the message loop runs, the drainer runs callbacks
 * posted to the FIFO and the reaper empties the bin, without the test calling drain or reap
 * itself.
 */
#include "plugin/engine/queues/FreeBinReaper.h"
#include "plugin/engine/queues/MessageThreadQueueDrainer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
template <typename Condition>
bool pumpUntil (Condition done)
{
    for (int i = 0; i < 400 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Asked once more so that a condition met in the last of the 400 rounds, about two seconds in
    // all, still counts.
    return done();
}
} // namespace

TEST (QueueTimers, runQueuedCallbacksAndFreeRetiredMemoryOnTheMessageThread)
{
    MessageThreadCallbackFifo fifo;
    FreeBin bin;
    MessageThreadQueueDrainer drainer (fifo);
    FreeBinReaper reaper (bin);
    reaper.start();
    drainer.start();

    std::thread::id ranOn;
    std::thread audio ([&] {
        const ScopedAudioThreadId stamp (fifo.audioThreadIdStamp());
        juce::AudioBuffer<float> retired (2, 512);
        EXPECT_TRUE (bin.retireBuffer (retired));
        EXPECT_TRUE (fifo.post ([&ranOn] { ranOn = std::this_thread::get_id(); }));
    });
    audio.join();

    EXPECT_TRUE (pumpUntil ([&] { return ranOn != std::thread::id(); }));
    EXPECT_EQ (ranOn, std::this_thread::get_id());
    EXPECT_TRUE (pumpUntil ([&] { return bin.getNumFull() == 0; }));
}
